// Counts, sizes and times from the host: every export that takes one is called with the extreme values a
// host can pass (INT_MIN, -1, 0, INT_MAX; NaN, the infinities and the largest float), and the player it
// concerns is ticked and drawn after each, under the sanitizers in their build: nothing overflows, asks
// for memory without bound or reads out of range, and what cannot be met is refused with a report.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <chrono>
#include <functional>
#include <thread>

#include "abc_writer.h"
#include "draw_support.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_play.h"

using namespace abc;

namespace {

const int32_t kInts[] = {INT_MIN, -1, 0, 1, INT_MAX};
const double kReals[] = {NAN, INFINITY, -INFINITY, -1.0, 0.0, FLT_MAX, DBL_MAX};

// The script block of a document class (over MovieClip) that does nothing.
swfw::Bytes script_block() {
    Block b;
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 2, 1, 0, 1);
    b.script_class(main);
    return b.bytes();
}

// A movie of that class: a player with a virtual machine.
swfw::Bytes script_movie() {
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(swfw::do_abc(script_block())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame()).add(swfw::show_frame());
    return m.bytes();
}

struct HostArguments : DrawFixture {
    Lumo *p = nullptr;
    void SetUp() override {
        DrawFixture::SetUp();
        p = create(script_movie());
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), LUMO_OK);
    }
    // The player goes on working (or, after a setting it could not meet, answers as an invalid one).
    void exercise() {
        LumoPlayerTickRS(p);
        LumoPlayerDraw(p);
        if (LumoPlayerDrawTilesStart(p)) {
            LumoPlayerDrawTile(p, 0, 0, 64, 64, 0);
            LumoPlayerDrawTilesEnd(p);
        }
    }
};

}  // namespace

TEST_F(HostArguments, PlayerExportsTakeEveryExtremeCountAndSize) {
    struct Export {
        const char *name;
        std::function<void(Lumo *, int32_t)> call;
    };
    const Export exports[] = {
        {"LumoPlayerSetDisplaySize", [](Lumo *q, int32_t v) { LumoPlayerSetDisplaySize(q, v, v); }},
        {"LumoPlayerSetStageSize", [](Lumo *q, int32_t v) { LumoPlayerSetStageSize(q, v, v); }},
        {"LumoPlayerSetAntialiasing", [](Lumo *q, int32_t v) { LumoPlayerSetAntialiasing(q, v); }},
        {"LumoPlayerSetBitmapFontCaching", [](Lumo *q, int32_t v) { LumoPlayerSetBitmapFontCaching(q, v, v, 16.0, 16.0); }},
        {"LumoPlayerGarbageCollect", [](Lumo *q, int32_t v) { LumoPlayerGarbageCollect(q, v); }},
        {"LumoPlayerPause", [](Lumo *q, int32_t v) { LumoPlayerPause(q, v); LumoPlayerPlay(q); }},
        {"LumoPlayerGotoFrameRS", [](Lumo *q, int32_t v) { LumoPlayerGotoFrameRS(q, v, 0); }},
        {"LumoPlayerSetStageRotation", [](Lumo *q, int32_t v) { LumoPlayerSetStageRotation(q, v); }},
        {"LumoPlayerSetAudioDevice", [](Lumo *q, int32_t v) { LumoPlayerSetAudioDevice(q, v); }},
        {"LumoPlayerEnableMouseProcessing", [](Lumo *q, int32_t v) { LumoPlayerEnableMouseProcessing(q, v); }},
        {"LumoPlayerDebugDumpDisplayList", [](Lumo *q, int32_t v) { LumoPlayerDebugDumpDisplayList(q, nullptr, v); }},
        {"LumoPlayerCopyUTF8", [](Lumo *q, int32_t v) { LumoPlayerCopyUTF8(q, nullptr, v); }},
        {"LumoPlayerCopyUTF16", [](Lumo *q, int32_t v) { LumoPlayerCopyUTF16(q, nullptr, v); }},
        {"LumoPlayerGetFocusableObjects",
         [](Lumo *q, int32_t v) {
             void *focus = nullptr;
             int32_t count = 0;
             LumoPlayerGetFocusableObjects(q, &focus, nullptr, v, &count);
         }},
        {"LumoSetValueRefLimit", [](Lumo *q, int32_t v) { LumoSetValueRefLimit(q, v); }},
        {"LumoValueRefCreateArray",
         [](Lumo *q, int32_t v) {
             LumoValueRef ref = LumoValueRefCreateArray(q, v);
             if (ref != nullptr) LumoValueRefFree(q, ref);
         }},
        {"LumoPlayerDrawTile",
         [](Lumo *q, int32_t v) {
             if (!LumoPlayerDrawTilesStart(q)) return;
             LumoPlayerDrawTile(q, v, v, v, v, v);
             LumoPlayerDrawTile(q, 0, 0, v, v, v);
             LumoPlayerDrawTilesEnd(q);
         }},
    };
    for (const Export &e : exports) {
        for (int32_t v : kInts) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(v));
            e.call(p, v);
            exercise();
        }
        // Back to ordinary settings for the next export.
        LumoPlayerSetDisplaySize(p, 100, 100);
        LumoPlayerSetStageSize(p, 100, 100);
        LumoSetValueRefLimit(p, 100);
    }
    EXPECT_NE(LumoPlayerGetValid(p), 0);
}

namespace {

// A rate is taken when it is a positive finite float, else the old one stays; a fixed time is taken when
// it is finite, else refused with a report.
void expect_rate(Lumo *q, double v, const WarningLog &) {
    float f = (float)v;
    float expected = f > 0.0f && std::isfinite(f) ? f : 24.0f;
    EXPECT_EQ(LumoPlayerProperties(q)->frame_rate, expected);
    EXPECT_TRUE(std::isfinite(q->frame_period) && q->frame_period >= 0.0);
}

void expect_time(Lumo *q, double v, const WarningLog &log) {
    if (std::isfinite(v)) {
        EXPECT_EQ(q->debug_time, v);
        EXPECT_EQ(log.count(LUMO_ERROR_ARGUMENT), 0u);
    } else {
        EXPECT_EQ(q->debug_time, 0.0) << "refused";
        EXPECT_EQ(log.count(LUMO_ERROR_ARGUMENT), 1u);
    }
    for (int i = 0; i < 3; i++) EXPECT_FALSE(std::isnan(q->properties.time_accumulators[i]));
}

}  // namespace

TEST_F(HostArguments, PlayerExportsTakeEveryExtremeNumber) {
    struct Export {
        const char *name;
        std::function<void(Lumo *, double)> call;
        void (*expect)(Lumo *, double, const WarningLog &);
    };
    const Export exports[] = {
        {"LumoPlayerSetFrameRate",
         [](Lumo *q, double v) {
             LumoPlayerSetFrameRate(q, 24.0f);
             LumoPlayerSetFrameRate(q, (float)v);
         },
         expect_rate},
        {"LumoPlayerDebugSetTime",
         [](Lumo *q, double v) {
             LumoPlayerDebugSetTime(q, 0.0);
             LumoPlayerDebugSetTime(q, v);
         },
         expect_time},
        {"LumoPlayerSetPixelShape", [](Lumo *q, double v) { LumoPlayerSetPixelShape(q, (float)v, (float)v); }, nullptr},
        {"LumoPlayerSetAudioVolume", [](Lumo *q, double v) { LumoPlayerSetAudioVolume(q, (float)v); }, nullptr},
        {"LumoPlayerSetRootTransform",
         [](Lumo *q, double v) { LumoPlayerSetRootTransform(q, (float)v, 0, 0, (float)v, (float)v, (float)v); }, nullptr},
        {"LumoPlayerSetBitmapFontCaching", [](Lumo *q, double v) { LumoPlayerSetBitmapFontCaching(q, 512, 512, v, v); }, nullptr},
    };
    for (const Export &e : exports) {
        for (double v : kReals) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(v));
            log->clear();
            e.call(p, v);
            if (e.expect) e.expect(p, v, *log);
            exercise();
            LumoPlayerReadyToTick(p);
        }
        LumoPlayerSetFrameRate(p, 24.0f);
        LumoPlayerDebugSetTime(p, 0.0);
        LumoPlayerSetPixelShape(p, 1.0f, 1.0f);
        LumoPlayerSetRootTransform(p, 1, 0, 0, 1, 0, 0);
        LumoPlayerSetBitmapFontCaching(p, 512, 512, 16.0, 16.0);
    }
    EXPECT_NE(LumoPlayerGetValid(p), 0);

    // An infinite rate leaves the period of 24 frames a second: a clock that stands still has no frame due.
    LumoPlayerDebugSetTime(p, 10.0);
    LumoPlayerReadyToTick(p);
    p->properties.time_accumulators[LUMO_CLOCK_PENDING] = 0.0;
    LumoPlayerSetFrameRate(p, INFINITY);
    LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
    EXPECT_EQ(LumoPlayerReadyToTick(p), 0);
    // A refused time leaves the clock as it was: a later fixed time moves it on and a frame is due again.
    LumoPlayerDebugSetTime(p, NAN);
    LumoPlayerDebugSetTime(p, 11.0);
    EXPECT_EQ(LumoPlayerReadyToTick(p), 1);
    LumoPlayerDebugSetTime(p, 0.0);
}

// Frame rates at their extremes, each from a rate of 24: a positive finite rate whose period is finite is
// taken, anything else leaves 24. On a clock that stands still no frame is due whatever the rate; a
// second later one is due when the period is a second or less.
TEST_F(HostArguments, FrameRatesAtTheirExtremes) {
    struct Case {
        const char *name;
        float rate;
        bool taken;
    };
    const Case cases[] = {
        {"NaN", NAN, false},
        {"infinity", INFINITY, false},
        {"minus infinity", -INFINITY, false},
        {"0", 0.0f, false},
        {"minus 0", -0.0f, false},
        {"negative", -24.0f, false},
        {"tiny, a period past the float range", FLT_TRUE_MIN, false},
        {"tiny, a period of 10^30 s", 1e-30f, true},
        {"the largest float", FLT_MAX, true},
        {"a thousand", 1000.0f, true},
    };
    double t = 100.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        LumoPlayerSetFrameRate(p, 24.0f);
        LumoPlayerSetFrameRate(p, c.rate);
        float rate = c.taken ? c.rate : 24.0f;
        EXPECT_EQ(LumoPlayerProperties(p)->frame_rate, rate);
        EXPECT_EQ(p->frame_period, (double)(1.0f / rate));
        EXPECT_GT(p->frame_period, 0.0);
        LumoPlayerDebugSetTime(p, t);
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        LumoPlayerReadyToTick(p);
        p->properties.time_accumulators[LUMO_CLOCK_PENDING] = 0.0;
        EXPECT_EQ(LumoPlayerReadyToTick(p), 0) << "the clock stands still";
        t += 1.0;
        LumoPlayerDebugSetTime(p, t);
        EXPECT_EQ(LumoPlayerReadyToTick(p), p->frame_period <= 1.0 ? 1 : 0) << "a second later";
        EXPECT_EQ(log->size(), 0u);
        exercise();
    }
    LumoPlayerSetFrameRate(p, 24.0f);
    LumoPlayerDebugSetTime(p, 0.0);
    EXPECT_NE(LumoPlayerGetValid(p), 0);
}

// Fixed times at their extremes: a finite one is taken, one that is no finite number is refused with one
// report and the clock stays where it was, so that the next fixed time moves it on as usual.
TEST_F(HostArguments, FixedTimesAtTheirExtremes) {
    struct Case {
        const char *name;
        double seconds;
        bool taken;
    };
    const Case cases[] = {
        {"NaN", NAN, false},
        {"infinity", INFINITY, false},
        {"minus infinity", -INFINITY, false},
        {"the smallest double", DBL_TRUE_MIN, true},
        {"negative", -5.0, true},
        {"the largest double", DBL_MAX, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LumoPlayerDebugSetTime(p, 10.0);
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        LumoPlayerReadyToTick(p);
        p->properties.time_accumulators[LUMO_CLOCK_PENDING] = 0.0;
        log->clear();
        LumoPlayerDebugSetTime(p, c.seconds);
        EXPECT_EQ(p->debug_time, c.taken ? c.seconds : 10.0);
        EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), c.taken ? 0u : 1u);
        exercise();
        LumoPlayerReadyToTick(p);
        for (double accumulator : p->properties.time_accumulators) EXPECT_FALSE(std::isnan(accumulator));
        if (!c.taken) {
            LumoPlayerDebugSetTime(p, 11.0);
            LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
            EXPECT_EQ(LumoPlayerReadyToTick(p), 1) << "a second after the clock stood";
        }
    }
    LumoPlayerDebugSetTime(p, 0.0);
    EXPECT_NE(LumoPlayerGetValid(p), 0);
}

// After a refused time, 0 still returns the player to the real clock: frames fall due again as it runs.
TEST_F(HostArguments, TheRealClockComesBackAfterARefusedTime) {
    LumoPlayerDebugSetTime(p, 10.0);
    LumoPlayerReadyToTick(p);
    LumoPlayerDebugSetTime(p, NAN);
    LumoPlayerReadyToTick(p);  // the clock read while the refused time would hold
    exercise();
    LumoPlayerDebugSetTime(p, 0.0);
    EXPECT_EQ(p->debug_time, 0.0);
    LumoPlayerSetFrameRate(p, 1000.0f);
    // A frame falls due within a few periods of the real clock; the loop gives up long after.
    int32_t ready = 0;
    for (int i = 0; i < 5000 && !ready; i++) {
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(p);
        ready = LumoPlayerReadyToTick(p);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ready, 1);
    for (double accumulator : p->properties.time_accumulators) EXPECT_TRUE(std::isfinite(accumulator));
    LumoPlayerSetFrameRate(p, 24.0f);
}

// The process-wide settings: each extreme is either taken within the bound or refused with a report.
TEST_F(HostArguments, ProcessWideSettingsAreBoundedOrRefused) {
    for (int32_t v : kInts) {
        for (int32_t w : kInts) {
            SCOPED_TRACE(std::to_string(v) + " " + std::to_string(w));
            log->clear();
            LumoSetTextCursorFlash(v, w);
            EXPECT_GT(lumo_text_cursor_period, 0);
            EXPECT_LE(lumo_text_cursor_period, (int32_t)LUMO_TEXT_CURSOR_TIME_MAX);
            EXPECT_GE(lumo_text_cursor_visible_time, 0);
            EXPECT_LE(lumo_text_cursor_visible_time, lumo_text_cursor_period);
            if (v <= 0 || w < 0) {
                EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), 1u) << "refused";
            }
            exercise();
        }
        LumoSetTextCursorPixelWidth(v);
        LumoSetDoubleClickTime(v);
        LumoSetFontCachingCalculationBuffer(v, nullptr, v);
        LumoConfigureVersionedBehavior(128 + (v & 7), v);
        LumoSetAudioLatency((uint32_t)v);
        LumoSetAudioMaxBufferTime(v);
        exercise();
    }
    LumoSetTextCursorFlash(800, 400);
    LumoSetTextCursorPixelWidth(2);
    LumoSetDoubleClickTime(500);
    LumoSetFontCachingCalculationBuffer(2000, nullptr, 0);
    for (int i = 0; i < 8; i++) LumoConfigureVersionedBehavior(128 + i, 0x7FFFFFFF);

    // The font tables: the table a count asks for is made only within the bound. The players' font
    // index refuses changes while players exist; these run without one.
    destroy(p);
    p = nullptr;
    for (int32_t v : kInts) {
        SCOPED_TRACE(v);
        log->clear();
        int32_t before = lumo_installed_font_max;
        LumoSetInstalledFontMaxCount(v);
        LumoSetIndirectFontMaxCount(v);
        if (v > LUMO_FONT_TABLE_COUNT_MAX) {
            EXPECT_EQ(lumo_installed_font_max, before);
            EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), 2u);
        } else {
            EXPECT_EQ(lumo_installed_font_max, v < 0 ? 0 : v);
        }
    }
    LumoSetInstalledFontMaxCount(LUMO_FONT_TABLE_COUNT_MAX);
    EXPECT_EQ(lumo_installed_font_max, (int32_t)LUMO_FONT_TABLE_COUNT_MAX);
    LumoSetInstalledFontMaxCount(LUMO_INSTALLED_FONTS_DEFAULT);
    LumoSetIndirectFontMaxCount(LUMO_INDIRECT_FONTS_DEFAULT);
}

// A movie whose data ends inside its script block is refused as cut short, wherever the cut falls, and
// not for what the zeros after the cut happen to make of the block.
TEST_F(HostArguments, AMovieCutInsideItsScriptBlockIsRefusedAsCutShort) {
    swfw::Bytes abc = script_block();
    swfw::Bytes whole = script_movie();
    auto at = std::search(whole.begin(), whole.end(), abc.begin(), abc.end());
    ASSERT_NE(at, whole.end());
    size_t start = (size_t)(at - whole.begin());
    for (size_t keep : {(size_t)4, abc.size() / 4, abc.size() / 2, abc.size() - 8, abc.size() - 1}) {
        SCOPED_TRACE(keep);
        log->clear();
        EXPECT_EQ(create(swfw::cut(whole, start + keep)), nullptr);
        EXPECT_EQ(errors(), std::vector<std::string>{"406 Lumo Error: Verification error: ABC block is truncated (the "
                                                     "movie ends inside it)"});
    }
}

// A stage of no area is refused with its report and the stage keeps its size; any positive size is taken.
TEST_F(HostArguments, ZeroAndNegativeStageSizesAreRefused) {
    LumoPlayerSetStageSize(p, 300, 200);
    const int32_t sizes[][2] = {{0, 200}, {300, 0}, {0, 0}, {-1, 200}, {300, -1}, {INT_MIN, INT_MIN}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        log->clear();
        LumoPlayerSetStageSize(p, size[0], size[1]);
        EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), 1u);
        EXPECT_EQ(LumoPlayerProperties(p)->stage_width, 300);
        EXPECT_EQ(LumoPlayerProperties(p)->stage_height, 200);
        exercise();
    }
    log->clear();
    LumoPlayerSetStageSize(p, 1, INT_MAX);
    EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), 0u);
    EXPECT_EQ(LumoPlayerProperties(p)->stage_width, 1);
    EXPECT_EQ(LumoPlayerProperties(p)->stage_height, INT_MAX);
}
