// Creation of a player from a converted file (in place and copied) beside creation from the same movie's
// SWF and beside glibc's memcpy of the converted file's bytes, the anchor: used in place, a converted file
// should cost a few passes over its bytes (the fix-ups and the checks), not a decode. The ratios are
// printed at the end (our time / memcpy's; lower is better).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lumo.h"
#include "lumo_file_writer.h"
#include "swf_writer.h"

namespace {

// Many shapes of many edges, and clips with long timelines that move them.
swfw::Bytes big_movie() {
    using namespace swfw;
    Movie m;
    m.stage(800, 600);
    for (uint16_t id = 1; id <= 400; id++) {
        Shape s;
        s.fills = {Fill::solid(Color(id & 255, 40, 40)), Fill::linear(Matrix::scale(0.01, 0.01), Gradient())};
        s.lines = {Stroke::solid(20, Color(0, 0, 0))};
        s.change(StyleChange().move_to(0, 0).set_fill0(1).set_line(1));
        for (int e = 0; e < 50; e++) s.line(40, 7).curve(10, 20, -30, 5);
        m.add(DefineShape(3, id, Rect::twips(-4000, -4000, 8000, 8000), s).tag());
    }
    for (uint16_t clip = 0; clip < 40; clip++) {
        DefineSprite sprite((uint16_t)(1000 + clip));
        PlaceObject2 first;
        first.depth = 1;
        first.id = (uint16_t)(1 + clip * 10);
        sprite.add(first.tag()).add(show_frame());
        for (int f = 0; f < 200; f++) {
            PlaceObject2 move;
            move.depth = 1;
            move.move = true;
            move.matrix = Matrix::translate(twips(f), twips(clip));
            sprite.add(move.tag()).add(show_frame());
        }
        m.add(sprite.tag());
    }
    for (uint16_t clip = 0; clip < 40; clip++) {
        PlaceObject2 p;
        p.depth = (uint16_t)(clip + 1);
        p.id = (uint16_t)(1000 + clip);
        m.add(p.tag());
    }
    m.add(show_frame());
    return m.bytes();
}

struct Files {
    swfw::Bytes swf;
    lumofile::Bytes converted;
    Files() {
        LumoInit(nullptr);
        swf = big_movie();
        converted = lumofile::convert_swf(swf);
    }
};

Files &files() {
    static Files f;
    return f;
}

void quiet(void *, Lumo *, LumoResult, const char *) {}

void BM_CreateFromSwf(benchmark::State &state) {
    const swfw::Bytes &swf = files().swf;
    for (auto _ : state) {
        Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
        if (player == nullptr) state.SkipWithError("creation failed");
        LumoPlayerDestroy(player);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)swf.size());
}

void BM_CreateConvertedCopied(benchmark::State &state) {
    const lumofile::Bytes &file = files().converted;
    for (auto _ : state) {
        Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), nullptr);
        if (player == nullptr) state.SkipWithError("creation failed");
        LumoPlayerDestroy(player);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}

// In place the reader fixes the bytes where they lie: each run gets a fresh copy, made outside the timing.
void BM_CreateConvertedInPlace(benchmark::State &state) {
    const lumofile::Bytes &file = files().converted;
    std::vector<uint8_t> buffer(file.size());
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.converted_in_place = 1;
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(buffer.data(), file.data(), file.size());
        state.ResumeTiming();
        Lumo *player = LumoPlayerCreateFromMemory(buffer.data(), buffer.size(), &config);
        if (player == nullptr) state.SkipWithError("creation failed");
        LumoPlayerDestroy(player);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}

// The anchor: one copy of the converted file's bytes.
void BM_MemcpyConverted(benchmark::State &state) {
    const lumofile::Bytes &file = files().converted;
    std::vector<uint8_t> buffer(file.size());
    for (auto _ : state) {
        memcpy(buffer.data(), file.data(), file.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    files();
    LumoSetWarningCallback(quiet, nullptr);
    benchmark::RegisterBenchmark("CreateFromSwf", BM_CreateFromSwf)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CreateConvertedCopied", BM_CreateConvertedCopied)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CreateConvertedInPlace", BM_CreateConvertedInPlace)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MemcpyConverted", BM_MemcpyConverted)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double anchor = reporter.seconds["MemcpyConverted"];
    printf("\nSWF %zu bytes, converted file %zu bytes. Time relative to glibc memcpy of the converted file:\n",
           files().swf.size(), files().converted.size());
    for (const char *name : {"CreateConvertedInPlace", "CreateConvertedCopied", "CreateFromSwf"}) {
        double t = reporter.seconds[name];
        if (anchor > 0 && t > 0) printf("%-24s %10.1f us %8.1f x memcpy\n", name, t, t / anchor);
    }
    benchmark::Shutdown();
    LumoShutdown();
    return 0;
}
