// Flattening and stroke building in path segments per second on the shapes of the conformance corpus,
// beside cairo (the anchor) on the same paths in the same run: the library's fill flattening into loops
// against cairo_copy_path_flat at the same tolerance (0.25 pixel), and the library's stroke builder
// (anti-aliased, batches handed to a callback that consumes nothing, as a null host would) against cairo's
// stroker computing the stroke's extents (cairo_stroke_extents) with the same widths, joins and caps.
// Cairo's times include appending the prepared path to its context.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lumo_player.h"
#include "swf_mesh.h"

namespace {

// One outline with everything the four benchmarks need, converted once in load_corpus so that the
// timed loops don't pay for building cairo's path arrays. The outline pointer points into a shape
// of a player's dictionary and owns nothing, so the player must outlive the entry.
struct Outline {
    const ShapeOutline *outline;
    // Both flatten benchmarks skip an outline whose count is 0; lumo_flatten also sizes its mesh
    // array by it.
    int32_t fills;
    size_t segments;            // lines and curves
    size_t stroked_segments;    // of those, the ones with a line style
    std::vector<cairo_path_data_t> path;       // every edge
    std::vector<cairo_path_data_t> line_path;  // the edges with a line style
    double width;               // of the first line style (cairo strokes with one width)
    cairo_line_join_t join;
    cairo_line_cap_t cap;
    double miter;
};

// The loaded players and the outlines borrowed from them. The players stay in the list so that
// main can destroy them after the last use of an outline.
struct Corpus {
    std::vector<Lumo *> players;
    std::vector<Outline> outlines;
    // Sums over all outlines, used as the numerators of the rates. Both sides of a pair divide the
    // same sum by their own time, so the lumo/cairo ratio depends on the times alone.
    size_t segments = 0, stroked = 0;
};

// Appends one element in cairo's array form: a header followed by its points, each in a
// cairo_path_data_t of its own.
void push(std::vector<cairo_path_data_t> &path, cairo_path_data_type_t type, std::initializer_list<double> xy) {
    cairo_path_data_t head;
    head.header.type = type;
    head.header.length = 1 + (int)xy.size() / 2;
    path.push_back(head);
    const double *v = xy.begin();
    for (size_t i = 0; i < xy.size(); i += 2) {
        cairo_path_data_t point;
        point.point.x = v[i];
        point.point.y = v[i + 1];
        path.push_back(point);
    }
}

// The outline's edges as a cairo path (quadratics raised to cubics); only the stroked ones when asked.
std::vector<cairo_path_data_t> cairo_path_of(const ShapeOutline *o, bool stroked_only) {
    std::vector<cairo_path_data_t> path;
    // The pen: the end point of the last vertex, which is where the next edge starts. A vertex
    // stores only its end (and control) point.
    double px = 0, py = 0;
    bool open = false;
    for (int32_t i = 0; i < o->vertex_count; i++) {
        const PathVertex &v = o->vertices[i];
        bool draw = v.type == LUMO_PATH_LINE || v.type == LUMO_PATH_CURVE;
        // A move or a skipped edge ends the current run. With stroked_only, edges of line styles
        // 1, 0, 1 become move, line, move, line, so the gap isn't bridged by a stroke.
        if (!draw || (stroked_only && v.line == 0)) {
            open = false;
        } else {
            // The move is written only when an edge follows, so moves with nothing drawn after
            // them leave no elements behind.
            if (!open) push(path, CAIRO_PATH_MOVE_TO, {px, py});
            open = true;
            if (v.type == LUMO_PATH_LINE) {
                push(path, CAIRO_PATH_LINE_TO, {v.x, v.y});
            } else {
                // The cubic's control points lie two thirds of the way from each end to the
                // quadratic's control point, which gives the same curve. From (0,0) by (3,3) to
                // (6,0) they are (2,2) and (4,2).
                push(path, CAIRO_PATH_CURVE_TO,
                     {px + 2.0 / 3 * (v.cx - px), py + 2.0 / 3 * (v.cy - py), v.x + 2.0 / 3 * (v.cx - v.x),
                      v.y + 2.0 / 3 * (v.cy - v.y), v.x, v.y});
            }
        }
        // The pen also follows edges that were left out; otherwise the next stroked edge would
        // start at the wrong point.
        if (v.type >= LUMO_PATH_MOVE && v.type <= LUMO_PATH_CURVE) {
            px = v.x;
            py = v.y;
        }
    }
    return path;
}

// Loads the corpus at the first call and returns the same object afterwards. If the directory is
// missing the corpus stays empty, which main checks.
Corpus *load_corpus() {
    static Corpus corpus;
    static bool loaded = false;
    if (loaded) return &corpus;
    loaded = true;
    LumoInit(nullptr);
    namespace fs = std::filesystem;
    fs::path root(LUMO_CONFORMANCE_DIR);
    if (!fs::is_directory(root)) return &corpus;
    std::vector<fs::path> movies;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".swf") movies.push_back(entry.path());
    // Directory iteration has no fixed order. Sorting keeps the outline order, and the choice of
    // players[0], the same from run to run.
    std::sort(movies.begin(), movies.end());
    for (const fs::path &movie : movies) {
        std::ifstream in(movie, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Byte 3 of a SWF header is the version, so a movie of version 11 or later is loaded as
        // version 10.
        if (bytes.size() > 8 && bytes[3] > 10) bytes[3] = 10;
        Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (p == nullptr) continue;
        corpus.players.push_back(p);
        // The same 0.25 the cairo contexts get, so that both sides approximate curves equally
        // closely.
        p->curve_tolerance = 0.25f;
        for (uint32_t id = 0; id < p->dictionary_size; id++) {
            CharacterDef *def = p->dictionary[id];
            // Ids without a character are null, and the kind must be checked before the cast to
            // ShapeDef below.
            if (def == nullptr || def->kind != LUMO_KIND_SHAPE) continue;
            const ShapeDef *shape = (const ShapeDef *)def;
            for (int32_t k = 0; k < shape->info.outline_count; k++) {
                const ShapeOutline *o = &shape->info.outlines[k];
                Outline entry;
                entry.outline = o;
                entry.fills = lumo_fill_style_count(o->fill_styles);
                entry.segments = entry.stroked_segments = 0;
                for (int32_t i = 0; i < o->vertex_count; i++) {
                    bool draw = o->vertices[i].type == LUMO_PATH_LINE || o->vertices[i].type == LUMO_PATH_CURVE;
                    entry.segments += draw;
                    // Line styles are numbered from 1, and 0 means no line. With two styles, 1 and
                    // 2 count as stroked while 0 and 3 do not.
                    entry.stroked_segments += draw && o->vertices[i].line != 0 &&
                                              o->vertices[i].line <= lumo_line_style_count(o->line_styles);
                }
                entry.path = cairo_path_of(o, false);
                entry.line_path = cairo_path_of(o, true);
                // These values remain for an outline without line styles.
                entry.width = 1.0;
                entry.join = CAIRO_LINE_JOIN_ROUND;
                entry.cap = CAIRO_LINE_CAP_ROUND;
                entry.miter = 10.0;
                if (lumo_line_style_count(o->line_styles) > 0) {
                    const LineStyle *s = lumo_line_styles(o->line_styles);
                    // Widths below one pixel are raised to 1, so a style of 0.05 is stroked by
                    // cairo at 1.0.
                    entry.width = std::max(s->width, 1.0f);
                    entry.join = s->join == LUMO_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                 : s->join == LUMO_JOIN_MITER ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND;
                    // Cairo has one cap for both ends, so the start cap stands for both.
                    entry.cap = s->start_cap == LUMO_CAP_NONE ? CAIRO_LINE_CAP_BUTT
                                : s->start_cap == LUMO_CAP_SQUARE ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND;
                    entry.miter = std::max(s->miter_limit, 1.0f);
                }
                corpus.segments += entry.segments;
                corpus.stroked += entry.stroked_segments;
                corpus.outlines.push_back(std::move(entry));
            }
        }
    }
    return &corpus;
}

// Receives each batch of the stroke builder and drops it. Reading the index count through
// DoNotOptimize keeps the result in use.
int32_t consume(MeshChunk *chunk, void *) {
    benchmark::DoNotOptimize(chunk->index_count);
    return 1;
}

void lumo_flatten(benchmark::State &state, Corpus *c) {
    std::vector<FillMesh> meshes;
    for (auto _ : state) {
        for (const Outline &o : c->outlines) {
            if (o.fills <= 0) continue;
            Lumo *player = c->players[0];
            // Gives every outline fresh, empty meshes while the vector keeps its storage, so its
            // allocation is not repeated for each outline.
            meshes.assign((size_t)o.fills, FillMesh());
            lumo_polygonalize(player, o.outline, 0.25f, meshes.data(), 0.0f, nullptr, 0, o.fills);
            // The loops are freed inside the timed part, as anchor_flatten destroys its flat path
            // there.
            for (FillMesh &m : meshes) lumo_free_fill_outlines(player, &m);
        }
    }
    state.counters["segments_per_second"] =
        benchmark::Counter((double)c->segments * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// Skips outlines without a stroked segment, as anchor_stroke does, so both sides work on the same
// set.
void lumo_stroke(benchmark::State &state, Corpus *c) {
    const float widths[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Lumo *player = c->players[0];
    for (auto _ : state)
        for (const Outline &o : c->outlines)
            if (o.stroked_segments > 0)
                lumo_compute_stroke_mesh(player, nullptr, nullptr, widths, o.outline, 0.0f, nullptr, 0, 1, 0, consume,
                                         nullptr);
    state.counters["segments_per_second"] =
        benchmark::Counter((double)c->stroked * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void anchor_flatten(benchmark::State &state, Corpus *c) {
    // Nothing is painted; the one-pixel surface exists because a cairo context needs a target.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(surface);
    cairo_set_tolerance(cr, 0.25);
    for (auto _ : state) {
        for (Outline &o : c->outlines) {
            if (o.fills <= 0 || o.path.empty()) continue;
            // Wraps the prepared array without copying it. The last field counts array elements,
            // headers and points together, not segments.
            cairo_path_t path = {CAIRO_STATUS_SUCCESS, o.path.data(), (int)o.path.size()};
            // cairo_append_path adds to the current path, so without this each outline would be
            // flattened together with all those before it.
            cairo_new_path(cr);
            cairo_append_path(cr, &path);
            cairo_path_t *flat = cairo_copy_path_flat(cr);
            benchmark::DoNotOptimize(flat->num_data);
            cairo_path_destroy(flat);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["segments_per_second"] =
        benchmark::Counter((double)c->segments * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void anchor_stroke(benchmark::State &state, Corpus *c) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(surface);
    cairo_set_tolerance(cr, 0.25);
    for (auto _ : state) {
        for (Outline &o : c->outlines) {
            if (o.stroked_segments == 0 || o.line_path.empty()) continue;
            cairo_path_t path = {CAIRO_STATUS_SUCCESS, o.line_path.data(), (int)o.line_path.size()};
            cairo_new_path(cr);
            cairo_append_path(cr, &path);
            cairo_set_line_width(cr, o.width);
            cairo_set_line_join(cr, o.join);
            cairo_set_line_cap(cr, o.cap);
            cairo_set_miter_limit(cr, o.miter);
            double x0, y0, x1, y1;
            // Works out the stroke's geometry without drawing, and leaves the path in the context;
            // the cairo_new_path of the next turn clears it.
            cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
            benchmark::DoNotOptimize(x1);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["segments_per_second"] =
        benchmark::Counter((double)c->stroked * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// Prints as the console reporter does and also keeps each benchmark's rate, so that main can set
// the pairs side by side.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("segments_per_second");
            // Aggregates such as means are passed over. With repetitions, each run overwrites the
            // one before, so the last one stays. The key is the registered name, such as
            // "flatten/lumo".
            if (!r.error_occurred && it != r.counters.end() && r.run_type == Run::RT_Iteration)
                rate[r.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    Corpus *c = load_corpus();
    if (c->outlines.empty()) {
        std::printf("no corpus at %s: nothing to measure\n", LUMO_CONFORMANCE_DIR);
        // A missing corpus is not a failure, so the exit code is 0.
        return 0;
    }
    benchmark::RegisterBenchmark("flatten/lumo", lumo_flatten, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("flatten/cairo", anchor_flatten, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stroke/lumo", lumo_stroke, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stroke/cairo", anchor_stroke, c)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu outlines, %zu segments, %zu stroked\n", c->outlines.size(), c->segments, c->stroked);
    std::printf("%-10s %16s %16s %12s\n", "work", "lumo segments/s", "cairo segments/s", "lumo/cairo");
    for (const char *work : {"flatten", "stroke"}) {
        // A benchmark left out by a command-line filter has no entry; operator[] then yields 0 and
        // the ratio prints as 0.00.
        double l = reporter.rate[std::string(work) + "/lumo"], k = reporter.rate[std::string(work) + "/cairo"];
        std::printf("%-10s %16.0f %16.0f %12.2f\n", work, l, k, k > 0 ? l / k : 0.0);
    }
    benchmark::Shutdown();
    // Comes last because every outline points into one of these players.
    for (Lumo *p : c->players) LumoPlayerDestroy(p);
    return 0;
}
