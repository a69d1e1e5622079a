// Helpers of the tests that draw whole movies through the software rasteriser: a fixture whose players
// draw into one, and the start of a movie (first frame and any ticks after it) at a display size.
#ifndef LUMO_TEST_SOFTWARE_SUPPORT_H
#define LUMO_TEST_SOFTWARE_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>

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
    static void tick(Lumo *p, double *now) {
        *now += p->frame_period;
        LumoPlayerDebugSetTime(p, *now);
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        LumoPlayerTickRS(p);
    }
};

#endif
