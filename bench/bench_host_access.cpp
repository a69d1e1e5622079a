// Host value access and call-in: reads and writes through value paths, and calls of a registered
// function (a native one, and a script function of the host movie when it was built), each beside a plain
// C function call of the same shape (a record pointer, a name, an output) in the same run. The ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_gc.h"
#include "as3vm_native.h"
#include "lumo_player.h"

namespace {

// Times single reads, writes and calls through the host interface and sets each beside a plain
// function. Most of the Lumo benchmarks build their own Host outside the timed loop, a player made
// by hand with a small object tree and one native callback; the script call loads a real movie
// instead. The plain functions work on two global records holding the same starting values.
// RatioReporter keeps the time of each benchmark by name, and main prints the pairs once all runs
// are over.
void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

// The arguments are unpacked as two numbers, and the sum goes both into the call's result slot and
// back as the return value.
As3Value add_native(As3NativeCall *call) {
    double a = 0, b = 0;
    as3vm_parse_args(call, "ff", &a, &b);
    return *call->result = lumo_make_number(call->vm, a + b);
}

// A player record with a machine and a root object {score, config: {speed}}, and "add" registered.
struct Host {
    Lumo *player;
    As3Vm *vm;
    // score and speed lead to the values themselves, so the benchmarks pass a null name with them;
    // config leads to an object, and a member name is given beside it.
    LumoValuePath score, config, speed;
    LumoName add;
    // Sets up by hand what loading a movie would otherwise provide. The order matters: the record
    // is marked valid and given its version before the machine is made, and the root object exists
    // before the first write through the root path.
    Host() {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        player->properties.version = 10;
        vm = as3vm_create(player, nullptr);
        lumo_gc_set_suspended(vm, 0);
        vm->root_movie = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
        const LumoValuePath *root = LumoPlayerRootPath(player);
        LumoValueSetS32RS(root, 0, "score", 10);
        // The reference only serves to hang the empty object under the root; once stored there,
        // the object is reached by path and the reference is given back.
        LumoValueRef config_ref = LumoValueRefCreateEmptyObject(player);
        LumoValueSetValueRefRS(root, 0, "config", config_ref);
        LumoValueRefFree(player, config_ref);
        LumoValuePathMakeNameRef(&score, root, "score");
        LumoValuePathMakeNameRef(&config, root, "config");
        LumoValuePathMakeNameRef(&speed, &config, "speed");
        // Written through the finished path, so config must already be in place. The 2.5 matches
        // g_plain_config.
        LumoValueSetF64RS(&speed, 0, nullptr, 2.5);
        As3Method *method = as3vm_new_native_method(vm, nullptr, add_native);
        add = LumoPlayerCreateFastNameUTF8(player, "add", -1);
        // The closure is bound to the root object and stored on the callback object under the same
        // name that BM_CallInNative later calls by.
        as3vm_set_property(vm, vm->callback_object, (As3Value)add, lumo_new_method_closure(vm, vm->root_movie, method), 0);
    }
    // The machine goes first because it was created on this player's record.
    ~Host() {
        as3vm_destroy(vm);
        lumo_destroy_record(player);
    }
};

// The plain C counterparts: a record found by a pointer and a name, a field read or written.
struct PlainRecord {
    int32_t score;
    double speed;
    PlainRecord *config;
};
// The body has no use for name and text. Marking them as used, together with noinline, makes the
// compiler keep a real call that passes all its arguments, so the loop cannot shrink to a bare
// load.
__attribute__((noinline)) int32_t plain_get_s32(const PlainRecord *record, uint64_t name, const char *text,
                                                int32_t *out) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(text);
    *out = record->score;
    return 0;
}
// Differs from plain_get_s32 by one more pointer to follow, as the speed path has one more step
// than the score path.
__attribute__((noinline)) int32_t plain_get_nested(const PlainRecord *record, uint64_t name, const char *text,
                                                   double *out) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(text);
    *out = record->config->speed;
    return 0;
}
__attribute__((noinline)) int32_t plain_set_s32(PlainRecord *record, uint64_t name, const char *text, int32_t v) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(text);
    record->score = v;
    return 1;
}
// Adds up the arguments without looking at their types, so each must hold a number; 2 and 3 give
// 5, the same as add_native.
__attribute__((noinline)) int32_t plain_call(void *context, LumoDataValue *result, uint64_t name, int32_t count,
                                             const LumoDataValue *arguments) {
    benchmark::DoNotOptimize(context);
    benchmark::DoNotOptimize(name);
    double sum = 0;
    for (int32_t i = 0; i < count; i++) sum += arguments[i].payload.number;
    result->type = LUMO_TYPE_NUMBER;
    result->payload.number = sum;
    return 0;
}

PlainRecord g_plain_config = {0, 2.5, nullptr};
PlainRecord g_plain = {10, 0, &g_plain_config};

void BM_PathReadS32(benchmark::State &state) {
    Host h;
    int32_t v = 0;
    for (auto _ : state) {
        LumoValueGetS32RS(&h.score, 0, nullptr, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathReadS32);

void BM_PlainReadS32(benchmark::State &state) {
    int32_t v = 0;
    for (auto _ : state) {
        plain_get_s32(&g_plain, 1, nullptr, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainReadS32);

void BM_PathReadNestedF64(benchmark::State &state) {
    Host h;
    double v = 0;
    for (auto _ : state) {
        LumoValueGetF64RS(&h.speed, 0, nullptr, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathReadNestedF64);

void BM_PlainReadNestedF64(benchmark::State &state) {
    double v = 0;
    for (auto _ : state) {
        plain_get_nested(&g_plain, 1, nullptr, &v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainReadNestedF64);

void BM_PathWriteS32(benchmark::State &state) {
    Host h;
    int32_t i = 0;
    // The mask keeps values within 0 to 65535, and each write stores a different number from the
    // one before.
    for (auto _ : state) benchmark::DoNotOptimize(LumoValueSetS32RS(&h.score, 0, nullptr, i++ & 0xFFFF));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathWriteS32);

void BM_PlainWriteS32(benchmark::State &state) {
    int32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(plain_set_s32(&g_plain, 1, nullptr, i++ & 0xFFFF));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainWriteS32);

void BM_PathWriteString(benchmark::State &state) {
    Host h;
    // Host sets no "title", so the first iteration adds the member and later ones write over it.
    for (auto _ : state) benchmark::DoNotOptimize(LumoValueSetStringUTF8RS(&h.config, 0, "title", "a short title", -1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathWriteString);

// The whole record is cleared first so that the fields not set here are zero rather than leftover
// stack bytes.
LumoDataValue number_argument(double v) {
    LumoDataValue a;
    std::memset(&a, 0, sizeof a);
    a.type = LUMO_TYPE_NUMBER;
    a.payload.number = v;
    return a;
}

void BM_CallInNative(benchmark::State &state) {
    Host h;
    LumoDataValue args[2] = {number_argument(2), number_argument(3)}, result;
    // The result is checked after the loop; inside it the call's writes are kept by the memory clobber.
    for (auto _ : state) {
        LumoPlayerCallFunctionRS(h.player, &result, h.add, 2, args);
        benchmark::ClobberMemory();
    }
    // Proves that the calls really reached add_native: 2 + 3 must give 5. Only the last call's
    // result is looked at, which keeps the check out of the timing.
    if (result.payload.number != 5) state.SkipWithError("the call-in gave a wrong sum");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallInNative);

void BM_PlainCall(benchmark::State &state) {
    LumoDataValue args[2] = {number_argument(2), number_argument(3)}, result;
    for (auto _ : state) {
        plain_call(&g_plain, &result, 1, 2, args);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCall);

// A script function of the host movie (tests/movies/host: "greet" with a UTF-8 argument).
void BM_CallInScript(benchmark::State &state) {
    std::string path = std::string(LUMO_BENCH_MOVIE_DIR) + "/host.swf";
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        state.SkipWithError("the host movie was not built");
        return;
    }
    // At most 1 MiB is read, so the movie has to fit in that; the vector is then cut to the bytes
    // actually read, and its size is passed on as the movie's length.
    std::vector<unsigned char> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
    // The first tick has to succeed before "greet" is called. On failure a player that was created
    // is still destroyed before leaving.
    if (!player || LumoPlayerInitializeAndTickRS(player) != 0) {
        state.SkipWithError("the host movie did not start");
        if (player) LumoPlayerDestroy(player);
        return;
    }
    LumoName greet = LumoPlayerCreateFastNameUTF8(player, "greet", -1);
    LumoDataValue arg, result;
    std::memset(&arg, 0, sizeof arg);
    arg.type = LUMO_TYPE_STRING_UTF8;
    arg.payload.pointer = "bench";
    // The length of "bench" in bytes, without the terminator.
    arg.length = 5;
    for (auto _ : state) {
        LumoPlayerCallFunctionRS(player, &result, greet, 1, &arg);
        benchmark::DoNotOptimize(result.raw);
    }
    // Checks the type and length of the last answer, not its text.
    if (result.type != LUMO_TYPE_STRING || result.length != 11) state.SkipWithError("greet gave a wrong answer");
    state.SetItemsProcessed(state.iterations());
    LumoPlayerDestroy(player);
}
BENCHMARK(BM_CallInScript);

// No benchmark here sets a unit, so the times kept are in the library's default, nanoseconds per
// iteration; print_ratio depends on that.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints nothing when either benchmark is absent from the map or the divisor is not positive. With
// 50 ns against 2 ns it reports 20,000,000 per second and 25.0x, so a larger factor means a slower
// path.
void print_ratio(const RatioReporter &r, const char *ours, const char *theirs) {
    auto a = r.times.find(ours), b = r.times.find(theirs);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    std::printf("%-22s %8.0f per second, %7.1fx the time of %s (%.0f per second)\n", ours, 1e9 / a->second,
                a->second / b->second, theirs, 1e9 / b->second);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Follows the argument check, so a bad option exits with nothing to shut down, and precedes
    // the runs, which create players. Each benchmark destroys its own player before LumoShutdown.
    LumoInit(&kHost);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratio(reporter, "BM_PathReadS32", "BM_PlainReadS32");
    print_ratio(reporter, "BM_PathReadNestedF64", "BM_PlainReadNestedF64");
    print_ratio(reporter, "BM_PathWriteS32", "BM_PlainWriteS32");
    // There is no plain string write, so the integer write serves as the yardstick.
    print_ratio(reporter, "BM_PathWriteString", "BM_PlainWriteS32");
    print_ratio(reporter, "BM_CallInNative", "BM_PlainCall");
    print_ratio(reporter, "BM_CallInScript", "BM_PlainCall");
    LumoShutdown();
    return 0;
}
