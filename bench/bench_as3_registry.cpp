// Bringing up a virtual machine with every built-in class, beside creating a player whose movie has no
// script and beside a Lua 5.4 state opening its standard libraries, in the same run; and the memory the
// classes take, beside the memory of the no-script player and of the Lua state. The ratios are printed at
// the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "as3vm_gc.h"
#include "lumo_alloc.h"
#include "swf_as3vm_registry.h"

namespace {

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

// An uncompressed SWF 10 movie with an empty stage, one frame and no script.
const uint8_t kEmptyMovie[] = {'F', 'W', 'S', 10, 23, 0, 0, 0,  // signature, version, file length
                               0x00,                            // an empty frame rectangle
                               0x00, 0x0C, 0x01, 0x00,          // 12 frames a second, one frame
                               0x44, 0x11, 0x00, 0x00, 0x00, 0x00,  // FileAttributes: no script
                               0x40, 0x00, 0x00, 0x00};         // ShowFrame, End

struct VmRecord {
    Lumo *player = nullptr;
    As3Vm *vm = nullptr;
    VmRecord() {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        player->properties.version = 10;
        vm = as3vm_create(player, nullptr);
    }
    ~VmRecord() {
        as3vm_destroy(vm);
        lumo_destroy_record(player);
    }
};

uint64_t player_bytes(const Lumo *player) {
    uint64_t total = 0;
    for (uint32_t c = 0; c < LUMO_MEMORY_COUNTED; c++) total += player->category_bytes[c];
    return total;
}

// What the classes take: their records and trait tables, method records, boxed constants and the class
// map, plus the collector heap they fill (class objects, prototypes, property tables, scope chains).
uint64_t class_bytes(const As3Vm *vm) {
    const Lumo *player = vm->player;
    uint64_t total = player->category_bytes[LUMO_MEM_AS3_INTERN_CLASSHASH];
    for (uint32_t c = LUMO_MEM_AS3_CLASS_STRUCT; c <= LUMO_MEM_AS3_CLASS_PROTOTYPE; c++) total += player->category_bytes[c];
    total += player->category_bytes[LUMO_MEM_AS3_CONSTANT_FUNCTION] + player->category_bytes[LUMO_MEM_AS3_CONSTANT_NUMBER];
    return total + vm->gc.live_bytes;
}

void BM_CreateVmWithEveryClass(benchmark::State &state) {
    for (auto _ : state) {
        VmRecord r;
        benchmark::DoNotOptimize(r.vm);
    }
    VmRecord r;
    state.counters["registry_classes"] = r.vm->registry_count;
    state.counters["class_bytes"] = (double)class_bytes(r.vm);
    state.counters["vm_player_bytes"] = (double)player_bytes(r.player);
}
BENCHMARK(BM_CreateVmWithEveryClass)->Unit(benchmark::kMicrosecond);

void BM_CreatePlayerWithoutScript(benchmark::State &state) {
    for (auto _ : state) {
        Lumo *player = LumoPlayerCreateFromMemory(kEmptyMovie, sizeof kEmptyMovie, nullptr);
        benchmark::DoNotOptimize(player);
        LumoPlayerDestroy(player);
    }
    Lumo *player = LumoPlayerCreateFromMemory(kEmptyMovie, sizeof kEmptyMovie, nullptr);
    if (!player) {
        state.SkipWithError("the empty movie was refused");
        return;
    }
    state.counters["player_bytes"] = (double)player_bytes(player);
    LumoPlayerDestroy(player);
}
BENCHMARK(BM_CreatePlayerWithoutScript)->Unit(benchmark::kMicrosecond);

void BM_LuaStateWithStandardLibraries(benchmark::State &state) {
    for (auto _ : state) {
        lua_State *L = luaL_newstate();
        luaL_openlibs(L);
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    state.counters["lua_bytes"] = (double)lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    lua_close(L);
}
BENCHMARK(BM_LuaStateWithStandardLibraries)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration and the counters of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto &c : run.counters) counters[c.first] = c.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_time_ratio(const RatioReporter &r, const char *ours, const char *theirs) {
    auto a = r.times.find(ours), b = r.times.find(theirs);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    std::printf("%-32s takes %6.2fx the time of %s\n", ours, a->second / b->second, theirs);
}

void print_memory_ratio(const RatioReporter &r, const char *ours, const char *theirs) {
    auto a = r.counters.find(ours), b = r.counters.find(theirs);
    if (a == r.counters.end() || b == r.counters.end() || b->second <= 0) return;
    std::printf("%-16s %9.0f bytes: %6.2fx the %s (%.0f bytes)\n", ours, a->second, a->second / b->second, theirs,
                b->second);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    LumoInit(&kHost);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_time_ratio(reporter, "BM_CreateVmWithEveryClass", "BM_CreatePlayerWithoutScript");
    print_time_ratio(reporter, "BM_CreateVmWithEveryClass", "BM_LuaStateWithStandardLibraries");
    print_memory_ratio(reporter, "class_bytes", "player_bytes");
    print_memory_ratio(reporter, "class_bytes", "lua_bytes");
    print_memory_ratio(reporter, "vm_player_bytes", "player_bytes");
    LumoShutdown();
    benchmark::Shutdown();
    return 0;
}
