// libFuzzer harness for the JPEG decoder. Each input goes through the size query, the memory decode, the
// tables context read through a byte callback that ends with the data (and a decode with that context),
// and the texture decode into small exactly-sized row blocks with an alpha plane, with one of the forms of
// the transform and colour conversion chosen by the input's size. Any heap block left behind aborts. Built
// with LUMO_FUZZ_REPLAY, the same entry point replays files and directories given on the command line (the
// seed corpus test).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo_heap.h"
#include "lumo_host.h"
#include "swf_draw.h"
#include "swf_jpeg.h"
#include "zlib.h"

namespace {

// Images above this many pixels are only size-queried, so that a tiny input cannot ask for minutes of
// work on zero bits.
const uint64_t pixel_budget = 1u << 18;

void *host_alloc(void *, size_t size, size_t *) { return malloc(size); }
void host_free(void *, void *block) { free(block); }

LumoHeap *heap() {
    static LumoAllocator allocator = {nullptr, host_alloc, host_free};
    static LumoHeap *h = lumo_heap_create(&allocator, 0);
    return h;
}

struct Source {
    const uint8_t *data;
    size_t size, position;
    static int32_t read(void *user) {
        Source *s = (Source *)user;
        return s->position < s->size ? s->data[s->position++] : -1;
    }
};

// Row blocks of 7 rows, each its own allocation, so that a write past a block is caught.
struct Texture {
    int32_t width, height, next_row = 0;
    std::vector<uint8_t> *block = nullptr;
    PixaTextureBuild build;
    TextureWriter writer;
    static Texture *current;

    Texture(int32_t w, int32_t h) : width(w), height(h) {
        memset(&build, 0, sizeof(build));
        build.stride = w * 4;
        writer.player = nullptr;
        writer.build = &build;
        current = this;
        next();
    }
    ~Texture() {
        delete block;
        current = nullptr;
    }
    void next() {
        delete block;
        block = nullptr;
        int32_t rows = height - next_row < 7 ? height - next_row : 7;
        if (rows <= 0) {
            build.destination = nullptr;
            build.rows = 0;
            return;
        }
        block = new std::vector<uint8_t>((size_t)rows * build.stride);
        build.destination = block->data();
        build.rows = rows;
        next_row += rows;
    }
    static void more(PixaTextureBuild *) {
        if (current) current->next();
    }
};
Texture *Texture::current = nullptr;

// A zlib stream of one stored block of 5 alpha bytes; the inflater continues with zeros.
const uint8_t alpha_stream[] = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0x40, 0x80, 0xC0, 0xFF};

uint32_t blocks_in_use_at_start() {
    static uint32_t baseline = [] {
        // The heap keeps the slab of tiny blocks once made; make it before counting.
        lumo_heap_free(heap(), heap(), lumo_heap_alloc(heap(), 4, 0, __FILE__, __LINE__));
        return lumo_heap_blocks_in_use(heap());
    }();
    return baseline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    LumoHeap *h = heap();
    uint32_t baseline = blocks_in_use_at_start();
    // Each input runs one of the forms this processor has (portable, SSE2, AVX2), by its size.
    static const int32_t best_form = lumo_jpeg_simd;
    lumo_jpeg_simd = (int32_t)((size / 4) % (size_t)(best_form + 1));
    uint32_t width = 0, height = 0;
    int32_t components = 0;
    lumo_jpeg_get_size(data, size, &width, &height);
    bool small = (uint64_t)width * height <= pixel_budget;

    if (small) {
        int32_t wanted = 1 + (int32_t)(size % 4);
        uint8_t *pixels = lumo_jpeg_decode_memory(h, data, size, nullptr, &width, &height, &components, wanted);
        if (pixels) {
            volatile uint8_t last = pixels[(size_t)width * height * wanted - 1];
            (void)last;
            lumo_heap_free(h, h, pixels);
        }
    }

    Source tables_source = {data, size, 0};
    JpegDecoder *tables = lumo_jpeg_create_tables(h, &Source::read, &tables_source);
    if (tables) {
        if (small) {
            Source image_source = {data, size, 0};
            uint8_t *pixels =
                lumo_jpeg_decode(h, &Source::read, &image_source, tables, &width, &height, &components, 4);
            if (pixels) lumo_heap_free(h, h, pixels);
        }
    }

    if (small && width > 0) {
        static PixaFunctions table;
        table.MakeTexture_More = &Texture::more;
        const PixaFunctions *saved = lumo_pixa;
        lumo_pixa = &table;
        {
            Texture texture((int32_t)width, (int32_t)height);
            LumoInflater *alpha = (size & 1) ? lumo_zlib_open_memory(h, alpha_stream, sizeof(alpha_stream),
                                                                     __FILE__, __LINE__)
                                             : nullptr;
            lumo_jpeg_decode_to_texture_with_tables(h, tables, data, size, &width, &height, &components, 4,
                                                    alpha, &texture.writer, (int32_t)(size % 3));
            if (alpha) lumo_zlib_close(alpha);
        }
        lumo_pixa = saved;
    }
    lumo_jpeg_destroy_tables(tables);
    lumo_jpeg_simd = best_form;

    if (lumo_heap_blocks_in_use(h) != baseline) {
        fprintf(stderr, "fuzz_jpeg: %u heap blocks left behind\n", lumo_heap_blocks_in_use(h) - baseline);
        abort();
    }
    return 0;
}

#ifdef LUMO_FUZZ_REPLAY
#include <filesystem>
#include <fstream>
#include <iterator>

static int replay_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

int main(int argc, char **argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto &entry : std::filesystem::directory_iterator(p))
                if (entry.is_regular_file()) count += replay_file(entry.path());
        } else {
            count += replay_file(p);
        }
    }
    printf("fuzz_jpeg: %d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
#endif
