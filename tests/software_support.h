// Helpers of the tests that draw whole movies through the software rasteriser: a fixture whose players
// draw into one, and the start of a movie (first frame and any ticks after it) at a display size.
#ifndef LUMO_TEST_SOFTWARE_SUPPORT_H
#define LUMO_TEST_SOFTWARE_SUPPORT_H

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend_software.h"
#include "lumo_player.h"
#include "player_support.h"

struct SoftwareFixture : PlayerFixture {
    std::unique_ptr<SoftwareBackend> sw;
    void SetUp() override {
        PlayerFixture::SetUp();
        sw.reset(new SoftwareBackend());
        LumoSetPixa(SoftwareBackend::table());
    }
    void TearDown() override {
        PlayerFixture::TearDown();  // destroys the players (their frees reach the back end)
        sw.reset();
    }
    // Runs the start-up frame and `ticks` more, then sets the display size the frames are drawn at.
    static void start(Lumo *p, int ticks, int32_t width, int32_t height) {
        double now = 1.0;
        LumoPlayerDebugSetTime(p, now);
        LumoPlayerInitializeAndTickRS(p);
        for (int i = 0; i < ticks; i++) tick(p, &now);
        LumoPlayerSetDisplaySize(p, width, height);
    }
    // Compares the drawn frame with tests/references/<name>.png (or writes it anew when LUMO_WRITE_REFERENCES
    // is 1): at most a share of the pixels may differ in a channel by more than the tolerance. A frame that
    // fails is saved beside the test's temporary files for a look.
    void expect_reference(const std::string &name, int tolerance = 4, double share = 0.002) {
        std::string path = std::string(LUMO_SOURCE_DIR) + "/tests/references/" + name + ".png";
        const char *write = std::getenv("LUMO_WRITE_REFERENCES");
        if (write != nullptr && write[0] == '1') {
            ASSERT_TRUE(sw->write_png(path));
            return;
        }
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << "no reference " << path;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> want(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ((int)image.width, sw->width());
        ASSERT_EQ((int)image.height, sw->height());
        std::vector<uint8_t> got = sw->straight_pixels();
        long over = 0;
        int largest = 0;
        for (size_t i = 0; i < got.size(); i += 4) {
            int worst = 0;
            for (int c = 0; c < 4; c++) worst = std::max(worst, std::abs((int)got[i + c] - (int)want[i + c]));
            largest = std::max(largest, worst);
            if (worst > tolerance) over++;
        }
        long allowed = (long)(share * sw->width() * sw->height());
        EXPECT_LE(over, allowed) << name << ": " << over << " pixels differ, up to " << largest;
        if (over > allowed) sw->write_png(testing::TempDir() + name + "-drawn.png");
    }
    // Draws the player's frame in n x n tiles onto a frame cleared to nothing.
    void draw_in_tiles(Lumo *p, int n) {
        const int32_t w = sw->width(), h = sw->height();
        sw->resize(w, h);
        LumoPlayerDrawTilesStart(p);
        for (int ty = 0; ty < n; ty++)
            for (int tx = 0; tx < n; tx++)
                LumoPlayerDrawTile(p, w * tx / n, h * ty / n, w * (tx + 1) / n, h * (ty + 1) / n, 0);
        LumoPlayerDrawTilesEnd(p);
    }
    // Draws the player's frame whole and then in 2 x 2 and 3 x 3 tiles (each tiling onto a frame cleared to
    // nothing, so that a tile that leaves pixels undrawn shows): every tiling must give the whole frame's
    // pixels exactly. The whole frame is drawn again last, for the caller to look at. An empty string, or
    // the tiling, the number of pixels that differ and the first of them.
    std::string tiles_against_whole(Lumo *p, std::vector<int> tilings = {2, 3}) {
        LumoPlayerDraw(p);
        const int32_t w = sw->width(), h = sw->height();
        std::vector<uint8_t> whole(sw->pixels(), sw->pixels() + (size_t)w * h * 4);
        std::string failures;
        for (int n : tilings) {
            draw_in_tiles(p, n);
            long differ = 0;
            std::string first;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    size_t i = ((size_t)y * w + x) * 4;
                    if (memcmp(&whole[i], sw->pixels() + i, 4) == 0) continue;
                    if (differ++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                                std::to_string(sw->pixel(x, y)) + " for " +
                                std::to_string(whole[i] | whole[i + 1] << 8 | whole[i + 2] << 16 |
                                               (uint32_t)whole[i + 3] << 24);
                }
            if (differ != 0)
                failures += std::to_string(n) + "x" + std::to_string(n) + " tiles: " + std::to_string(differ) +
                            " pixels differ, first " + first + "; ";
        }
        LumoPlayerDraw(p);
        return failures;
    }
    static void tick(Lumo *p, double *now) {
        *now += p->frame_period;
        LumoPlayerDebugSetTime(p, *now);
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        LumoPlayerTickRS(p);
    }
};

// The corners of a regular five-pointed star's outline in pixels (a point first, then round in the
// direction of increasing angle, y down), and the same star as one loop through its points, every
// second point of the pentagon: the loop crosses itself where the outline has its inner corners.
inline std::vector<std::pair<double, double>> star_outline(double cx, double cy, double r) {
    std::vector<std::pair<double, double>> corners;
    double inner = r * std::cos(0.4 * M_PI) / std::cos(0.2 * M_PI);
    for (int i = 0; i < 10; i++) {
        double a = -M_PI / 2 + M_PI * i / 5, d = i % 2 ? inner : r;
        corners.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return corners;
}
inline std::vector<std::pair<double, double>> star_loop(double cx, double cy, double r) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 5; i++) {
        double a = -M_PI / 2 + 4 * M_PI * i / 5;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

// The pixels round a simple polygon (pixels) whose centre lies farther than `margin` from its edges
// that do not show what they should: `inside` inside it (0: the colour of the first such pixel, for a
// translucent fill), `outside` around it. The first is named in *first.
inline int off_region(const SoftwareBackend &sw, const std::vector<std::pair<double, double>> &outline, uint32_t inside,
                      uint32_t outside, double margin, std::string *first) {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const auto &p : outline) {
        x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
        y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    }
    int off = 0;
    for (int y = std::max(0, (int)y0 - 3); y <= std::min(sw.height() - 1, (int)y1 + 3); y++)
        for (int x = std::max(0, (int)x0 - 3); x <= std::min(sw.width() - 1, (int)x1 + 3); x++) {
            double px = x + 0.5, py = y + 0.5, nearest = 1e30;
            bool in = false;
            for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
                double ax = outline[j].first, ay = outline[j].second, bx = outline[i].first, by = outline[i].second;
                if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) in = !in;
                double dx = bx - ax, dy = by - ay, t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
                t = std::max(0.0, std::min(1.0, t));
                nearest = std::min(nearest, std::hypot(ax + t * dx - px, ay + t * dy - py));
            }
            if (nearest <= margin) continue;
            uint32_t got = sw.pixel(x, y);
            if (in && inside == 0) inside = got;
            if (got != (in ? inside : outside) && off++ == 0)
                *first = std::to_string(x) + "," + std::to_string(y) + (in ? " inside" : " outside");
        }
    return off;
}

#endif
