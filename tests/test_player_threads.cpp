// Players on several threads at once, one player per thread as the header allows: each thread creates its
// own player of a script movie with text and drawing, ticks it, draws it and destroys it while the others
// do the same. Under ThreadSanitizer this shows any process-wide state that players write as they run
// (constants, hooks, counters, the caret blink); everywhere it checks that each movie still plays as alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo.h"
#include "swf_blocks.h"
#include "thread_table.h"

namespace {

using thread_table::t_drawing;
using ThreadDrawing = thread_table::Drawing;

// Trace output goes to the calling thread's own text; reports are rare and collected under a lock.
thread_local std::string *t_trace;
std::mutex g_reports_lock;
std::vector<std::string> g_reports;

void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (t_trace != nullptr) t_trace->append(text, (size_t)bytes).push_back('\n');
}
void on_warning(void *, Lumo *, LumoResult code, const char *text) {
    std::lock_guard<std::mutex> hold(g_reports_lock);
    g_reports.push_back(std::to_string((int)code) + " " + text);
}

struct MovieRun {
    std::string name;
    swf_blocks::Bytes swf;
    std::string first_line;  // what the movie traces first
    // Filled by the thread:
    std::string trace;
    ThreadDrawing drawing;
    int32_t started = 0, focused = 0;
};

// One thread's work: rounds of create, start, focus the first focusable object (an input field shows its
// caret, which reads the shared blink), tick and draw, destroy.
void play(MovieRun *run, const std::atomic<bool> *go, int32_t rounds, int32_t frames) {
    t_trace = &run->trace;
    while (!go->load(std::memory_order_acquire)) std::this_thread::yield();
    for (int32_t round = 0; round < rounds; round++) {
        LumoPlayerConfig config;
        memset(&config, 0, sizeof config);
        Lumo *player = LumoPlayerCreateFromMemory(run->swf.data(), run->swf.size(), &config);
        if (player == nullptr) break;
        double now = 1.0;
        LumoPlayerDebugSetTime(player, now);
        if (LumoPlayerInitializeAndTickRS(player) == 0) run->started++;
        LumoPlayerSetDisplaySize(player, 400, 300);
        LumoFocusableObject objects[8];
        int32_t count = 0;
        void *focus = nullptr;
        LumoPlayerGetFocusableObjects(player, &focus, objects, 8, &count);
        if (count > 0) {
            LumoPlayerSetFocusRS(player, objects[0].object, 0);
            run->focused++;
        }
        for (int32_t frame = 0; frame < frames; frame++) {
            now += 0.05;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
            LumoPlayerTickRS(player);
            LumoPlayerDraw(player);
        }
        LumoPlayerDestroy(player);
    }
    run->drawing = t_drawing;
    t_trace = nullptr;
}

}  // namespace

TEST(PlayerThreads, ScriptMoviesWithTextAndDrawingPlayOnThreadsOfTheirOwnAtOnce) {
    // Two players of the text movie, so that two glyph scans of a frame meet, and one of the drawing movie.
    std::vector<MovieRun> runs(3);
    for (int32_t i : {0, 2}) {
        runs[i].name = "host_input";  // a drawn square and an input text field
        runs[i].first_line = "host input ready";
    }
    runs[1].name = "graphics";  // fills, a bitmap, a glow, an enterFrame listener
    runs[1].first_line = "drawn";
    for (MovieRun &run : runs) {
        run.swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/" + run.name + ".swf");
        if (run.swf.empty()) GTEST_SKIP() << "the script movies were not built (haxe missing)";
    }
    swf_blocks::Bytes font = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is needed";

    LumoInit(nullptr);
    g_reports.clear();
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetPixa(&thread_table::table);
    // Text fields ask for the default format's font, which is shared by every player, and so is the host's
    // buffer for the glyph scan of each frame.
    LumoFontInstallTruetypeUTF8(font.data(), 0, "Times New Roman", -1, 0);
    std::vector<uint8_t> scan_buffer(2000 * 24);
    LumoSetFontCachingCalculationBuffer(2000, scan_buffer.data(), (int32_t)scan_buffer.size());

    const int32_t rounds = 4, frames = 20;
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (MovieRun &run : runs) threads.emplace_back(play, &run, &go, rounds, frames);
    go.store(true, std::memory_order_release);
    for (std::thread &thread : threads) thread.join();
    LumoSetFontCachingCalculationBuffer(2000, nullptr, 0);
    LumoShutdown();

    EXPECT_EQ(g_reports, std::vector<std::string>{});
    for (const MovieRun &run : runs) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(run.started, rounds);
        // Every round prints the movie's first line and draws frames with triangles.
        size_t seen = 0;
        for (size_t at = run.trace.find(run.first_line); at != std::string::npos;
             at = run.trace.find(run.first_line, at + 1))
            seen++;
        EXPECT_EQ(seen, (size_t)rounds) << run.trace;
        EXPECT_GE(run.drawing.frames, rounds * frames);
        EXPECT_GT(run.drawing.triangles, 0);
    }
    for (int32_t i : {0, 2}) {
        EXPECT_EQ(runs[i].focused, rounds);  // the input field took the focus
        EXPECT_GT(runs[i].drawing.textures_made, 0);  // the glyph cache of its text
    }
}
