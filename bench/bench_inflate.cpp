// Inflate throughput beside zlib (the anchor to reach) and libdeflate (the high anchor), on the same
// streams in the same run. Every decoder produces the whole output in one flat buffer; the library's
// decoder delivers blocks of its window, which are copied out as a consumer would. After the runs a table
// gives each decoder's speed and the ratios.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "inflate_support.h"
#include "lumo_heap.h"
#include "zlib.h"

using namespace inflate_support;

namespace {

// 4,194,304 bytes of raw data per source; for pixel_bytes that is 2,048 rows of 512 four-byte
// pixels.
const size_t kDataSize = 4 << 20;

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kAllocator = {nullptr, host_alloc, host_free};

LumoHeap *bench_heap() {
    // The static's initialiser runs on the first decode only: the zlib defaults are set, then the
    // heap is made. Later decodes reuse that heap, so they pay for the open, the runs and the
    // close alone.
    static LumoHeap *heap = [] {
        lumo_zlib_init_defaults();
        return lumo_heap_create(&kAllocator, 0);
    }();
    return heap;
}

// Pixel-like data: smooth gradients with noise, as the lossless bitmaps of a movie hold.
Bytes pixel_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        // Byte i belongs to pixel i / 4 of an image 512 pixels wide. Byte 6166 is in pixel 1541,
        // so x = 5, y = 3 and channel = 2, which makes base (5 * 3 + 3 * 2) / 3 = 7.
        size_t x = (i / 4) % 512, y = (i / 4) / 512;
        uint32_t channel = (uint32_t)(i % 4);
        uint32_t base = channel == 3 ? 255 : (uint32_t)((x * (channel + 1) + y * 2) / 3);
        // About one byte in five draws a second random number for noise of 0 to 7. Sums over 255
        // wrap in the cast. With a fixed seed the bytes come out the same on every run.
        out[i] = (uint8_t)(base + (rng() % 5 == 0 ? rng() % 8 : 0));
    }
    return out;
}

struct Case {
    std::string name;
    Bytes data;
    Bytes stream;
};

size_t lumo_decode(const Bytes &stream, uint8_t *out, size_t capacity) {
    LumoInflater *z = lumo_zlib_open_memory(bench_heap(), stream.data(), stream.size(), __FILE__, __LINE__);
    size_t n = 0;
    for (;;) {
        lumo_inflate_run(z);
        // The status is tested before the copy, so a run that ends with a non-zero status adds
        // nothing to n.
        if (lumo_zlib_status(z) != 0) break;
        size_t block = (size_t)(z->out_end - z->out_cursor);
        // Clamped so that the copy cannot pass the end of out, whatever the stream holds.
        if (block > capacity - n) block = capacity - n;
        memcpy(out + n, z->out_cursor, block);
        n += block;
        // run() passes the exact size of the data as capacity, so a full buffer ends the loop
        // without waiting for an end status.
        if (n == capacity) break;
    }
    lumo_zlib_close(z);
    return n;
}

size_t zlib_decode(const Bytes &stream, uint8_t *out, size_t capacity) {
    // Zeroed fields leave the allocator hooks null, which tells zlib to use its own malloc and
    // free.
    z_stream s{};
    inflateInit(&s);
    s.next_in = const_cast<Bytef *>(stream.data());
    s.avail_in = (uInt)stream.size();
    s.next_out = out;
    s.avail_out = (uInt)capacity;
    // All input and all output space are present, so a single call with Z_FINISH can complete the
    // stream. What came out is judged by run(), from total_out and the bytes.
    inflate(&s, Z_FINISH);
    size_t n = s.total_out;
    inflateEnd(&s);
    return n;
}

size_t libdeflate_decode(libdeflate_decompressor *d, const Bytes &stream, uint8_t *out, size_t capacity) {
    size_t n = 0;
    // Passing a size pointer lets libdeflate accept an output shorter than capacity and report its
    // length in n.
    libdeflate_zlib_decompress(d, stream.data(), stream.size(), out, capacity, &n);
    return n;
}

void run(benchmark::State &state, const Case *c, int decoder) {
    std::vector<uint8_t> out(c->data.size());
    // Made once and reused by each iteration, so its allocation is not timed. The other two
    // decoders open and close their state inside the loop.
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t n = 0;
    for (auto _ : state) {
        if (decoder == 0)
            n = lumo_decode(c->stream, out.data(), out.size());
        else if (decoder == 1)
            n = zlib_decode(c->stream, out.data(), out.size());
        else
            n = libdeflate_decode(d, c->stream, out.data(), out.size());
        // These two keep the compiler from dropping the writes to out, which nothing reads until
        // the loop is over.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(d);
    // Checks what the last iteration left, outside the timing. A mismatch marks the run as an
    // error, which RatioReporter skips, so the stream gets no row in the table.
    if (n != c->data.size() || memcmp(out.data(), c->data.data(), n) != 0) {
        state.SkipWithError("wrong output");
        return;
    }
    // Counts uncompressed bytes. This call is what creates the bytes_per_second counter that
    // RatioReporter looks up.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c->data.size());
    state.counters["ratio"] = (double)c->data.size() / (double)c->stream.size();
}

// Keeps each run's throughput (the median when repetitions are asked for) for the table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> speed;
    std::map<std::string, bool> from_median;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            std::string name = r.run_name.function_name;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Drops the other aggregates, such as the mean and the standard deviation, which would
            // otherwise overwrite the speed under the same name.
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // Once a median is stored, single runs no longer replace it. Until then a later run
            // overwrites an earlier one.
            if (from_median[name] && !median) continue;
            speed[name] = it->second.value;
            from_median[name] = median;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The order must match the decoder numbers tested in run() and the columns of s in main.
const char *const kDecoders[] = {"lumo", "zlib", "libdeflate"};

}  // namespace

int main(int argc, char **argv) {
    struct Source {
        const char *name;
        Bytes (*make)(size_t, uint32_t);
    } sources[] = {{"text", wordy_bytes}, {"pixels", pixel_bytes}, {"runs", repetitive_bytes}, {"random", random_bytes}};
    std::vector<Case *> cases;
    for (const Source &source : sources) {
        Bytes data = source.make(kDataSize, 1);
        for (int level : {1, 6, 9}) {
            if (source.make == random_bytes && level != 6) continue;
            // On the heap because the registered benchmarks keep this pointer until they run,
            // while the vector may move its elements as it grows. Freed after the table is
            // printed.
            Case *c = new Case{std::string(source.name) + "/level" + std::to_string(level), data,
                               zlib_compress(data, level)};
            cases.push_back(c);
            for (int decoder = 0; decoder < 3; decoder++)
                benchmark::RegisterBenchmark(("inflate/" + c->name + "/" + kDecoders[decoder]).c_str(), run, c, decoder)
                    ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-18s %12s %12s %12s %12s %16s\n", "stream", "lumo MB/s", "zlib MB/s", "libdeflate", "lumo/zlib",
                "lumo/libdeflate");
    for (const Case *c : cases) {
        double s[3];
        bool all = true;
        for (int decoder = 0; decoder < 3; decoder++) {
            // The key must be spelled exactly as the name registered above, or the row disappears.
            auto it = reporter.speed.find("inflate/" + c->name + "/" + kDecoders[decoder]);
            all = all && it != reporter.speed.end();
            // Once one decoder is missing, all stays false and the end iterator is never read.
            // Speeds are in units of 1,000,000 bytes per second.
            s[decoder] = all ? it->second / 1e6 : 0;
        }
        if (!all) continue;
        std::printf("%-18s %12.1f %12.1f %12.1f %12.2f %16.2f\n", c->name.c_str(), s[0], s[1], s[2], s[0] / s[1],
                    s[0] / s[2]);
    }
    benchmark::Shutdown();
    for (Case *c : cases) delete c;
    return 0;
}
