// The heap against glibc malloc/free on one mixed workload: the same precomputed sequence of allocations
// and frees (cells, small and medium blocks, a few direct blocks) runs on a player heap, on the locked
// global heap and on malloc/free; and on a growing array against glibc's realloc. The final lines print
// the time ratios of the heaps to glibc.
//
// The heaps take their pools from malloc as a host would. Every iteration creates a heap and destroys it,
// which hands its pools back; glibc by default gives such memory back to the system and takes fresh,
// zeroed pages for the next heap, so that the kernel's page clearing would be most of what is measured.
// The process therefore keeps its freed memory (as a game's allocator does), for malloc's own run as well;
// with --default-malloc it keeps glibc's defaults.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lumo_heap.h"
#include "lumo_platform.h"

namespace {

struct Op {
    uint32_t slot;  // index into the live table
    uint32_t size;  // 0: free the slot's block
};

const uint32_t SLOTS = 4096;

// Sizes: 45% up to 64 bytes, 35% 65-1024, 15% up to 16 KB, 4% up to 64 KB, 1% direct blocks.
uint32_t pick_size(std::mt19937 &random) {
    uint32_t p = random() % 100;
    if (p < 45) return 1 + random() % 64;
    if (p < 80) return 65 + random() % 960;
    if (p < 95) return 1025 + random() % 15360;
    if (p < 99) return 16385 + random() % 48000;
    return 65280 + random() % 100000;
}

const std::vector<Op> &workload() {
    static std::vector<Op> ops;
    if (!ops.empty()) return ops;
    std::mt19937 random(20240601);
    std::vector<bool> used(SLOTS, false);
    for (int i = 0; i < 200000; i++) {
        uint32_t slot = random() % SLOTS;
        ops.push_back({slot, used[slot] ? 0u : pick_size(random)});
        used[slot] = !used[slot];
    }
    for (uint32_t slot = 0; slot < SLOTS; slot++)
        if (used[slot]) ops.push_back({slot, 0});
    return ops;
}

void *host_alloc(void *, size_t size, size_t *actual) {
    if (actual) *actual = size;
    return std::malloc(size);
}
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator host = {nullptr, host_alloc, host_free};

template <typename Alloc, typename Free>
void run_workload(Alloc alloc, Free release) {
    static void *live[SLOTS];
    for (const Op &op : workload()) {
        if (op.size) {
            void *p = alloc(op.size);
            *(volatile char *)p = 1;
            live[op.slot] = p;
        } else {
            release(live[op.slot]);
        }
    }
}

void BM_LumoPlayerHeap(benchmark::State &state) {
    for (auto _ : state) {
        LumoHeap *heap = lumo_heap_create(&host, 0);
        run_workload([heap](size_t size) { return lumo_heap_alloc(heap, size, 20, nullptr, 0); },
                     [heap](void *p) { lumo_heap_free_raw(heap, p); });
        lumo_heap_destroy(&host, heap);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(workload().size()));
}
BENCHMARK(BM_LumoPlayerHeap)->Unit(benchmark::kMillisecond);

void BM_LumoLockedHeap(benchmark::State &state) {
    for (auto _ : state) {
        LumoHeap *heap = lumo_heap_create(&host, 1);
        run_workload([heap](size_t size) { return lumo_heap_alloc(heap, size, 0, nullptr, 0); },
                     [heap](void *p) { lumo_heap_free_raw(heap, p); });
        lumo_heap_destroy(&host, heap);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(workload().size()));
}
BENCHMARK(BM_LumoLockedHeap)->Unit(benchmark::kMillisecond);

void BM_GlibcMalloc(benchmark::State &state) {
    for (auto _ : state) run_workload([](size_t size) { return std::malloc(size); }, [](void *p) { std::free(p); });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(workload().size()));
}
BENCHMARK(BM_GlibcMalloc)->Unit(benchmark::kMillisecond);

// A growing array as path and table building make it: doubled by reallocation from 1 KB to 4 MB, written
// as it grows, then freed; the heap takes its large blocks from the page provider, as without a host
// allocator, and glibc's realloc is the anchor.
const size_t GROW_LIMIT = (size_t)4 << 20;

template <typename Realloc, typename Free>
void grow_array(Realloc resize, Free release) {
    uint8_t *array = nullptr;
    size_t filled = 0;
    for (size_t capacity = 1024; capacity <= GROW_LIMIT; capacity *= 2) {
        array = (uint8_t *)resize(array, capacity);
        for (size_t i = filled; i < capacity; i += 64) array[i] = (uint8_t)i;
        filled = capacity;
    }
    release(array);
}

void BM_LumoGrowingArray(benchmark::State &state) {
    const LumoAllocator pages = {nullptr, lumo_default_page_alloc, lumo_default_page_free};
    LumoHeap *heap = lumo_heap_create(&pages, 0);
    void *keep = lumo_heap_alloc(heap, 100, 20, nullptr, 0);  // a player heap is never empty
    for (auto _ : state)
        grow_array([heap](void *p, size_t size) { return lumo_heap_realloc(heap, p, size, 20); },
                   [heap](void *p) { lumo_heap_free_raw(heap, p); });
    lumo_heap_free_raw(heap, keep);
    lumo_heap_destroy(&pages, heap);
}
BENCHMARK(BM_LumoGrowingArray)->Unit(benchmark::kMicrosecond);

void BM_GlibcGrowingArray(benchmark::State &state) {
    for (auto _ : state) grow_array([](void *p, size_t size) { return std::realloc(p, size); }, [](void *p) { std::free(p); });
}
BENCHMARK(BM_GlibcGrowingArray)->Unit(benchmark::kMicrosecond);

// Passes everything to the console and keeps each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    bool default_malloc = false;
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--default-malloc") == 0) {
            default_malloc = true;
            for (int j = i; j + 1 < argc; j++) argv[j] = argv[j + 1];
            argc--;
            break;
        }
    if (!default_malloc) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    workload();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.times;
    if (t.count("BM_GlibcMalloc") && t["BM_GlibcMalloc"] > 0) {
        double base = t["BM_GlibcMalloc"];
        std::printf("heap/malloc time ratio on the mixed workload (%zu operations): player heap %.3f",
                    workload().size(), t.count("BM_LumoPlayerHeap") ? t["BM_LumoPlayerHeap"] / base : 0.0);
        std::printf(", locked heap %.3f (%s)\n", t.count("BM_LumoLockedHeap") ? t["BM_LumoLockedHeap"] / base : 0.0,
                    default_malloc ? "glibc's default trimming" : "freed memory kept by the process");
    }
    if (t.count("BM_GlibcGrowingArray") && t["BM_GlibcGrowingArray"] > 0 && t.count("BM_LumoGrowingArray"))
        std::printf("heap/realloc time ratio on an array doubled from 1 KB to 4 MB: %.3f\n",
                    t["BM_LumoGrowingArray"] / t["BM_GlibcGrowingArray"]);
    benchmark::Shutdown();
    return 0;
}
