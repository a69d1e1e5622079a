// Fuzz harness of the inflate decoder. Any input is opened as a zlib stream over memory (with each build
// of the fast loop) and through a source of small pieces; the blocks must stay inside the window, the
// decodes must agree, and what zlib decodes (one output byte per call, so that it checks distances against
// its window as the decoder does) must be a prefix of the decoder's output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo_heap.h"
#include "report_capture.h"
#include "zlib.h"
#include LUMO_SYSTEM_ZLIB_H

namespace {

const size_t kOracleCap = 1 << 16;
// Deflate expands a byte into at most 1032 bytes; the zero fill after the data adds at most 16 bytes.
size_t output_bound(size_t input) { return (input + 16) * 1032 + 4096; }

#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

LumoHeap *fuzz_heap() {
    static LumoHeap *heap = [] {
        lumo_zlib_init_defaults();
        return lumo_heap_create(test_malloc_allocator(), 0);
    }();
    return heap;
}

struct Pieces {
    const uint8_t *data;
    size_t size;
    size_t position;
    size_t piece;
    static const uint8_t *source(const uint8_t *cursor, const uint8_t **end, void *user) {
        Pieces *p = (Pieces *)user;
        if (p->position >= p->size) return lumo_zlib_memory_source(cursor, end, nullptr);
        size_t take = p->size - p->position < p->piece ? p->size - p->position : p->piece;
        const uint8_t *start = p->data + p->position;
        p->position += take;
        *end = start + take;
        return start;
    }
};

// Whole blocks through lumo_inflate_run, checking each block against the window.
std::vector<uint8_t> decode_blocks(LumoInflater *z, size_t bound) {
    std::vector<uint8_t> out;
    int32_t previous_history = 0;
    for (;;) {
        FUZZ_CHECK(out.size() <= bound);  // every stream ends
        FUZZ_CHECK(lumo_zlib_output_position(z) == (int64_t)out.size() || lumo_zlib_status(z) != 0);
        lumo_inflate_run(z);
        FUZZ_CHECK(z->out_cursor < z->out_end);
        if (lumo_zlib_status(z) != 0) {
            FUZZ_CHECK(z->out_end - z->out_cursor == 16);
            for (const uint8_t *p = z->out_cursor; p < z->out_end; p++) FUZZ_CHECK(*p == 0);
            lumo_inflate_run(z);
            FUZZ_CHECK(lumo_zlib_status(z) != 0 && z->out_end - z->out_cursor == 16);
            break;
        }
        FUZZ_CHECK(z->out_cursor >= z->window && z->out_end <= z->window + z->window_size);
        FUZZ_CHECK(z->out_end - z->out_cursor <= LUMO_INFLATE_BLOCK_SIZE);
        FUZZ_CHECK(z->write_position >= 0 && z->write_position < z->window_size);
        FUZZ_CHECK(z->history == 0 || z->history == z->window_size);
        FUZZ_CHECK(z->history >= previous_history);
        FUZZ_CHECK(z->bit_count >= 0 && z->bit_count <= 32);
        previous_history = z->history;
        out.insert(out.end(), z->out_cursor, z->out_end);
        z->out_cursor = z->out_end;
    }
    return out;
}

std::vector<uint8_t> zlib_prefix(const uint8_t *data, size_t size) {
    z_stream s{};
    std::vector<uint8_t> out;
    // zlib's window as the header declares it (its default would be 32 KB whatever the header says).
    if (size == 0 || (data[0] >> 4) > 7) return out;
    if (inflateInit2(&s, (data[0] >> 4) + 8) != Z_OK) return out;
    s.next_in = const_cast<Bytef *>(data);
    s.avail_in = (uInt)size;
    uint8_t byte;
    while (out.size() < kOracleCap) {
        s.next_out = &byte;
        s.avail_out = 1;
        int r = inflate(&s, Z_NO_FLUSH);
        if (s.avail_out == 0) out.push_back(byte);
        if (r != Z_OK) break;
    }
    inflateEnd(&s);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> input(data, data + size);  // exactly sized, so reads past it are caught
    LumoHeap *heap = fuzz_heap();

    LumoInflater *z = lumo_zlib_open_memory(heap, input.data(), input.size(), __FILE__, __LINE__);
    std::vector<uint8_t> ours;
    if (z != nullptr) {
        FUZZ_CHECK(z->window_size >= 256 && z->window_size <= 32768);
        ours = decode_blocks(z, output_bound(size));
        lumo_zlib_close(z);
    }

    // The fast loop's build for any processor gives the same blocks as the one chosen for this processor.
    const int32_t chosen = lumo_inflate_bmi2;
    if (chosen) {
        lumo_inflate_bmi2 = 0;
        LumoInflater *p = lumo_zlib_open_memory(heap, input.data(), input.size(), __FILE__, __LINE__);
        FUZZ_CHECK((p == nullptr) == (z == nullptr));
        if (p != nullptr) {
            FUZZ_CHECK(decode_blocks(p, output_bound(size)) == ours);
            lumo_zlib_close(p);
        }
        lumo_inflate_bmi2 = chosen;
    }

    std::vector<uint8_t> oracle;
    if (size <= 8192) {
        oracle = zlib_prefix(input.data(), input.size());
        FUZZ_CHECK(ours.size() >= oracle.size());
        FUZZ_CHECK(oracle.empty() || std::memcmp(oracle.data(), ours.data(), oracle.size()) == 0);
    }

    // Through small pieces, consumed with single reads and skips: the same bytes at the same positions.
    // Where truncated data is followed by the zero fill, the point at which the damage shows depends on
    // the lookahead already buffered, so the two decodes may stop apart, but not before zlib's output.
    Pieces pieces = {input.data(), input.size(), 0, 1 + size % 13};
    LumoInflater *y = lumo_zlib_open_stream(heap, Pieces::source, &pieces);
    FUZZ_CHECK((y == nullptr) == (z == nullptr));
    if (y != nullptr) {
        size_t position = 0;
        uint32_t step = 0;
        bool ended = false;
        while (position < ours.size() && !ended) {
            size_t n = 1 + (step * 2654435761u >> 20) % 700;
            if (n > ours.size() - position) n = ours.size() - position;
            if (step++ & 1) {
                lumo_zlib_skip(y, n);
                position += n;
                ended = lumo_zlib_status(y) != 0;
            } else {
                for (size_t i = 0; i < n; i++, position++) {
                    uint32_t value = lumo_zlib_read_u8(y);
                    if (lumo_zlib_status(y) != 0) {
                        FUZZ_CHECK(value == 0);
                        ended = true;
                        position++;
                        break;
                    }
                    FUZZ_CHECK(value == ours[position]);
                }
            }
            FUZZ_CHECK(lumo_zlib_output_position(y) == (int64_t)position);
        }
        if (ended) FUZZ_CHECK(position > oracle.size());
        lumo_zlib_skip(y, output_bound(size));
        FUZZ_CHECK(lumo_zlib_status(y) != 0);
        lumo_zlib_close(y);
    }

    FUZZ_CHECK(lumo_heap_blocks_in_use(heap) == 0);
    return 0;
}
