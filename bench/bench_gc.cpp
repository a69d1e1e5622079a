// Allocation and minor-collection throughput of the virtual machine's heap, beside the same workload on
// the C library's malloc and free.
//
// The workload: N records, each a small character block and a two-slot value array that holds it and
// an index. Every tenth record is kept in a ring of 256 live records (replacing the oldest); the rest die
// at once. The heap side tenures what the ring keeps; the malloc side frees a record when it dies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "as3vm_gc.h"

namespace {

const int kRecords = 200000;
const int kRing = 256;
const int kKeepEvery = 10;
const lumo_char16 kText[8] = {'r', 'e', 'c', 'o', 'r', 'd', '0', '0'};

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

struct BenchVm {
    Lumo *player = nullptr;
    As3Vm *vm = nullptr;
    BenchVm(uint32_t young_bytes) {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        config.gc_sizes.young_heap = young_bytes;
        vm = as3vm_create(player, &config);
        lumo_gc_set_suspended(vm, 0);
    }
    ~BenchVm() {
        as3vm_destroy(vm);
        lumo_destroy_record(player);
    }
};

void run_heap_workload(As3Vm *vm, As3Value *ring_handle) {
    for (int i = 0; i < kRecords; i++) {
        As3Value chars = lumo_new_string_data(vm, kText, 8);
        as3vm_root_push(vm, chars);
        As3Value node = lumo_new_array_storage(vm, 2, 2);
        chars = as3vm_root_pop(vm);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(node);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[0], chars);
        as3_array_values(a)[1] = as3_from_small_int(i);
        if (i % kKeepEvery == 0) {
            As3ValueArray *ring = (As3ValueArray *)as3_to_object(*ring_handle);
            lumo_gc_store(vm, &ring->header, &as3_array_values(ring)[(i / kKeepEvery) % kRing], node);
        }
    }
}

void BM_HeapAllocateAndTenure(benchmark::State &state) {
    uint32_t young = (uint32_t)state.range(0);
    uint64_t objects = 0, tenured_bytes = 0, collections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchVm *b = new BenchVm(young);
        As3Value *ring = as3vm_handle_alloc(b->vm, lumo_new_array_storage(b->vm, kRing, kRing), 0);
        uint64_t words = b->vm->gc.words_total;
        uint32_t minors = b->vm->gc.minor_collections;
        state.ResumeTiming();

        run_heap_workload(b->vm, ring);
        lumo_gc_tenure(b->vm);

        state.PauseTiming();
        objects += 2 * (uint64_t)kRecords;
        tenured_bytes += (b->vm->gc.words_total - words) * 8;
        collections += b->vm->gc.minor_collections - minors;
        delete b;
        state.ResumeTiming();
    }
    state.counters["objects/s"] = benchmark::Counter((double)objects, benchmark::Counter::kIsRate);
    state.counters["tenured_bytes/s"] = benchmark::Counter((double)tenured_bytes, benchmark::Counter::kIsRate);
    state.counters["minor_collections"] =
        benchmark::Counter((double)collections, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeapAllocateAndTenure)->Arg(8192)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The same records on malloc and free: a node of the value array's size pointing to a block of the
// character block's size.
struct MallocRecord {
    void *chars;
    int64_t index;
};

void BM_MallocAllocateAndFree(benchmark::State &state) {
    const size_t chars_bytes = (size_t)as3_chars_words(8) * 8;
    const size_t node_bytes = 6 * 8;
    uint64_t objects = 0;
    std::vector<MallocRecord *> ring(kRing, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; i++) {
            void *chars = std::malloc(chars_bytes);
            std::memcpy((uint8_t *)chars + 12, kText, sizeof kText);
            MallocRecord *node = (MallocRecord *)std::malloc(node_bytes);
            node->chars = chars;
            node->index = i;
            benchmark::DoNotOptimize(node);
            if (i % kKeepEvery == 0) {
                MallocRecord *&slot = ring[(i / kKeepEvery) % kRing];
                if (slot) {
                    std::free(slot->chars);
                    std::free(slot);
                }
                slot = node;
            } else {
                std::free(chars);
                std::free(node);
            }
        }
        for (MallocRecord *&slot : ring) {
            if (!slot) continue;
            std::free(slot->chars);
            std::free(slot);
            slot = nullptr;
        }
        objects += 2 * (uint64_t)kRecords;
    }
    state.counters["objects/s"] = benchmark::Counter((double)objects, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MallocAllocateAndFree)->Unit(benchmark::kMillisecond);

// Prints, after the runs, the heap's throughput against malloc and free's (above 1: the heap is faster).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::vector<std::pair<std::string, double>> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) times.push_back({r.benchmark_name(), r.GetAdjustedRealTime()});
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double malloc_time = 0;
    for (auto &t : reporter.times)
        if (t.first.find("Malloc") != std::string::npos) malloc_time = t.second;
    if (malloc_time > 0)
        for (auto &t : reporter.times)
            if (t.first.find("Heap") != std::string::npos)
                std::printf("%s: %.2fx malloc/free\n", t.first.c_str(), malloc_time / t.second);
    return 0;
}
