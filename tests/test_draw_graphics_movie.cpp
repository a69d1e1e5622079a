// Script movies that draw with Graphics (tests/movies/graphics and star), through the library and the
// software rasteriser: the graphics movie's second frame against a reference picture looked at by a
// person, and the open fill that the second frame closes drawn with its new shape (its cached mesh made
// again); stars drawn as one self-crossing loop each, filled over their outline and nowhere else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend_software.h"
#include "lumo_player.h"
#include "software_support.h"

namespace {

const int W = 400, H = 300;

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

struct GraphicsMovie : SoftwareFixture {
    // The compiled movie of that name, started and drawn once at the test's size (null when missing).
    Lumo *play(const std::string &name) {
        std::vector<uint8_t> movie = read_file(std::string(LUMO_MOVIE_DIR) + "/" + name + ".swf");
        EXPECT_FALSE(movie.empty()) << "the " << name << " movie was not built";
        Lumo *p = movie.empty() ? nullptr : create(movie);
        if (p == nullptr) return nullptr;
        start(p, 0, W, H);
        sw->set_player(p);
        LumoPlayerDraw(p);
        return p;
    }
    // The colour at a pixel of the last frame drawn, as 0xRRGGBB (alpha left out).
    uint32_t color_at(int x, int y) {
        std::vector<uint8_t> p = sw->straight_pixels();
        size_t i = ((size_t)y * (size_t)sw->width() + (size_t)x) * 4;
        return ((uint32_t)p[i] << 16) | ((uint32_t)p[i + 1] << 8) | p[i + 2];
    }
};

TEST_F(GraphicsMovie, DrawsItsPictureAndRedrawsTheClosedFill) {
    Lumo *p = play("graphics");
    ASSERT_NE(p, nullptr);
    // A point of the square that the triangle of the first frame leaves out.
    EXPECT_EQ(color_at(300, 250), 0xFFFFFFu) << "the open fill is a triangle on the first frame";
    EXPECT_EQ(color_at(360, 190), 0x886600u);
    double now = 1.0;
    tick(p, &now);
    LumoPlayerDraw(p);
    EXPECT_EQ(color_at(300, 250), 0x886600u) << "one more lineTo makes it a square";
    expect_reference("graphics");
    EXPECT_EQ(log->size(), 0u) << "nothing reported";
}

// The star movie: two stars drawn by script as one self-crossing loop each (opaque and half
// transparent), filled over their whole outline and nowhere else.
TEST_F(GraphicsMovie, StarsDrawnAsOneLoopFillTheirOutlineWhole) {
    ASSERT_NE(play("star"), nullptr);
    std::string first;
    EXPECT_EQ(off_region(*sw, star_outline(110, 150, 100), 0xFFCC6622u, 0xFFFFFFFFu, 1.0, &first), 0) << first;
    EXPECT_EQ(off_region(*sw, star_outline(300, 150, 90), 0, 0xFFFFFFFFu, 1.0, &first), 0) << first;
    EXPECT_EQ(log->size(), 0u) << "nothing reported";
}

}  // namespace
