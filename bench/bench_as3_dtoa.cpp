// Double-to-text conversion: the library's shortest digits (lumo_dtoa mode 0) and the ToString form of
// numbers beside the C library's shortest formatting in the same run: std::to_chars, and printf's
// "%.*g" with a strtod read-back loop over the precisions 1 to 17 (what C code without a shortest
// formatter does); and the texts read back, beside strtod. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "as3vm_convert.h"
#include "as3vm_dtoa.h"

namespace {

// Numbers as scripts show them: short decimals, integers, coordinates, ratios, and arbitrary doubles.
const std::vector<double> &sample() {
    // Built on the first call and shared afterwards. The fixed seed gives each benchmark the same
    // 4096 values, so their times can be compared.
    static std::vector<double> values;
    if (!values.empty()) return values;
    std::mt19937_64 rng(2718);
    for (int i = 0; i < 4096; i++) {
        double v;
        switch (i % 4) {
        case 0:
            // The subtraction is unsigned and wraps below zero; the cast to int64_t brings the
            // sign back. A remainder of 0 becomes -100000 and then -1000.00, so the values run
            // from -1000.00 to 1000.00 in hundredths.
            v = (double)(int64_t)(rng() % 200001 - 100000) / 100.0;
            break;
        case 1:
            v = (double)(rng() % 1000000);
            break;
        case 2:
            // Dropping 11 bits leaves 53, which a double holds exactly; scaled by 2^-53 they give
            // a fraction in [0, 1), then multiplied by a power of ten from -10 to 9.
            v = std::ldexp((double)(rng() >> 11), -53) * std::pow(10.0, (int)(rng() % 20) - 10);
            break;
        default: {
            uint64_t bits;
            // Random bit patterns cover the whole exponent range, subnormals included; infinities,
            // NaNs and zeros are drawn again.
            do {
                bits = rng();
                std::memcpy(&v, &bits, 8);
            } while (!std::isfinite(v) || v == 0);
            break;
        }
        }
        // The first three cases can yield zero, for instance a remainder of 100000 in case 0; 1.0
        // takes its place, so the sample holds no zeros.
        values.push_back(v == 0 ? 1.0 : v);
    }
    return values;
}

void BM_LumoDtoaShortest(benchmark::State &state) {
    const std::vector<double> &values = sample();
    char buffer[LUMO_DTOA_BUFFER];
    int32_t point, sign;
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(lumo_dtoa(v, 0, 0, &point, &sign, buffer, sizeof buffer));
    // One iteration converts the whole sample, so the items are iterations times 4096 and the rate
    // reads as conversions per second.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_LumoDtoaShortest);

void BM_LumoNumberToText(benchmark::State &state) {
    const std::vector<double> &values = sample();
    // Counted in 16-bit units, not bytes, which is why the constant and not sizeof is passed as
    // the capacity.
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(as3vm_number_to_text(nullptr, v, buffer, AS3_VALUE_TEXT_BUFFER));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_LumoNumberToText);

void BM_StdToCharsShortest(benchmark::State &state) {
    const std::vector<double> &values = sample();
    char buffer[64];
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_StdToCharsShortest);

// The fewest "%.*g" digits that read back as the same double.
int printf_shortest(double v, char *buffer, size_t size) {
    int n = 0;
    // Seventeen significant digits always identify a double, so the last pass succeeds for any
    // finite value. For 12.34 the tries are 1e+01, 12, 12.3 and 12.34; the fourth reads back equal
    // and 5 is returned, the length of that text.
    for (int precision = 1; precision <= 17; precision++) {
        n = std::snprintf(buffer, size, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    return n;
}

void BM_PrintfReadBackShortest(benchmark::State &state) {
    const std::vector<double> &values = sample();
    char buffer[64];
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(printf_shortest(v, buffer, sizeof buffer));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_PrintfReadBackShortest);

// One formatting call with no search: the text reads back exactly but is often longer than needed,
// as 0.1 becomes 0.10000000000000001.
void BM_Printf17g(benchmark::State &state) {
    const std::vector<double> &values = sample();
    char buffer[64];
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.17g", v));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_Printf17g);

// The other way: the texts ToString gives for the same numbers, read back by ToNumber's string grammar
// (correctly rounded) beside the C library's strtod.
struct NumberTexts {
    // Both vectors hold the same texts in the same order, once as 16-bit units and once as chars,
    // so the two parsers get equal work.
    std::vector<std::vector<lumo_char16>> units;
    std::vector<std::string> ascii;
};
const NumberTexts &number_texts() {
    static NumberTexts texts;
    if (!texts.ascii.empty()) return texts;
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    for (double v : sample()) {
        int32_t n = as3vm_number_to_text(nullptr, v, buffer, AS3_VALUE_TEXT_BUFFER);
        texts.units.emplace_back(buffer, buffer + n);
        // Narrowing each unit to a char loses nothing, because number texts are plain ASCII.
        texts.ascii.emplace_back(buffer, buffer + n);
    }
    return texts;
}

void BM_LumoTextToNumber(benchmark::State &state) {
    const NumberTexts &texts = number_texts();
    for (auto _ : state)
        for (const std::vector<lumo_char16> &t : texts.units)
            benchmark::DoNotOptimize(as3vm_string_to_number(t.data(), (int32_t)t.size()));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)texts.units.size());
}
BENCHMARK(BM_LumoTextToNumber);

void BM_Strtod(benchmark::State &state) {
    const NumberTexts &texts = number_texts();
    // strtod takes no length and stops at the terminator that c_str() supplies, while the
    // library's parser above is given the unit count.
    for (auto _ : state)
        for (const std::string &t : texts.ascii) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)texts.ascii.size());
}
BENCHMARK(BM_Strtod);

// Keeps the time per iteration of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        // Aggregate rows such as means are skipped. Repetitions share one name, so the last one's
        // time stays.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The base class still prints the usual table; without this call only the ratios would
        // appear.
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_ratio(const RatioReporter &r, const char *ours, const char *theirs) {
    auto a = r.times.find(ours), b = r.times.find(theirs);
    // A benchmark left out by a command-line filter has no entry, so its ratio is skipped; the
    // last test keeps the division from a zero time.
    if (a == r.times.end() || b == r.times.end() || a->second <= 0) return;
    // Times are per pass over the same 4096 numbers, so theirs over ours is the speed-up: 200
    // against 50 prints 4.00x.
    std::printf("%-26s is %6.2fx as fast as %s\n", ours, b->second / a->second, theirs);
}

}  // namespace

int main(int argc, char **argv) {
    // Removes the library's own flags from argv, so whatever is left for the next check is an
    // unknown argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // Fills the reporter's times, so it has to finish before the ratios are printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The strings must equal the registered function names; after a rename the lookup misses and
    // the line silently disappears.
    print_ratio(reporter, "BM_LumoDtoaShortest", "BM_StdToCharsShortest");
    print_ratio(reporter, "BM_LumoDtoaShortest", "BM_PrintfReadBackShortest");
    print_ratio(reporter, "BM_LumoNumberToText", "BM_StdToCharsShortest");
    print_ratio(reporter, "BM_LumoNumberToText", "BM_PrintfReadBackShortest");
    print_ratio(reporter, "BM_LumoNumberToText", "BM_Printf17g");
    print_ratio(reporter, "BM_LumoTextToNumber", "BM_Strtod");
    benchmark::Shutdown();
    return 0;
}
