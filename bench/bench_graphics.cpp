// Graphics path building in commands per second: a script's lineTo calls through the Graphics natives
// (argument unpacking, the run-time shape's path and bounds, one figure cleared and drawn again per
// iteration) beside cairo (the anchor) appending the same lines to its path in the same run. Figures of
// 1,000 and 100,000 points: the path grows geometrically, so the rate holds at the larger size.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "as3_test_vm.h"
#include "lumo_player.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"

// Builds a figure of n line segments through the native entry points and the same figure in cairo,
// then compares the two rates. main makes one Scene, a test machine with a shape instance tied to
// a display node and that shape's graphics object, and the lumo runs of both sizes draw into it,
// each iteration clearing what the last one left. RateReporter collects the rates by benchmark
// name while the runs are reported, and main reads them back afterwards for the closing table. The
// scene has to outlive the runs, since the registered benchmarks hold its pointer.
AS3_NATIVE(as3_get_graphics);
AS3_NATIVE(as3_Graphics_beginFill);
AS3_NATIVE(as3_Graphics_clear);
AS3_NATIVE(as3_Graphics_lineTo);
AS3_NATIVE(as3_Graphics_moveTo);

namespace {

struct Scene {
    std::unique_ptr<As3TestVm> t;
    DisplayNode node;
    // Holds the graphics object that every native call in lumo_lines takes as this; the value is
    // read through the slot at the start of each iteration.
    As3Value *graphics = nullptr;  // a root-stack slot
};

// Calls a native with this and up to two small-integer arguments, as the interpreter hands them over.
void call(As3Vm *vm, As3NativeFunction native, As3Value self, int32_t argc, int32_t a = 0, int32_t b = 0) {
    // argv[0] is this and argc counts only what follows it, so clear passes 0 and beginFill passes
    // 1; the entries beyond argc are just zeros.
    As3Value argv[3] = {self, as3_from_small_int(a), as3_from_small_int(b)};
    As3Value result = AS3_UNDEFINED;
    As3Method record;
    memset(&record, 0, sizeof record);
    record.entry = native;
    As3NativeCall c = {vm, &result, (uint32_t)argc, argv, &record, 0};
    native(&c);
}

Scene *make_scene() {
    Scene *s = new Scene();
    As3TestVmOptions options;
    options.stress = 0;
    options.checking = 0;
    s->t = as3_test_vm_create(options);
    As3Vm *vm = s->t->vm;
    Lumo *player = s->t->player;
    lumo_dispobj_init_record(&player->stage_node);
    lumo_dispobj_init_record(&player->root_node);
    lumo_dispobj_init_record(&s->node);
    s->node.parent = &player->root_node;
    // The stack top is saved before the push, so slot[0] is the new shape afterwards. Nothing here
    // pops it, so the shape stays rooted as long as the scene is used.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, vm->well_known.shape));
    *(DisplayNode **)((uint8_t *)as3_to_object(slot[0]) + 40) = &s->node;
    // The slot is reserved with undefined first and filled once the getter has returned.
    s->graphics = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value result = AS3_UNDEFINED;
    As3Method record;
    memset(&record, 0, sizeof record);
    // The getter takes no arguments; slot serves as its argv, which makes the shape its this.
    As3NativeCall c = {vm, &result, 0, slot, &record, 0};
    as3_get_graphics(&c);
    *s->graphics = result;
    return s;
}

void lumo_lines(benchmark::State &state, Scene *s) {
    As3Vm *vm = s->t->vm;
    int32_t n = (int32_t)state.range(0);
    for (auto _ : state) {
        As3Value g = *s->graphics;
        call(vm, as3_Graphics_clear, g, 0);
        call(vm, as3_Graphics_beginFill, g, 1, 0xFF0000);
        call(vm, as3_Graphics_moveTo, g, 2, 0, 0);
        // Points run along rows of 1,024: i = 1023 gives (1023, 0), i = 1024 gives (0, 1) and i =
        // 100000 gives (672, 97). Neighbouring points therefore always differ and coordinates stay
        // small.
        for (int32_t i = 1; i <= n; i++) call(vm, as3_Graphics_lineTo, g, 2, i & 1023, i >> 10);
    }
    // Counts the moveTo and the n lineTo calls, 1,001 for n = 1000; clear and beginFill are timed
    // but not counted. kIsRate divides the total by the run's time.
    state.counters["commands"] =
        benchmark::Counter((double)(n + 1) * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void cairo_lines(benchmark::State &state) {
    // Nothing is ever painted, only a path built, so a single pixel is enough for the context.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(surface);
    int32_t n = (int32_t)state.range(0);
    for (auto _ : state) {
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 0);
        for (int32_t i = 1; i <= n; i++) cairo_line_to(cr, (double)(i & 1023), (double)(i >> 10));
    }
    state.counters["commands"] =
        benchmark::Counter((double)(n + 1) * (double)state.iterations(), benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

struct RateReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("commands");
            // Aggregates such as means and failed runs are left out; with repetitions the last
            // one's rate stays.
            if (!r.error_occurred && it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    Scene *s = make_scene();
    // Arg appends the size to the name, giving "lines/lumo/1000", which is the key the table below
    // looks up.
    for (int64_t n : {1000, 100000}) {
        benchmark::RegisterBenchmark("lines/lumo", lumo_lines, s)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("lines/cairo", cairo_lines)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-14s %18s %18s %12s\n", "figure", "lumo commands/s", "cairo commands/s", "lumo/cairo");
    for (const char *n : {"1000", "100000"}) {
        // A benchmark that was filtered out has no entry and reads as 0, hence the test of k
        // before dividing.
        double l = reporter.rate[std::string("lines/lumo/") + n], k = reporter.rate[std::string("lines/cairo/") + n];
        std::printf("%-14s %18.0f %18.0f %12.2f\n", n, l, k, k > 0 ? l / k : 0.0);
    }
    benchmark::Shutdown();
    // The shape definition is released through the player, so this comes before the machine is
    // torn down.
    if (s->node.runtime_shape) lumo_free_dynamic_shape_definition(s->t->player, s->node.runtime_shape);
    s->node.runtime_shape = nullptr;
    as3_test_vm_destroy(s->t.get());
    delete s;
    return 0;
}
