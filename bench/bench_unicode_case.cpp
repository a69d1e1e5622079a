// Unicode case mapping and caseless comparison over the library's tables beside glibc's in the same run:
// lumo_case_map_units against a towupper loop, and lumo_utf16_compare_nocase against wcscasecmp, on
// texts as user interfaces hold them (mostly Latin, some accented, Cyrillic and CJK). The ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lumo_unicode.h"

namespace {

// 256 texts of 8 to 40 units.
const std::vector<std::u16string> &sample() {
    // Built on the first call and then reused, so every benchmark sees the same texts and building
    // them stays outside the timed loops.
    static std::vector<std::u16string> texts;
    if (!texts.empty()) return texts;
    const char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789"
                                u"\u00e9\u00e8\u00fc\u00c9\u00df\u0430\u0431\u0432\u0410\u0411\u4e00\u4e8c";
    // The subtraction drops the string's terminator, leaving 75 letters, of which the first 63 are
    // ASCII.
    const size_t letters = sizeof alphabet / sizeof alphabet[0] - 1;
    std::mt19937 rng(1729);
    for (int i = 0; i < 256; i++) {
        std::u16string t;
        int n = 8 + (int)(rng() % 33);
        // Seven picks in eight come from the 63 ASCII letters and the eighth from all 75, so about
        // 2 in 100 units are not ASCII (1/8 of 12/75).
        for (int k = 0; k < n; k++) {
            // Mostly the ASCII part, now and then any letter.
            size_t pick = rng() % 8 ? rng() % 63 : rng() % letters;
            t += alphabet[pick];
        }
        texts.push_back(t);
    }
    return texts;
}

// The same texts with one wchar_t per UTF-16 unit. This is a true conversion only because the
// alphabet has no surrogate pairs; a letter beyond U+FFFF would be split in two.
const std::vector<std::wstring> &wide_sample() {
    static std::vector<std::wstring> texts;
    if (!texts.empty()) return texts;
    for (const std::u16string &t : sample()) texts.emplace_back(t.begin(), t.end());
    return texts;
}

void BM_LumoCaseMapUpper(benchmark::State &state) {
    const std::vector<std::u16string> &texts = sample();
    // No text is longer than 40 units, so 64 leaves room; longer samples would need a larger
    // buffer here and in the towupper benchmark.
    lumo_char16 out[64];
    int64_t units = 0;
    for (auto _ : state) {
        for (const std::u16string &t : texts) {
            lumo_case_map_units(&lumo_case_upper, out, (const lumo_char16 *)t.data(), (int32_t)t.size());
            benchmark::DoNotOptimize(out);
            units += (int64_t)t.size();
        }
    }
    // Both mapping benchmarks count units, so their items per second can be compared directly.
    state.SetItemsProcessed(units);
}
BENCHMARK(BM_LumoCaseMapUpper);

void BM_GlibcTowupper(benchmark::State &state) {
    const std::vector<std::wstring> &texts = wide_sample();
    wchar_t out[64];
    int64_t units = 0;
    for (auto _ : state) {
        for (const std::wstring &t : texts) {
            for (size_t i = 0; i < t.size(); i++) out[i] = (wchar_t)std::towupper((wint_t)t[i]);
            benchmark::DoNotOptimize(out);
            units += (int64_t)t.size();
        }
    }
    state.SetItemsProcessed(units);
}
BENCHMARK(BM_GlibcTowupper);

// Every text against its neighbour and against its own upper-case form.
void BM_LumoCompareNocase(benchmark::State &state) {
    const std::vector<std::u16string> &texts = sample();
    std::vector<std::u16string> upper;
    for (const std::u16string &t : texts) {
        std::u16string u = t;
        // The output string has exactly the input's length, so this relies on the mapping writing
        // no more units than it reads.
        lumo_case_map_units(&lumo_case_upper, (lumo_char16 *)&u[0], (const lumo_char16 *)t.data(), (int32_t)t.size());
        upper.push_back(u);
    }
    for (auto _ : state)
        for (size_t i = 0; i < texts.size(); i++) {
            // Equal texts have to be read to the end, while neighbours usually differ within the
            // first few units, so both the long and the early exit are timed. The modulo pairs the
            // last text with the first.
            const std::u16string &a = texts[i], &b = upper[i], &c = texts[(i + 1) % texts.size()];
            benchmark::DoNotOptimize(lumo_utf16_compare_nocase((const lumo_char16 *)a.data(), (int32_t)a.size(),
                                                               (const lumo_char16 *)b.data(), (int32_t)b.size()));
            benchmark::DoNotOptimize(lumo_utf16_compare_nocase((const lumo_char16 *)a.data(), (int32_t)a.size(),
                                                               (const lumo_char16 *)c.data(), (int32_t)c.size()));
        }
    // Items are comparisons here, two for each text: 512 per iteration.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)texts.size() * 2);
}
BENCHMARK(BM_LumoCompareNocase);

// The same pairs as the library's benchmark, but wcscasecmp takes no lengths and stops at the
// terminator, which c_str supplies.
void BM_GlibcWcscasecmp(benchmark::State &state) {
    const std::vector<std::wstring> &texts = wide_sample();
    std::vector<std::wstring> upper;
    for (const std::wstring &t : texts) {
        std::wstring u = t;
        for (wchar_t &c : u) c = (wchar_t)std::towupper((wint_t)c);
        upper.push_back(u);
    }
    for (auto _ : state)
        for (size_t i = 0; i < texts.size(); i++) {
            benchmark::DoNotOptimize(wcscasecmp(texts[i].c_str(), upper[i].c_str()));
            benchmark::DoNotOptimize(wcscasecmp(texts[i].c_str(), texts[(i + 1) % texts.size()].c_str()));
        }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)texts.size() * 2);
}
BENCHMARK(BM_GlibcWcscasecmp);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Real time per iteration under the benchmark's name; a repeated run of the same name
    // overwrites the earlier figure.
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// One iteration of either benchmark does the same work, so the time ratio is the speed ratio: 200
// ns against 500 ns prints 2.50x. Nothing is printed if either was filtered out or the divisor is
// not positive.
void print_ratio(const RatioReporter &r, const char *ours, const char *theirs) {
    auto a = r.times.find(ours), b = r.times.find(theirs);
    if (a == r.times.end() || b == r.times.end() || a->second <= 0) return;
    std::printf("%-22s is %6.2fx as fast as %s\n", ours, b->second / a->second, theirs);
}

}  // namespace

int main(int argc, char **argv) {
    // glibc maps case beyond ASCII only under a UTF-8 locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // These strings must match the function names, since BENCHMARK registers each function under
    // its own name.
    print_ratio(reporter, "BM_LumoCaseMapUpper", "BM_GlibcTowupper");
    print_ratio(reporter, "BM_LumoCompareNocase", "BM_GlibcWcscasecmp");
    benchmark::Shutdown();
    return 0;
}
