// Helpers of the tests that draw whole movies through the software rasteriser: a fixture whose players
// draw into one, and the start of a movie (first frame and any ticks after it) at a display size.
#ifndef LUMO_TEST_SOFTWARE_SUPPORT_H
#define LUMO_TEST_SOFTWARE_SUPPORT_H

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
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
    static void tick(Lumo *p, double *now) {
        *now += p->frame_period;
        LumoPlayerDebugSetTime(p, *now);
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        LumoPlayerTickRS(p);
    }
};

#endif
