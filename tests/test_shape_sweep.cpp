// The corpus sweep: every shape, morph shape (at ratios 0, 0.5, 1) and glyph of the conformance corpus's
// movies and of the demo movie is flattened, triangulated, fringed and stroked; every index must name a
// vertex of its mesh, and (under ASan) nothing may read or write out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "report_capture.h"
#include "shape_sweep.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Sweep : ::testing::TestWithParam<const char *> {
    void SetUp() override { LumoInit(nullptr); }
    void TearDown() override { LumoShutdown(); }

    // Sweeps one movie; false when it does not load.
    bool sweep(const fs::path &movie, ShapeSweepStats *stats) {
        std::vector<uint8_t> bytes = read_file(movie);
        // The player refuses movies newer than version 10; their shapes are read the same way, so the
        // sweep takes them as version 10.
        if (bytes.size() > 8 && bytes[3] > 10) bytes[3] = 10;
        WarningLog log;  // creation's reports are not the sweep's business
        Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (player == nullptr) {
            if (getenv("LUMO_SWEEP_VERBOSE") && !log.reports.empty())
                printf("%s: %s\n", movie.c_str(), log.reports.back().text.c_str());
            return false;
        }
        size_t bad = stats->bad_indices;
        sweep_player(player, stats);
        EXPECT_EQ(stats->bad_indices, bad) << movie;
        EXPECT_EQ(player->scratch_top, player->scratch_size) << movie;
        LumoPlayerDestroy(player);
        return true;
    }
};

TEST_P(Sweep, EveryShapeTessellatesAndStrokesInRange) {
    std::vector<fs::path> movies;
    std::string suite = GetParam();
    if (suite == "demo") {
        if (fs::exists(LUMO_DEMO_MOVIE)) movies.push_back(LUMO_DEMO_MOVIE);
    } else {
        fs::path root = fs::path(LUMO_CONFORMANCE_DIR) / suite;
        if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
        for (const auto &entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
        std::sort(movies.begin(), movies.end());
    }
    if (movies.empty()) GTEST_SKIP() << "no movies for " << suite;
    ShapeSweepStats stats;
    size_t loaded = 0;
    for (const fs::path &movie : movies) loaded += sweep(movie, &stats);
    EXPECT_EQ(stats.bad_indices, 0u);
    RecordProperty("movies", (int)loaded);
    printf("%s: %zu movies, %zu shapes, %zu outlines, %zu fills, %zu triangles, %zu stroke triangles\n",
           suite.c_str(), loaded, stats.shapes, stats.outlines, stats.fills, stats.triangles, stats.stroke_triangles);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Sweep, ::testing::Values("avm2", "avmplus", "shumway", "timeline", "demo"));

}  // namespace
