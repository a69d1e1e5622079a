// Triangulation throughput in points per second beside Debian's earcut (the anchor, a binding of the C++
// earcut library, timed in the same run by bench/earcut_anchor.py on the same polygons): random simple
// polygons of 10, 100, 1,000 and 10,000 points, and glyph outlines (a loop with its holes) of the
// corpus's movie fonts, flattened as text at 64 pixels would be. The binding adds its own cost to every
// call (arguments converted from Python), which is small only on the large polygons; the table gives the
// ratio for every set and the library's cost per point, to show how it grows with the point count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_font.h"
#include "swf_mesh.h"

namespace {

using Ring = std::vector<FillPoint>;
using Polygon = std::vector<Ring>;  // outer loop first, then its holes

// The name is the key that ties a set to its benchmark, to the anchor's result and to its table
// row. The point total must cover every loop of every polygon, because both the rate and the cost
// per point are derived from it.
struct Set {
    std::string name;
    std::vector<Polygon> polygons;
    size_t points = 0;
};

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }

// The static makes one player on the first call, shared by glyph flattening and the timed runs;
// nothing here destroys it, so it lasts for the whole process.
Lumo *bench_player() {
    static Lumo *player = [] {
        LumoInit(nullptr);
        static const LumoAllocator allocator = {nullptr, host_alloc, host_free};
        Lumo *p = lumo_create_record(&allocator, 0);
        p->valid = 1;
        p->curve_tolerance = 0.25f;
        return p;
    }();
    return player;
}

// A random star-shaped polygon: simple, about half of its corners reflex.
Ring random_polygon(std::mt19937 &rng, int n) {
    std::uniform_real_distribution<float> radius(100.0f, 1000.0f), jitter(0.0f, 0.9f);
    Ring ring;
    for (int i = 0; i < n; i++) {
        // Jitter stays below one step, so the angles only increase and the edges cannot cross.
        // With n = 10, corner 3 falls between 108 and 140.4 degrees and corner 4 starts at 144.
        double a = 2 * M_PI * (i + jitter(rng)) / n;
        float r = radius(rng);
        ring.push_back({r * (float)std::cos(a), r * (float)std::sin(a)});
    }
    return ring;
}

// Twice the signed area by the shoelace sum, where j trails i and begins at the last point to
// include the closing edge. The unit square (0,0), (1,0), (1,1), (0,1) gives 2, and the reverse
// order gives -2. An empty ring gives 0, since the loop body never runs.
double area2(const Ring &r) {
    double s = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) s += (double)r[j].x * r[i].y - (double)r[i].x * r[j].y;
    return s;
}

// Glyphs of the corpus's movie fonts whose flattened loops are one outline and its holes.
void add_glyphs(Set *set, size_t limit) {
    Lumo *player = bench_player();
    namespace fs = std::filesystem;
    fs::path root(LUMO_CONFORMANCE_DIR);
    // Without the corpus the set stays empty, and make_sets then leaves it out.
    if (!fs::is_directory(root)) return;
    std::vector<fs::path> movies;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".swf") movies.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the limit pick the same glyphs for
    // the same corpus.
    std::sort(movies.begin(), movies.end());
    for (const fs::path &movie : movies) {
        std::ifstream in(movie, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The fourth byte of an SWF header is the version, and values above 10 are lowered to 10
        // before loading. The size test keeps the access in range.
        if (bytes.size() > 8 && bytes[3] > 10) bytes[3] = 10;
        Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (p == nullptr) continue;
        for (uint32_t id = 0; id < p->dictionary_size && set->polygons.size() < limit; id++) {
            CharacterDef *def = p->dictionary[id];
            if (def == nullptr || def->kind != LUMO_KIND_FONT) continue;
            const FontDef *font = (const FontDef *)def;
            for (uint32_t g = 0; font->glyphs != nullptr && g < font->glyph_count && set->polygons.size() < limit; g++) {
                const ShapeInfo *info = &font->glyphs[g];
                if (info->outline_count != 1) continue;
                FillMesh mesh;
                memset(&mesh, 0, sizeof mesh);
                // The 0.25 / 64 is in the glyph's own units; after the scaling by 64 below it
                // amounts to 0.25, the same figure as the player's curve_tolerance.
                lumo_polygonalize(player, &info->outlines[0], 0.25f / 64.0f, &mesh, 0.0f, nullptr, 0, 1);
                Polygon polygon;
                double total = 0;
                for (int32_t k = 0; k < mesh.outline_count; k++) {
                    const FillOutline &o = mesh.outlines[k];
                    // The points are copied because the mesh's outlines are freed before the
                    // polygon is used.
                    Ring r(o.points, o.points + o.count);
                    // A last point equal to the first is dropped, since the closing edge is
                    // implied in these rings, as in the random polygons.
                    if (r.size() > 1 && r.back().x == r[0].x && r.back().y == r[0].y) r.pop_back();
                    for (FillPoint &pt : r) pt.x *= 64.0f, pt.y *= 64.0f;
                    // Holes wind against their outer loop, so the sum keeps the sign of the outer
                    // one: an outer loop of 200 with a hole of -50 totals 150.
                    total += area2(r);
                    polygon.push_back(r);
                }
                lumo_free_fill_outlines(player, &mesh);
                int outers = 0;
                for (size_t k = 0; k < polygon.size(); k++) {
                    bool outer = area2(polygon[k]) * total > 0;
                    // Moves the outer loop to the front as the Polygon type requires. The ring
                    // that lands at k came from index 0 and was already tested, so no loop is
                    // skipped.
                    if (outer) std::swap(polygon[k], polygon[0]);
                    outers += outer;
                }
                // Glyphs with several separate parts, such as a letter with a dot, have more than
                // one outer loop and are left out. An empty polygon counts none, so the first test
                // also protects the access to polygon[0].
                if (outers != 1 || polygon[0].size() < 3) continue;
                for (const Ring &r : polygon) set->points += r.size();
                set->polygons.push_back(polygon);
            }
        }
        // The font and glyph pointers above belong to this player, so it goes only after the glyph
        // loop; the polygons kept are copies.
        LumoPlayerDestroy(p);
        if (set->polygons.size() >= limit) break;
    }
}

std::vector<Set> make_sets() {
    std::vector<Set> sets;
    std::mt19937 rng(2026);
    for (int n : {10, 100, 1000, 10000}) {
        Set s;
        s.name = "simple/" + std::to_string(n);
        // Each random set holds 40,000 points whatever the polygon size: 4,000 polygons of 10
        // points, or 4 of 10,000.
        int count = std::max(4, 40000 / n);
        for (int i = 0; i < count; i++) s.polygons.push_back({random_polygon(rng, n)});
        s.points = (size_t)count * n;
        sets.push_back(s);
    }
    Set glyphs;
    glyphs.name = "glyphs";
    add_glyphs(&glyphs, 2000);
    if (!glyphs.polygons.empty()) sets.push_back(glyphs);
    return sets;
}

// One iteration triangulates the whole set once. Copying the loops into the player's memory and
// freeing the results happen inside the timed loop, so they count towards the library's cost.
void run(benchmark::State &state, const Set *set) {
    Lumo *player = bench_player();
    std::vector<FillOutline> outlines;
    for (auto _ : state) {
        for (const Polygon &polygon : set->polygons) {
            outlines.clear();
            for (const Ring &r : polygon) {
                FillOutline o;
                o.count = (int32_t)r.size();
                o.points = (FillPoint *)lumo_transient_alloc(player, r.size() * sizeof(FillPoint),
                                                             LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
                memcpy(o.points, r.data(), r.size() * sizeof(FillPoint));
                o.hole = 0;
                o.extra = o.count;
                outlines.push_back(o);
            }
            FillPoint *vertices;
            uint16_t *indices;
            uint32_t index_count, vertex_count;
            lumo_triangulate(player, outlines.data(), (int32_t)outlines.size(), &vertices, &indices,
                             &index_count, &vertex_count, 1.0f, nullptr, nullptr);
            benchmark::DoNotOptimize(index_count);
            lumo_transient_free(player, vertices);
            lumo_transient_free(player, indices);
            for (FillOutline &o : outlines) lumo_transient_free(player, o.points);
        }
    }
    // The counter holds all points handled over all iterations, and kIsRate divides that by the
    // measured time.
    state.counters["points_per_second"] =
        benchmark::Counter((double)set->points * (double)state.iterations(), benchmark::Counter::kIsRate);
}

class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // Only plain iteration runs count; means, medians and deviations are skipped. The
            // first lookup of a name creates a 0, which any real rate replaces.
            auto it = r.counters.find("points_per_second");
            // The best of the repetitions, as the anchor takes its best run.
            if (!r.error_occurred && it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rate[r.run_name.function_name] = std::max(rate[r.run_name.function_name], (double)it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The anchor: earcut_anchor.py on the same polygons; empty when the binding is not installed.
std::map<std::string, double> earcut_rates(const std::vector<Set> &sets) {
    std::map<std::string, double> rates;
    std::string file = (std::filesystem::temp_directory_path() / "lumo_bench_polygons.txt").string();
    {
        // The inner block closes the stream, so the whole file is on disk before the script
        // starts. Each line holds the set name, the loop sizes, a semicolon and then the
        // coordinates, as in "simple/10 10 ; x y x y".
        std::ofstream out(file);
        for (const Set &s : sets)
            for (const Polygon &polygon : s.polygons) {
                out << s.name;
                for (const Ring &r : polygon) out << ' ' << r.size();
                out << " ;";
                char buffer[64];
                for (const Ring &r : polygon)
                    for (FillPoint p : r) {
                        // Nine significant digits are enough to restore a float exactly, so the
                        // script gets the same polygons.
                        std::snprintf(buffer, sizeof buffer, " %.9g %.9g", p.x, p.y);
                        out << buffer;
                    }
                out << '\n';
            }
    }
    std::string command = "/usr/bin/python3 " + std::string(LUMO_BENCH_DIR) + "/earcut_anchor.py " + file;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
        // The 63 in the scan format leaves room for the terminator. Reading stops at the first
        // output that is not a name followed by a number.
        char name[64];
        double rate;
        while (std::fscanf(pipe, "%63s %lf", name, &rate) == 2) rates[name] = rate;
        pclose(pipe);
    }
    // pclose has waited for the script to end, so the file is no longer being read.
    std::remove(file.c_str());
    return rates;
}

}  // namespace

int main(int argc, char **argv) {
    // The benchmarks keep pointers to these elements, so the vector must neither grow nor go away
    // before the runs are over.
    std::vector<Set> sets = make_sets();
    for (const Set &s : sets)
        benchmark::RegisterBenchmark(("triangulate/" + s.name).c_str(), run, &s)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double> anchor;
    if (getenv("LUMO_BENCH_NO_ANCHOR") == nullptr) anchor = earcut_rates(sets);
    std::printf("\n%-16s %8s %10s %14s %14s %10s %12s\n", "set", "polygons", "points", "lumo points/s",
                "earcut pts/s", "lumo/earcut", "lumo ns/pt");
    for (const Set &s : sets) {
        auto it = reporter.rate.find("triangulate/" + s.name);
        // A set that was filtered out on the command line has no rate and gets no row.
        if (it == reporter.rate.end()) continue;
        auto e = anchor.find(s.name);
        double ratio = e != anchor.end() ? it->second / e->second : 0.0;
        // Cost per point is the inverse of the rate: 20 million points per second is 50 ns per
        // point. A 0 in the earcut and ratio columns means there was no anchor figure.
        std::printf("%-16s %8zu %10zu %14.0f %14.0f %10.2f %12.1f\n", s.name.c_str(), s.polygons.size(), s.points,
                    it->second, e != anchor.end() ? e->second : 0.0, ratio, 1e9 / it->second);
    }
    if (anchor.empty()) std::printf("(earcut anchor missing: install python3-mapbox-earcut)\n");
    benchmark::Shutdown();
    return 0;
}
