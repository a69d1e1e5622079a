// Collector pauses on heaps of 1, 16 and 64 MB of live objects, beside Lua 5.4's collector on the same
// workload in the same run.
//
// The workload: records of a table with three members (a String, an Array of four numbers, a closure)
// until the live heap has the size; then, with allocation running, every new record replaces a random
// live one (the old one is garbage) and every other record dies at once, for three collection cycles,
// each to the end of its sweep (where Lua's step reports a cycle finished). Lumo's pauses are the minor
// collection and the incremental step that allocation runs (from the statistics callback: each pause is
// the sum of its phases); the longest step, the longest pause and the longest full collection are
// printed, each the smallest of several runs (sixteen at 1 MB, three from 4 MB). Lua runs the same records
// with its collector stopped and a collectgarbage("step", kb) after every 8 KB of records (the nursery's
// fill), each step timed; then a full collection (lua_gc's LUA_GCCOLLECT).
//
// The runs of the two sides alternate (Lua, Lumo, Lumo with shorter steps, and again), so that a change in
// the load of a shared machine meets both alike; besides the quietest figures, the full collections'
// medians and the median of each round's ratio are printed, and the phases of Lumo's quietest one.
//
// What the script waits is also timed from outside: every allocating call of a record is timed with the
// clock around it, and the distribution of those times is printed (p50, p99, the longest, how many took
// over 1 ms and over 2 ms), with the microseconds per record of the churn for both, the old heap's size
// at the end of the churn against what is live, and each side's peak resident size (every run takes a
// child process of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "as3vm_access.h"
#include "bench_files.h"
#include "as3vm_class.h"
#include "as3vm_gc.h"
#include "as3vm_native.h"
#include "lumo_alloc.h"

namespace {

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

struct Pauses {
    double step_max = 0, pause_max = 0, full_max = 0, step_total = 0;
    double phase_max[5] = {0, 0, 0, 0, 0};  // the longest report of each phase (Lumo)
    double full_phase[5] = {0, 0, 0, 0, 0};  // the phases of the longest full collection (Lumo)
    uint64_t steps = 0;
    uint32_t cycles = 0;
    // timed from outside
    double us_per_record = 0;
    double alloc_p50 = 0, alloc_p99 = 0, alloc_max = 0;
    uint64_t allocs = 0, over_1ms = 0, over_2ms = 0;
    double heap_mb = 0, live_mb = 0;  // Lumo: the old heap at the end of the churn, and what is live after
    double peak_mb = 0;               // the process's peak resident size over its start
};

// The times of every allocating call of the churn, as a histogram (10 ns steps below 100 us, 1 us steps
// to 100 ms), so that keeping them does not add to the process's memory what a list of millions would.
struct AllocTimes {
    enum { FINE = 10000, COARSE = 100000 };
    std::vector<uint32_t> fine, coarse;
    uint64_t count = 0, over_1ms = 0, over_2ms = 0;
    double longest = 0;
    bool off = false;  // calls are made, not timed
    template <typename F>
    auto operator()(F f) -> decltype(f()) {
        if (off) return f();
        double t0 = now_us();
        auto r = f();
        add(now_us() - t0);
        return r;
    }
    void add(double us) {
        if (fine.empty()) {
            fine.assign(FINE, 0);
            coarse.assign(COARSE, 0);
        }
        count++;
        longest = std::max(longest, us);
        over_1ms += us > 1000;
        over_2ms += us > 2000;
        if (us < 100)
            fine[(size_t)(us * 100)]++;
        else
            coarse[std::min((size_t)us, (size_t)COARSE - 1)]++;
    }
    // The time below which a share of the calls took.
    double quantile(double share) const {
        uint64_t want = (uint64_t)(share * (double)count), seen = 0;
        for (size_t i = 0; i < fine.size(); i++)
            if ((seen += fine[i]) > want) return (double)i / 100;
        for (size_t i = 100; i < coarse.size(); i++)
            if ((seen += coarse[i]) > want) return (double)i;
        return longest;
    }
    void summarise(Pauses *p) const {
        p->allocs = count;
        if (!count) return;
        p->alloc_p50 = quantile(0.5);
        p->alloc_p99 = quantile(0.99);
        p->alloc_max = longest;
        p->over_1ms = over_1ms;
        p->over_2ms = over_2ms;
    }
};

// ---- Lumo ----

struct PauseTrack {
    double pause = 0, step = 0;  // the pause under way: all its phases, and those after the minor collection
    bool open = false;
    Pauses *out = nullptr;
    void close() {
        if (!open) return;
        out->pause_max = std::max(out->pause_max, pause);
        if (step > 0) {
            out->step_max = std::max(out->step_max, step);
            out->step_total += step;
            out->steps++;
        }
        pause = step = 0;
        open = false;
    }
};
PauseTrack g_track;
bool g_in_full = false;
double g_full_phase[5];  // the phases of the full collection under way

void on_phase(Lumo *, const LumoGCStats *s) {
    if (s->phase >= AS3_GC_PHASE_GREY_OVERFLOW) return;
    if (g_in_full) {
        g_full_phase[s->phase] += (double)s->phase_microseconds;
        return;
    }
    double &longest = g_track.out->phase_max[s->phase];
    longest = std::max(longest, (double)s->phase_microseconds);
    if (s->phase == AS3_GC_PHASE_TENURE) {
        g_track.close();
        g_track.open = true;
    } else {
        g_track.step += (double)s->phase_microseconds;
    }
    g_track.pause += (double)s->phase_microseconds;
}

As3Value bench_native(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }

struct LumoHeap {
    Lumo *player;
    As3Vm *vm;
    As3Method *method;
    As3Value names[3];
    As3Value *live;  // strong handle of the value array of live records
    uint32_t count;

    explicit LumoHeap(uint32_t grey_list) {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        player->properties.version = 10;
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        config.gc_sizes.grey_list = grey_list;
        vm = as3vm_create(player, &config);
        lumo_gc_set_suspended(vm, 0);
        method = as3vm_new_native_method(vm, nullptr, bench_native);
        const char *texts[3] = {"label", "numbers", "action"};
        for (int i = 0; i < 3; i++) names[i] = lumo_new_name_string(vm, texts[i]) + 2;  // bare name: + 3
        live = nullptr;
        count = 0;
    }
    ~LumoHeap() {
        as3vm_destroy(vm);
        lumo_destroy_record(player);
    }

    // One record; each call that allocates is timed when times are kept.
    As3Value record(uint32_t i, AllocTimes *times = nullptr) {
        AllocTimes untimed;
        untimed.off = true;
        AllocTimes &timed = times ? *times : untimed;
        As3Value *base = vm->root_top;
        as3vm_root_push(vm, timed([&] { return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); }));
        char text[32];
        std::snprintf(text, sizeof text, "record %u", i);
        as3vm_root_push(vm, timed([&] { return lumo_new_string_utf8z(vm, text); }));
        timed([&] { return as3vm_set_property(vm, base[0], names[0], base[1], 0); });
        As3Value numbers = timed([&] { return lumo_new_array_with_capacity(vm, 4, 4); });
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(numbers))->storage);
        for (uint32_t k = 0; k < 4; k++) as3_array_values(storage)[k] = as3_from_small_int((int32_t)(i + k));
        timed([&] { return as3vm_set_property(vm, base[0], names[1], numbers, 0); });
        As3Value closure = timed([&] { return lumo_new_method_closure(vm, base[0], method); });
        timed([&] { return as3vm_set_property(vm, base[0], names[2], closure, 0); });
        As3Value r = base[0];
        vm->root_top = base;
        return r;
    }

    void store(uint32_t slot, As3Value v) {
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*live);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[slot], v);
    }

    void build(uint64_t bytes) {
        uint32_t capacity = (uint32_t)(bytes / 160) + 16;
        live = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, capacity, (int32_t)capacity), 0);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*live);
        for (uint32_t i = 0; i < capacity; i++) as3_array_values(a)[i] = AS3_NULL;
        while (count < capacity && (uint64_t)vm->gc.live_bytes < bytes) {
            As3Value r = record(count);
            store(count++, r);
        }
        lumo_gc_collect_full(vm);
    }
};

// The timed full collections of each side go through a function of their own, so that a profiler can
// count them alone.
extern "C" __attribute__((noinline)) void lumo_full_collection(As3Vm *vm) { lumo_gc_collect_full(vm); }

Pauses run_lumo(uint64_t bytes, const float *factors) {
    Pauses p;
    LumoHeap h(0);
    h.build(bytes);
    if (factors) {
        h.vm->gc.tuning.per_heap_word = factors[0];
        h.vm->gc.tuning.per_alloc_word = factors[1];
        h.vm->gc.tuning.sweep_factor = factors[2];
    }
    g_track = PauseTrack();
    g_track.out = &p;
    h.vm->gc.stats_callback = on_phase;
    uint32_t start = h.vm->gc.marking_cycles;
    uint32_t seed = 12345;
    AllocTimes times;
    double t0 = now_us();
    uint32_t made = 0;
    // Three cycles, each to the end of its sweep: Lua's step reports a finished cycle once its sweep is
    // done, and the full collections that follow find both heaps in the same state.
    auto cycling = [&] { return h.vm->gc.marking_cycles < start + 3 || h.vm->gc.sweep_position != nullptr; };
    for (uint32_t i = 0; cycling() && i < 50000000; i++, made++) {
        As3Value r = h.record(i, &times);
        if (i % 2 == 0) {
            seed = seed * 1103515245u + 12345u;
            h.store((seed >> 8) % h.count, r);
        }
    }
    p.us_per_record = made ? (now_us() - t0) / made : 0;
    times.summarise(&p);
    p.heap_mb = (double)h.vm->gc.chunk_bytes / (1 << 20);
    g_track.close();
    p.cycles = h.vm->gc.marking_cycles - start;
    g_in_full = true;
    for (int i = 0; i < 3; i++) {
        std::memset(g_full_phase, 0, sizeof g_full_phase);
        double t0 = now_us();
        lumo_full_collection(h.vm);
        double dt = now_us() - t0;
        if (dt > p.full_max) {
            p.full_max = dt;
            std::memcpy(p.full_phase, g_full_phase, sizeof g_full_phase);
        }
    }
    g_in_full = false;
    p.live_mb = (double)h.vm->gc.live_bytes / (1 << 20);
    h.vm->gc.stats_callback = nullptr;
    return p;
}

// ---- Lua 5.4 ----

int lua_now_us(lua_State *L) {
    lua_pushnumber(L, now_us());
    return 1;
}

extern "C" __attribute__((noinline)) int lua_full_collection(lua_State *L) {  // as lumo_full_collection
    lua_gc(L, LUA_GCCOLLECT);
    return 0;
}

const char kLuaWorkload[] = R"(
local bytes = ...
local function record(i)
  return {label = "record " .. i, numbers = {i, i + 1, i + 2, i + 3}, action = function() return i end}
end
collectgarbage("stop")
local live, count = {}, 0
while collectgarbage("count") * 1024 < bytes do
  count = count + 1
  live[count] = record(count)
end
collectgarbage("collect")
local step_max, step_total, steps, cycles = 0, 0, 0, 0
local seed, made, since = 12345, 0, 0
local per_step = 8                   -- KB of records between steps: the nursery's fill
local record_kb = 0.16
local churn_start = now_us()
while cycles < 3 and made < 50000000 do
  local r = record(made)
  made = made + 1
  if made % 2 == 0 then
    seed = (seed * 1103515245 + 12345) % 4294967296
    live[(seed >> 8) % count + 1] = r
  end
  since = since + record_kb
  if since >= per_step then
    since = 0
    local t0 = now_us()
    local finished = collectgarbage("step", per_step)
    local dt = now_us() - t0
    if dt > step_max then step_max = dt end
    step_total = step_total + dt
    steps = steps + 1
    if finished then cycles = cycles + 1 end
  end
end
local churn_us = now_us() - churn_start
local full_max = 0
for _ = 1, 3 do
  local t0 = now_us()
  full_collection()
  local dt = now_us() - t0
  if dt > full_max then full_max = dt end
end
return step_max, full_max, step_total, steps, cycles, churn_us / made
)";

Pauses run_lua(uint64_t bytes) {
    Pauses p;
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "now_us", lua_now_us);
    lua_register(L, "full_collection", lua_full_collection);
    if (luaL_loadstring(L, kLuaWorkload) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        lua_close(L);
        return p;
    }
    lua_pushnumber(L, (double)bytes);
    if (lua_pcall(L, 1, 6, 0) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        lua_close(L);
        return p;
    }
    p.step_max = lua_tonumber(L, -6);
    p.full_max = lua_tonumber(L, -5);
    p.step_total = lua_tonumber(L, -4);
    p.steps = (uint64_t)lua_tonumber(L, -3);
    p.cycles = (uint32_t)lua_tonumber(L, -2);
    p.us_per_record = lua_tonumber(L, -1);
    p.pause_max = p.step_max;
    lua_close(L);
    return p;
}

// The figures of the quietest of several runs: each longest pause is the smallest of the runs' longest, so
// that a run's preemption by other processes of a shared machine does not pass for a pause. Small heaps,
// whose runs are short and whose pauses a single preemption doubles, take more runs.
// Each run takes a child process of its own, so that the peak resident size is the run's.
template <typename Run>
Pauses in_own_process(Run run) {
    Pauses p;
    double grown = 0;
    if (!in_child([&](Pauses *out) {
            *out = run();
            return true;
        }, &p, &grown))
        return Pauses();
    p.peak_mb = grown;
    return p;
}

// The figures of the quietest of the runs.
Pauses quietest(const std::vector<Pauses> &runs) {
    Pauses q = runs[0];
    for (size_t i = 1; i < runs.size(); i++) {
        const Pauses &p = runs[i];
        q.peak_mb = std::min(q.peak_mb, p.peak_mb);
        q.alloc_p99 = std::min(q.alloc_p99, p.alloc_p99);
        q.alloc_max = std::min(q.alloc_max, p.alloc_max);
        if (p.us_per_record < q.us_per_record) {
            q.us_per_record = p.us_per_record;
            q.alloc_p50 = p.alloc_p50;
        }
        q.over_1ms = std::min(q.over_1ms, p.over_1ms);
        q.over_2ms = std::min(q.over_2ms, p.over_2ms);
        q.heap_mb = std::min(q.heap_mb, p.heap_mb);
        q.step_max = std::min(q.step_max, p.step_max);
        q.pause_max = std::min(q.pause_max, p.pause_max);
        if (p.full_max < q.full_max) {
            q.full_max = p.full_max;
            std::memcpy(q.full_phase, p.full_phase, sizeof q.full_phase);
        }
        for (int k = 0; k < 5; k++) q.phase_max[k] = std::min(q.phase_max[k], p.phase_max[k]);
        if (p.steps && (!q.steps || p.step_total / (double)p.steps < q.step_total / (double)q.steps)) {
            q.step_total = p.step_total;
            q.steps = p.steps;
        }
    }
    return q;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    LumoInit(&kHost);
    std::printf("collector pauses, microseconds (longest; mean step after /)\n");
    std::printf("%-6s | %-28s %-14s %-10s | %-28s %-10s | %s\n", "live", "lumo step (mean)", "minor+step", "full",
                "lua 5.4 step (mean)", "full", "ratio of longest steps, of full");
    // The default tuning makes a step about a sixteenth of the heap in use; the second Lumo row gives each
    // step a sixteenth of that, as a host that wants short pauses on a large heap would configure.
    const float shorter[3] = {0.0625f / 16, 2.0f, 8.0f};
    // The live sizes in MB: 1, 16 and 64, or those given on the command line.
    std::vector<uint64_t> sizes = {1, 16, 64};
    if (argc > 1) sizes.clear();
    for (int i = 1; i < argc; i++) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    for (uint64_t mb : sizes) {
        // Small heaps, whose runs are short and whose pauses a single preemption doubles, take more runs.
        int rounds = (int)std::max<uint64_t>(3, 16 / std::max<uint64_t>(mb, 1));
        std::vector<Pauses> lua_runs, lumo_runs[2];
        for (int r = 0; r < rounds; r++) {
            lua_runs.push_back(in_own_process([&] { return run_lua(mb << 20); }));
            for (int tuned = 0; tuned < 2; tuned++)
                lumo_runs[tuned].push_back(in_own_process([&] { return run_lumo(mb << 20, tuned ? shorter : nullptr); }));
        }
        Pauses b = quietest(lua_runs);
        std::vector<double> lua_full;
        for (const Pauses &p : lua_runs) lua_full.push_back(p.full_max);
        for (int tuned = 0; tuned < 2; tuned++) {
            Pauses a = quietest(lumo_runs[tuned]);
            std::vector<double> full, ratios;
            for (int r = 0; r < rounds; r++) {
                full.push_back(lumo_runs[tuned][r].full_max);
                if (lua_runs[r].full_max > 0) ratios.push_back(lumo_runs[tuned][r].full_max / lua_runs[r].full_max);
            }
            double a_mean = a.steps ? a.step_total / (double)a.steps : 0;
            double b_mean = b.steps ? b.step_total / (double)b.steps : 0;
            std::printf("%3llu MB | %9.0f / %6.1f (%6llu steps) %14.0f %10.0f | %9.0f / %6.1f (%6llu steps) %10.0f | "
                        "%5.2fx, %5.2fx%s\n",
                        (unsigned long long)mb, a.step_max, a_mean, (unsigned long long)a.steps, a.pause_max,
                        a.full_max, b.step_max, b_mean, (unsigned long long)b.steps, b.full_max,
                        b.step_max > 0 ? a.step_max / b.step_max : 0, b.full_max > 0 ? a.full_max / b.full_max : 0,
                        tuned ? "  (steps of 1/256 heap)" : "  (default tuning)");
            std::printf("       | lumo's longest phases: tenure %.0f, mark %.0f, roots %.0f, finalize %.0f, sweep %.0f\n",
                        a.phase_max[0], a.phase_max[1], a.phase_max[2], a.phase_max[3], a.phase_max[4]);
            std::printf("       | full collection over %d rounds: lumo %.0f (median %.0f; minor and roots %.0f, mark %.0f, finalize %.0f, "
                        "sweep %.0f), lua %.0f (median %.0f); ratio of the quietest %.2fx, median of the rounds' %.2fx\n",
                        rounds, a.full_max, median(full), a.full_phase[0] + a.full_phase[2], a.full_phase[1], a.full_phase[3],
                        a.full_phase[4], b.full_max, median(lua_full), b.full_max > 0 ? a.full_max / b.full_max : 0,
                        median(ratios));
            std::printf("       | from outside: %.2f us per record (lua %.2f, %.2fx); allocations %llu: p50 %.2f, p99 %.2f, "
                        "longest %.0f us, %llu over 1 ms, %llu over 2 ms\n",
                        a.us_per_record, b.us_per_record, b.us_per_record > 0 ? a.us_per_record / b.us_per_record : 0,
                        (unsigned long long)a.allocs, a.alloc_p50, a.alloc_p99, a.alloc_max,
                        (unsigned long long)a.over_1ms, (unsigned long long)a.over_2ms);
            std::printf("       | old heap at the end of the churn %.1f MB for %.1f MB live (%.2fx); peak resident %.1f MB "
                        "(lua %.1f MB, %.2fx)\n",
                        a.heap_mb, a.live_mb, a.live_mb > 0 ? a.heap_mb / a.live_mb : 0, a.peak_mb, b.peak_mb,
                        b.peak_mb > 0 ? a.peak_mb / b.peak_mb : 0);
            std::fflush(stdout);
        }
    }
    LumoShutdown();
    return 0;
}
