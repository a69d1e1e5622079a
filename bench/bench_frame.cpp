// A full frame of a busy movie (hundreds of shapes with solid, gradient and bitmap fills, strokes, and
// lines of text) at 1280 x 720 through the software rasteriser, the library's time and the rasteriser's
// time apart; the anchor is the same scene drawn by cairo in the same run. The last lines print the times
// per frame and the ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "backend_software.h"
#include "busy_scene.h"
#include "lumo.h"

namespace {

// Draws one scene through two renderers and compares the wall-clock cost of a frame. scene()
// builds the scene on first use, and both benchmarks and main then share that one object.
// BM_SoftwareFrame plays it as a movie and leaves its split times in the globals, while
// BM_CairoFrame issues the equivalent drawing calls itself. FrameReporter keeps the reported time
// of each run under its name. main can form the ratios only after both have run, since it joins
// the globals with the reporter's map.
const busy::Scene &scene() {
    static busy::Scene s = busy::make_scene();
    return s;
}

// The library's time and the rasteriser's, in seconds over all iterations.
double g_library_seconds = 0, g_raster_seconds = 0;
// The benchmark library may call BM_SoftwareFrame several times with growing iteration counts.
// Each completed call overwrites all three globals, so they describe the last one; zero means that
// no call got that far.
int64_t g_frames = 0;

void BM_SoftwareFrame(benchmark::State &state) {
    const busy::Scene &s = scene();
    swfw::Bytes bytes = busy::movie(s).bytes();
    LumoInit(nullptr);
    {
        SoftwareBackend backend;
        LumoSetPixa(SoftwareBackend::table());
        Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (player == nullptr) {
            state.SkipWithError("the busy movie did not load");
            LumoShutdown();
            return;
        }
        LumoPlayerDebugSetTime(player, 1.0);
        LumoPlayerInitializeAndTickRS(player);
        LumoPlayerSetDisplaySize(player, s.width, s.height);
        backend.set_player(player);
        LumoPlayerDraw(player);  // the first frame makes the meshes and textures later frames reuse
        // Drops the warm-up frame's rasterising from the split. The triangle count is not reset
        // here, which is why its average below divides by the iterations plus one.
        backend.busy_seconds = 0;
        double total = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            LumoPlayerDraw(player);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        g_raster_seconds = backend.busy_seconds;
        // The rasteriser runs inside LumoPlayerDraw, so its time is part of total: 3.0 s in all
        // with 2.0 s busy leaves 1.0 s for the library.
        g_library_seconds = total - backend.busy_seconds;
        g_frames = (int64_t)state.iterations();
        state.counters["library_ms"] = g_library_seconds * 1000 / (double)state.iterations();
        state.counters["raster_ms"] = g_raster_seconds * 1000 / (double)state.iterations();
        state.counters["triangles"] = (double)backend.triangles / (double)(state.iterations() + 1);
        if (std::getenv("LUMO_BENCH_PNG") != nullptr) backend.write_png(std::getenv("LUMO_BENCH_PNG"));
        LumoPlayerDestroy(player);
    }
    LumoShutdown();
}
// MinTime becomes part of the reported name, as "/min_time:2.000". main looks the run up by that
// full name, so a change here must be made there too.
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the anchor: the scene drawn by cairo ----

void path(cairo_t *cr, busy::Point start, const std::vector<busy::Segment> &segments, double k) {
    // k is the number of steps per unit. With k = 20, 1.23 becomes 24.6, rounds to 25 and gives
    // 1.25; with k = 1 coordinates become whole numbers.
    auto q = [k](double v) { return std::lround(v * k) / k; };  // the twips the movie rounds to
    cairo_move_to(cr, q(start.x), q(start.y));
    busy::Point at{q(start.x), q(start.y)};
    for (const busy::Segment &seg : segments) {
        busy::Point to{q(seg.to.x), q(seg.to.y)};
        if (seg.curve) {
            busy::Point c{q(seg.control.x), q(seg.control.y)};
            // Cairo has only cubic curves. A quadratic one is matched exactly by controls two
            // thirds of the way from each end to its control point: ends 0 and 6 with control 3
            // give 2 and 4.
            cairo_curve_to(cr, at.x + 2.0 / 3 * (c.x - at.x), at.y + 2.0 / 3 * (c.y - at.y), to.x + 2.0 / 3 * (c.x - to.x),
                           to.y + 2.0 / 3 * (c.y - to.y), to.x, to.y);
        } else {
            cairo_line_to(cr, to.x, to.y);
        }
        // The next curve needs its starting point, in rounded form, to derive its first cubic
        // control.
        at = to;
    }
    cairo_close_path(cr);
}

void set_color(cairo_t *cr, const swfw::Color &c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

void draw_with_cairo(cairo_t *cr, const busy::Scene &s, cairo_surface_t *bitmap) {
    cairo_pattern_t *bg = cairo_pattern_create_linear(0, 0, s.width, 0);
    cairo_pattern_add_color_stop_rgb(bg, 0, 200 / 255.0, 220 / 255.0, 240 / 255.0);
    cairo_pattern_add_color_stop_rgb(bg, 1, 250 / 255.0, 230 / 255.0, 200 / 255.0);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    // The context holds its own reference to a source pattern, so ours can be released at once.
    cairo_pattern_destroy(bg);
    for (const busy::Item &it : s.items) {
        cairo_save(cr);
        // Cairo applies the latest transform to a point first: the shape is scaled, then rotated,
        // then moved into place.
        cairo_translate(cr, it.x, it.y);
        cairo_rotate(cr, it.angle);
        cairo_scale(cr, it.scale, it.scale);
        path(cr, it.start, it.path, 20);
        cairo_pattern_t *p = nullptr;
        switch (it.fill) {
        case busy::SOLID: set_color(cr, it.color); break;
        case busy::LINEAR: p = cairo_pattern_create_linear(-40, 0, 40, 0); break;
        case busy::RADIAL: p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 40); break;
        case busy::BITMAP: {
            p = cairo_pattern_create_for_surface(bitmap);
            cairo_matrix_t m;
            // A pattern matrix maps drawing coordinates to bitmap pixels, not the reverse. Here 0
            // lands on pixel 8, and -16 to 16 covers pixels 0 to 16, so each pixel spans two units
            // and the tile is centred on the shape's origin.
            cairo_matrix_init(&m, 0.5, 0, 0, 0.5, 8, 8);
            cairo_pattern_set_matrix(p, &m);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
            break;
        }
        }
        if (p != nullptr) {
            // Colour stops belong to gradients only; adding one to a bitmap pattern would put it
            // in an error state.
            if (it.fill == busy::LINEAR || it.fill == busy::RADIAL) {
                cairo_pattern_add_color_stop_rgba(p, 0, it.color.r / 255.0, it.color.g / 255.0, it.color.b / 255.0,
                                                  it.color.a / 255.0);
                cairo_pattern_add_color_stop_rgb(p, 1, it.color2.r / 255.0, it.color2.g / 255.0, it.color2.b / 255.0);
            }
            cairo_set_source(cr, p);
        }
        if (it.stroke_width > 0) {
            // Keeps the path for the stroke, which a plain fill would clear. The line width is
            // scaled along with the shape.
            cairo_fill_preserve(cr);
            set_color(cr, it.stroke);
            cairo_set_line_width(cr, it.stroke_width);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        if (p != nullptr) cairo_pattern_destroy(p);
        cairo_restore(cr);
    }
    for (const busy::TextLine &line : s.lines) {
        set_color(cr, line.color);
        double pen = std::lround(line.x * 20) / 20.0;
        for (int g : line.glyphs) {
            const busy::Glyph &glyph = s.glyphs[(size_t)g];
            cairo_save(cr);
            cairo_translate(cr, pen, line.y);
            cairo_scale(cr, line.size / 1024, line.size / 1024);
            path(cr, glyph.start, glyph.path, 1);
            // The path outlives the restore because cairo stores its points already transformed.
            // The restore brings back the unscaled matrix for the next glyph.
            cairo_restore(cr);
            cairo_fill(cr);
            // Each advance is rounded to a twentieth before it is added: 600 at size 20 is
            // 11.71875, which becomes 11.7. Rounding only the sum would place later glyphs
            // differently.
            pen += std::lround(glyph.advance / 1024.0 * line.size * 20) / 20.0;
        }
    }
}

void BM_CairoFrame(benchmark::State &state) {
    const busy::Scene &s = scene();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
    // A writable copy, which the bitmap surface uses in place. It must outlive that surface and
    // hold 16 x 16 pixels, at 64 bytes a row.
    std::vector<uint32_t> bits(s.bitmap);
    cairo_surface_t *bitmap =
        cairo_image_surface_create_for_data((unsigned char *)bits.data(), CAIRO_FORMAT_ARGB32, 16, 16, 64);
    cairo_t *cr = cairo_create(surface);
    for (auto _ : state) {
        draw_with_cairo(cr, s, bitmap);
        // Inside the timed loop, so that any drawing cairo has deferred counts towards its frame.
        cairo_surface_flush(surface);
    }
    if (std::getenv("LUMO_BENCH_CAIRO_PNG") != nullptr)
        cairo_surface_write_to_png(surface, std::getenv("LUMO_BENCH_CAIRO_PNG"));
    cairo_destroy(cr);
    cairo_surface_destroy(bitmap);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class FrameReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run> &runs) override {
        // Aggregates and failed runs are left out, so a movie that did not load has no entry and
        // main prints no ratios. Times come in the benchmark's own unit, milliseconds for both.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const busy::Scene &s = scene();
    std::string lumo = "BM_SoftwareFrame/min_time:2.000", cairo = "BM_CairoFrame/min_time:2.000";
    // A command-line filter may have run just one side, which leaves nothing to compare.
    if (reporter.ms.count(lumo) && reporter.ms.count(cairo) && g_frames > 0) {
        double library = g_library_seconds * 1000 / (double)g_frames, raster = g_raster_seconds * 1000 / (double)g_frames;
        double anchor = reporter.ms[cairo];
        std::printf("\n%zu shapes and %zu lines of text at %dx%d, per frame:\n", s.items.size(), s.lines.size(), s.width,
                    s.height);
        std::printf("  lumo library   %8.3f ms\n  rasteriser     %8.3f ms\n  lumo in all    %8.3f ms\n  cairo          %8.3f ms\n",
                    library, raster, library + raster, anchor);
        std::printf("  library / cairo %.3f, rasteriser / cairo %.3f, all / cairo %.3f\n", library / anchor,
                    raster / anchor, (library + raster) / anchor);
    }
    benchmark::Shutdown();
    return 0;
}
