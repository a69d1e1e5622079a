// Helpers of the rendering tests: a display fixture whose player draws into the recording back end, a
// drawing state set up as a tile would leave it (for calling the renderer's routines directly), and short
// forms of the recorded calls.
#ifndef LUMO_TEST_DRAW_SUPPORT_H
#define LUMO_TEST_DRAW_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "display_dump.h"
#include "lumo_host.h"
#include "swf_draw.h"

struct DrawFixture : DisplayFixture {
    std::unique_ptr<RecordingBackend> rec;

    void SetUp() override {
        DisplayFixture::SetUp();
        rec.reset(new RecordingBackend());
        LumoSetPixa(RecordingBackend::table());
        rec->clear();
    }
    void TearDown() override {
        DisplayFixture::TearDown();  // destroys the players (their frees reach the recorder)
        rec.reset();
    }

    // A player of the given display size whose drawing state is that of a tile over the whole display,
    // with eight mask bits and off-screen drawing allowed: the renderer's routines can be called directly.
    Lumo *tile_player(int32_t width = 100, int32_t height = 100) {
        Lumo *p = player();
        p->display_width = width;
        p->display_height = height;
        memset(&p->pixa_info, 0, sizeof p->pixa_info);
        p->pixa_info.mask_bits = 8;
        p->pixa_info.offscreen_allowed = 1;
        lumo_reset_render_targets(p);
        lumo_reset_mask_slots(p);
        const float tile[4] = {0.0f, 0.0f, (float)width, (float)height};
        memcpy(p->draw.tile_rect, tile, sizeof tile);
        memcpy(p->draw.clip_rect, tile, sizeof tile);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        lumo_set_draw_matrix(p, identity);
        return p;
    }

    std::vector<int64_t> ints_of(int slot) const { return rec->last(slot).ints; }
};

inline std::vector<float> floats4(const float *v) { return std::vector<float>(v, v + 4); }
inline std::vector<int32_t> ints4(const int32_t *v) { return std::vector<int32_t>(v, v + 4); }

#endif
