// JPEG decode time beside libjpeg-turbo's on the same images, printed at the end as a speed ratio
// (libjpeg-turbo's time / ours: 1.0 is parity, the aim). Both decode to 4-byte pixels:
// ours into an RGBA heap buffer and straight into a texture's rows (the library's real path), libjpeg-turbo
// into a caller's RGBA buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "jpeg_oracle.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "swf_draw.h"
#include "swf_jpeg.h"

namespace {

// The fields before data are encoder settings, filled by position in images(), so their order must
// match the initialisers there. h0 and v0 give the sampling: 2 and 2 for 4:2:0, 2 and 1 for 4:2:2,
// 1 and 1 for 4:4:4.
struct BenchImage {
    const char *name;
    int width, height, channels, h0, v0, quality, noise;
    std::vector<uint8_t> data;
};

// Encodes the whole list on the first call, which main makes while registering, so no benchmark
// times the encoding. The benchmarks refer to images by their index here.
std::vector<BenchImage> &images() {
    static std::vector<BenchImage> list = [] {
        std::vector<BenchImage> v = {
            // Noisy content: entropy decoding dominates.
            {"420_1024x768_q85", 1024, 768, 3, 2, 2, 85, 32, {}},
            {"422_1024x768_q85", 1024, 768, 3, 2, 1, 85, 32, {}},
            {"444_1024x768_q90", 1024, 768, 3, 1, 1, 90, 32, {}},
            {"grey_1024x768_q85", 1024, 768, 1, 1, 1, 85, 32, {}},
            {"420_1920x1080_q75", 1920, 1080, 3, 2, 2, 75, 32, {}},
            // Smooth content with little noise: transform, resampling and colour conversion dominate.
            {"smooth_420_1024x768_q85", 1024, 768, 3, 2, 2, 85, 4, {}},
            {"smooth_444_1024x768_q90", 1024, 768, 3, 1, 1, 90, 4, {}},
        };
        for (BenchImage &b : v) {
            jpeg_oracle::EncodeOptions o;
            o.h0 = b.h0;
            o.v0 = b.v0;
            o.quality = b.quality;
            b.data = jpeg_oracle::encode(jpeg_oracle::make_pattern(b.width, b.height, b.channels, 7, b.noise), o);
        }
        return v;
    }();
    return list;
}

void *host_alloc(void *, size_t size, size_t *) { return malloc(size); }
void host_free(void *, void *block) { free(block); }

LumoHeap *heap() {
    // Static, so the allocator's address stays good for as long as the heap exists.
    static LumoAllocator allocator = {nullptr, host_alloc, host_free};
    static LumoHeap *h = lumo_heap_create(&allocator, 0);
    return h;
}

// Called when the decoder asks for another block of rows. Zero rows means there is none:
// BM_Lumo_Texture hands over the whole image in its first block.
void more_rows(PixaTextureBuild *build) { build->rows = 0; }

void BM_Lumo_RGBA(benchmark::State &state, size_t index) {
    const BenchImage &img = images()[index];
    for (auto _ : state) {
        uint32_t w, h;
        int32_t c;
        uint8_t *p = lumo_jpeg_decode_memory(heap(), img.data.data(), img.data.size(), nullptr, &w, &h, &c, 4);
        if (!p) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p);
        // Freed inside the loop, or memory would grow with the iteration count. The time therefore
        // includes allocating and freeing the pixels, while the other two benchmarks write to a
        // buffer made beforehand.
        lumo_heap_free(heap(), heap(), p);
    }
    // An item is a pixel, so the reported rate is pixels per second; a 1024x768 image counts
    // 786,432 per iteration.
    state.SetItemsProcessed(state.iterations() * img.width * img.height);
}

void BM_Lumo_Texture(benchmark::State &state, size_t index) {
    const BenchImage &img = images()[index];
    std::vector<uint8_t> pixels((size_t)img.width * img.height * 4);
    // Static storage starts zeroed, so every entry except MakeTexture_More is null.
    static PixaFunctions table;
    table.MakeTexture_More = more_rows;
    // The library reaches the texture functions through this global, so it must be set before the
    // first decode; it is cleared again after the loop.
    lumo_pixa = &table;
    for (auto _ : state) {
        // Built afresh for each decode, because more_rows sets rows to 0 and a reused build would
        // then offer no space.
        PixaTextureBuild build = {};
        build.destination = pixels.data();
        build.rows = img.height;  // one block holds every row
        // In bytes, with no padding between rows: 1024 pixels give 4,096, which matches the size
        // of the pixels vector.
        build.stride = img.width * 4;
        TextureWriter writer = {nullptr, &build};
        uint32_t w, h;
        int32_t c;
        if (!lumo_jpeg_decode_to_texture(heap(), img.data.data(), img.data.size(), &w, &h, &c, 4, nullptr, &writer,
                                         PIXA_LAYOUT_BGRA))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    lumo_pixa = nullptr;
    state.SetItemsProcessed(state.iterations() * img.width * img.height);
}

void BM_Turbo_RGBA(benchmark::State &state, size_t index) {
    const BenchImage &img = images()[index];
    std::vector<uint8_t> pixels((size_t)img.width * img.height * 4);
    // The decoder and the pixel buffer are made before the loop, so their setup is not timed.
    jpeg_oracle::Decoder decoder;
    for (auto _ : state) {
        if (!decoder.decode_rgba(img.data.data(), img.data.size(), pixels.data(), pixels.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * img.width * img.height);
}

// Collects the time per iteration of every run for the ratio table: the median when repetitions are
// asked for (--benchmark_repetitions), else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Holds milliseconds, despite the name: the adjusted time comes in the unit each benchmark was
    // registered with, kMillisecond in main. The table prints the values unconverted.
    std::map<std::string, double> seconds;
    std::map<std::string, bool> from_median;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            std::string name = r.run_name.function_name;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Other aggregates share the function name, so a mean or a deviation would replace the
            // time if let through.
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // A stored median wins over single runs, in whatever order they are reported.
            if (from_median[name] && !median) continue;
            seconds[name] = r.GetAdjustedRealTime();
            from_median[name] = median;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    // The index is handed to each benchmark, which looks its image up again. The part of the name
    // before the slash must match the keys that find() builds below.
    for (size_t i = 0; i < images().size(); ++i) {
        std::string n = images()[i].name;
        benchmark::RegisterBenchmark(("Lumo_RGBA/" + n).c_str(), BM_Lumo_RGBA, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Lumo_Texture/" + n).c_str(), BM_Lumo_Texture, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Turbo_RGBA/" + n).c_str(), BM_Turbo_RGBA, i)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nSpeed relative to libjpeg-turbo (its time / ours; aim >= 1.0):\n");
    printf("%-26s %10s %10s %10s %8s %8s\n", "image", "turbo ms", "rgba ms", "texture ms", "rgba", "texture");
    for (const BenchImage &img : images()) {
        std::string n = img.name;
        // Gives 0 for a benchmark that was filtered out or failed, so the table can be printed
        // from a partial run.
        auto find = [&](const std::string &key) {
            auto it = reporter.seconds.find(key + "/" + n);
            return it == reporter.seconds.end() ? 0.0 : it->second;
        };
        double turbo = find("Turbo_RGBA"), rgba = find("Lumo_RGBA"), texture = find("Lumo_Texture");
        // Every ratio has libjpeg-turbo's time on top, so without it the row is left out. If only
        // one of ours is missing, the row stays and shows 0 for it.
        if (turbo <= 0) continue;
        // With 6 ms for libjpeg-turbo and 4 ms for ours, the ratio is 6 / 4 = 1.50, so above 1
        // ours is faster.
        printf("%-26s %10.3f %10.3f %10.3f %8.2f %8.2f\n", img.name, turbo, rgba, texture,
               rgba > 0 ? turbo / rgba : 0.0, texture > 0 ? turbo / texture : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
