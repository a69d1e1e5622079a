// Error frames, the entry guard, the callback depth, host-call brackets, the guarded and thin exports and
// the library slot table.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lumo_frame.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "report_capture.h"

namespace {

// Each report ends with the name of the export concerned, so the tests append that name to one of
// these prefixes and compare the whole text, not only the code.
const std::string k_reentry = "Lumo Error: Attempted to re-enter Lumo from callback or second thread in ";
const std::string k_release = "Lumo Error: Internal reentrancy-checking error in ";
const std::string k_invalid = "Lumo Error: Invalid Lumo passed to ";

// Gives each test a fresh player and a log of its own. The log is a member, so it is constructed
// before SetUp makes the player and destroyed only after TearDown has destroyed the player.
// FrameTest and FrameDeathTest are aliases of this fixture.
struct GuardTest : ::testing::Test {
    WarningLog log;
    Lumo *player = nullptr;
    void SetUp() override {
        player = make_test_player();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { destroy_test_player(player); }
};

// Runs fn on another thread and waits for it.
void on_other_thread(const std::function<void()> &fn) {
    // The join comes before the return, so a lambda may capture the caller's locals by reference
    // and the caller may read what it wrote without further synchronisation.
    std::thread thread(fn);
    thread.join();
}

}  // namespace

// ---- error frames ----

using FrameTest = GuardTest;

// Follows one raise in each of two nested frames: the depth goes 1, 2, stays 2 in the inner
// failure branch, drops to 1 at the inner close, and reaches 0 after the outer raise and its
// close.
TEST_F(FrameTest, ARaiseLandsInTheInnermostFrameAndStoresItsCode) {
    // The flags are volatile because a raise jumps out of the body. After a longjmp, a plain local
    // changed since the matching setjmp has an indeterminate value, and these are read after the
    // jump.
    volatile int outer_body = 0, outer_failure = 0, inner_body_end = 0, inner_failure = 0;
    LUMO_FRAME_TRY(player) {
        outer_body = 1;
        EXPECT_EQ(player->frame_depth, 1);
        LUMO_FRAME_TRY(player) {
            EXPECT_EQ(player->frame_depth, 2);
            lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
            inner_body_end = 1;
        } else {
            inner_failure = 1;
            EXPECT_EQ(player->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
            // A raise does not pop its frame: the failure branch still runs at depth 2, and the
            // close below pops it. The close therefore stands after the if/else, where both paths
            // reach it.
            EXPECT_EQ(player->frame_depth, 2);
        }
        lumo_frame_close(player);
        EXPECT_EQ(player->frame_depth, 1);
        // The outer frame is still usable after the inner one unwound.
        lumo_raise(player, LUMO_ERROR_LOAD);
    } else {
        outer_failure = 1;
        EXPECT_EQ(player->pending_error, LUMO_ERROR_LOAD);
    }
    lumo_frame_close(player);
    EXPECT_EQ(outer_body, 1);
    // Zero shows that lumo_raise did not return to the statement after it.
    EXPECT_EQ(inner_body_end, 0);
    EXPECT_EQ(inner_failure, 1);
    EXPECT_EQ(outer_failure, 1);
    EXPECT_EQ(player->frame_depth, 0);
    // Both marks wait for the next host call: lumo_as3_host_call_begin clears the first and
    // lumo_as3_host_call_end the second.
    EXPECT_EQ(player->recover_stacks, 1u);
    EXPECT_EQ(player->recover_temp_roots, 1u);
    // A raise caught by a frame is silent; the failure branch has to act on pending_error itself.
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(FrameTest, ABodyWithoutFailureClosesCleanly) {
    volatile int ran = 0;
    // The macro behaves like the head of an if, so a single statement without braces and a
    // matching else must also compile and bind correctly.
    LUMO_FRAME_TRY(player) ran = 1;
    else ran = -1;
    lumo_frame_close(player);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(player->pending_error, 0);
}

// Two frames is the limit. The third open is refused with report 499 and runs its else branch; the
// raise from there lands in the second frame's else branch, since the refused frame was never a
// target for a jump.
TEST_F(FrameTest, AThirdNestedFrameIsRefusedAndItsBodyTakesTheFailurePath) {
    volatile int third_body = 0, third_failure = 0, outer_failure = 0;
    LUMO_FRAME_TRY(player) {
        LUMO_FRAME_TRY(player) {
            LUMO_FRAME_TRY(player) {
                third_body = 1;
            } else {
                third_failure = 1;
                EXPECT_EQ(log.count(499), 1u);
                // Both live frames are intact: a raise from here reaches the innermost real one.
                lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
            }
            // Not reached in this test, because the raise above jumps past it. The skipped close
            // must not upset the count: the two closes that follow still have to take the depth
            // from 2 to 1 and then to 0.
            lumo_frame_close(player);
        } else {
            outer_failure = 1;
            EXPECT_EQ(player->frame_depth, 2);
        }
        lumo_frame_close(player);
        EXPECT_EQ(player->frame_depth, 1);
    } else {
    }
    lumo_frame_close(player);
    EXPECT_EQ(third_body, 0);
    EXPECT_EQ(third_failure, 1);
    EXPECT_EQ(outer_failure, 1);
    EXPECT_EQ(player->frame_depth, 0);
    // The refused open stored its own internal error first; the later raise overwrites it, so the
    // last failure is the one that remains.
    EXPECT_EQ(player->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log.reports[0].code, 499);
    EXPECT_EQ(log.reports[0].text, "Lumo Error: Internal error: error frames nested too deeply");
}

// Each refused open must be paired with a close that leaves the live frames alone. If that close
// popped a real frame, the depth would be 1 after the first round, and the next open would succeed
// instead of being refused.
TEST_F(FrameTest, ARefusedFrameThatIsClosedLeavesTheDepthBalanced) {
    LUMO_FRAME_TRY(player) {
        LUMO_FRAME_TRY(player) {
            for (volatile int i = 0; i < 3; i = i + 1) {
                volatile int body = 0;
                LUMO_FRAME_TRY(player) body = 1;
                else body = -1;
                EXPECT_EQ(body, -1);
                lumo_frame_close(player);
                EXPECT_EQ(player->frame_depth, 2);
            }
        } else {
        }
        lumo_frame_close(player);
    } else {
    }
    lumo_frame_close(player);
    EXPECT_EQ(player->frame_depth, 0);
    // One report for each of the three rounds: a refusal is reported again every time.
    EXPECT_EQ(log.count(499), 3u);
    // A refused open is a failure of its own.
    EXPECT_EQ(player->pending_error, LUMO_ERROR_INTERNAL);
}

// A close with nothing open must not take the depth to -1, which would let a later open start from
// a wrong count.
TEST_F(FrameTest, ClosingWithoutAnOpenFrameReportsAndKeepsTheDepthAtZero) {
    lumo_frame_close(player);
    EXPECT_EQ(player->frame_depth, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 499);
}

using FrameDeathTest = GuardTest;

// With no frame to jump to, a raise cannot return to its caller either, so it reports and ends the
// process. The threadsafe style starts the test binary again for the child, which runs SetUp
// afresh there.
TEST_F(FrameDeathTest, ARaiseWithoutAnyFrameReports499AndAborts) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process, whose log this process cannot read. EXPECT_DEATH
    // matches the child's stderr, so the callback is replaced by one that prints each report
    // there. The 1001 in the expected text is the numeric value of the code passed to lumo_raise.
    EXPECT_DEATH(
        {
            LumoSetWarningCallback([](void *, Lumo *, LumoResult code, const char *text) {
                fprintf(stderr, "report %d: %s\n", code, text);
            }, nullptr);
            lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
        },
        "report 499: Lumo Error: Fatal error 1001 outside any error frame");
}

// ---- entry guard ----

TEST_F(GuardTest, ASecondClaimIsRefusedWithTheExportName) {
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    EXPECT_EQ(player->busy, 1u);
    // The refusal names the export that tried to enter, not the one that holds the player, and
    // leaves the holder's claim in place: the release below still succeeds without a report.
    EXPECT_FALSE(lumo_guard_claim(player, "LumoPlayerDraw"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 402);
    EXPECT_EQ(log.last().player, player);
    EXPECT_EQ(log.last().text, k_reentry + "LumoPlayerDraw");
    lumo_guard_release(player, "LumoPlayerTickRS");
    EXPECT_EQ(player->busy, 0u);
    EXPECT_EQ(log.size(), 1u);
}

// A release expects to find the busy word at 1. Here it finds 0, for a player nobody claimed, and
// then 7, a value no claim writes; both are reported as bookkeeping errors.
TEST_F(GuardTest, BrokenBusyWordBookkeepingReports499) {
    lumo_guard_release(player, "LumoPlayerFlushAll");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 499);
    EXPECT_EQ(log.last().text, k_release + "LumoPlayerFlushAll");
    player->busy = 7;
    // Outside a callback lumo_api_leave gives back a claim, so it makes the same check as
    // lumo_guard_release and reports with the same text.
    lumo_api_leave(player, "LumoValueGetF64RS");
    EXPECT_EQ(log.last().text, k_release + "LumoValueGetF64RS");
}

TEST_F(GuardTest, AClaimFromAnotherThreadIsRefused) {
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    // Starts at -1 so that a 0 afterwards proves the call on the other thread ran and was refused.
    int32_t other = -1;
    on_other_thread([&] { other = lumo_guard_claim(player, "LumoPlayerDispatchEventRS"); });
    EXPECT_EQ(other, 0);
    EXPECT_EQ(log.last().text, k_reentry + "LumoPlayerDispatchEventRS");
    lumo_guard_release(player, "LumoPlayerTickRS");
}

// Value access (lumo_api_enter) passes only if the player is free, or if a callback is running and
// the caller is the thread that holds the claim. A guarded export (lumo_guard_claim) needs a free
// player in either case.
TEST_F(GuardTest, TheCallbackDepthLetsOnlyValueAccessThroughAndOnlyOnTheHoldingThread) {
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    lumo_enter_callback(player);

    // Value access from inside the callback, on the thread that holds the player: accepted, no claim.
    EXPECT_TRUE(lumo_api_enter(player, "LumoValueGetF64RS"));
    lumo_api_leave(player, "LumoValueGetF64RS");
    // The enter took no claim, so the leave must not release one. If it cleared the busy word
    // here, the tick would lose its hold in the middle of the callback.
    EXPECT_EQ(player->busy, 1u);
    EXPECT_EQ(log.size(), 0u);

    // A guarded export from inside the callback is still refused.
    EXPECT_FALSE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    EXPECT_EQ(log.last().text, k_reentry + "LumoPlayerTickRS");

    // Value access from another thread while the callback runs: refused.
    int32_t other = -1;
    on_other_thread([&] { other = lumo_api_enter(player, "LumoValueGetF64RS"); });
    EXPECT_EQ(other, 0);
    EXPECT_EQ(log.last().text, k_reentry + "LumoValueGetF64RS");

    lumo_leave_callback(player);
    // Outside the callback value access claims again, and is refused while the tick holds the player.
    EXPECT_FALSE(lumo_api_enter(player, "LumoValueGetF64RS"));
    lumo_guard_release(player, "LumoPlayerTickRS");
    EXPECT_TRUE(lumo_api_enter(player, "LumoValueGetF64RS"));
    // With the player free and no callback running, value access takes a claim of its own, and the
    // matching leave returns the word to 0.
    EXPECT_EQ(player->busy, 1u);
    lumo_api_leave(player, "LumoValueGetF64RS");
    EXPECT_EQ(player->busy, 0u);
}

// A nested enter is reported but still counted, so two leaves are needed to get back to 0. Only
// the third leave finds no callback and makes the second report.
TEST_F(GuardTest, CallbackNestingErrors) {
    lumo_enter_callback(player);
    lumo_enter_callback(player);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 402);
    EXPECT_EQ(log.last().text, "Lumo Error: Internal error: already in callback");
    EXPECT_EQ(player->callback_depth, 2);
    lumo_leave_callback(player);
    lumo_leave_callback(player);
    EXPECT_EQ(player->callback_depth, 0);
    lumo_leave_callback(player);
    EXPECT_EQ(log.last().text, "Lumo Error: Internal error: not in callback");
    // The depth does not wrap below zero.
    EXPECT_EQ(player->callback_depth, 0);
    EXPECT_EQ(log.size(), 2u);
}

// Begin takes the script_running mark and clears recover_stacks; end drops the mark and clears
// recover_temp_roots. A refused begin must not be paired with an end, since the one end here
// closes the first begin.
TEST_F(GuardTest, HostCallBracketRefusesNestingAndClearsTheRecoveryFlags) {
    EXPECT_EQ(player->recover_stacks, 1u);
    ASSERT_TRUE(lumo_as3_host_call_begin(player));
    EXPECT_EQ(player->script_running, 1);
    EXPECT_EQ(player->recover_stacks, 0u);
    EXPECT_EQ(player->recover_temp_roots, 1u);
    EXPECT_FALSE(lumo_as3_host_call_begin(player));
    lumo_as3_host_call_end(player);
    EXPECT_EQ(player->script_running, 0);
    EXPECT_EQ(player->recover_temp_roots, 0u);
    EXPECT_TRUE(lumo_as3_host_call_begin(player));
    lumo_as3_host_call_end(player);
}

// ---- guarded exports ----

namespace {

// One row for each guarded export. For exports without a result the lambda returns 0 by itself, so
// there the report text, not the return value, shows the refusal.
struct GuardedExport {
    const char *name;                 // the name its refusal reports
    std::function<int64_t(Lumo *)> call;
    int64_t refused;                  // what it returns when refused
};

// The names must match the text of the reports, which is not always the spelling of the function:
// LumoPlayerGotoFrameRS reports a refused claim as LumoPlayerGotoFramesRS, but an invalid player
// under its own name.
std::vector<GuardedExport> guarded_exports() {
    return {
        {"LumoPlayerSetAntialiasing", [](Lumo *p) { LumoPlayerSetAntialiasing(p, 4); return 0; }, 0},
        {"LumoPlayerSetBitmapFontCaching", [](Lumo *p) { LumoPlayerSetBitmapFontCaching(p, 1, 2, 3, 4); return 0; }, 0},
        {"LumoPlayerCallFunctionRS", [](Lumo *p) { return (int64_t)LumoPlayerCallFunctionRS(p, nullptr, 0, 0, nullptr); }, 402},
        {"LumoPlayerCallMethodRS", [](Lumo *p) { return (int64_t)LumoPlayerCallMethodRS(p, nullptr, nullptr, 0, 0, nullptr); }, 402},
        {"LumoPlayerConfigureGCBehavior", [](Lumo *p) { LumoPlayerConfigureGCBehavior(p, nullptr, nullptr); return 0; }, 0},
        {"LumoPlayerInitializeAndTickRS", [](Lumo *p) { return (int64_t)LumoPlayerInitializeAndTickRS(p); }, 402},
        {"LumoPlayerGarbageCollect", [](Lumo *p) { LumoPlayerGarbageCollect(p, 60); return 0; }, 0},
        {"LumoPlayerSetAudioVolume", [](Lumo *p) { LumoPlayerSetAudioVolume(p, 0.5f); return 0; }, 0},
        {"LumoPlayerFlushAll", [](Lumo *p) { LumoPlayerFlushAll(p); return 0; }, 0},
        {"LumoPlayerTickRS", [](Lumo *p) { LumoPlayerTickRS(p); return 0; }, 0},
        {"LumoPlayerDrawTile", [](Lumo *p) { LumoPlayerDrawTile(p, 0, 0, 10, 10, 0); return 0; }, 0},
        {"LumoPlayerDraw", [](Lumo *p) { LumoPlayerDraw(p); return 0; }, 0},
        {"LumoPlayerDrawTilesStart", [](Lumo *p) { return (int64_t)LumoPlayerDrawTilesStart(p); }, 0},
        {"LumoPlayerDrawTilesEnd", [](Lumo *p) { LumoPlayerDrawTilesEnd(p); return 0; }, 0},
        {"LumoPlayerDispatchEventRS",
         [](Lumo *p) {
             // Zeroed so that the run in which the export is not refused reads defined fields.
             LumoEvent event = {};
             return (int64_t)LumoPlayerDispatchEventRS(p, &event, nullptr);
         },
         402},
        {"LumoPlayerSetFocusRS", [](Lumo *p) { LumoPlayerSetFocusRS(p, nullptr, 9); return 0; }, 0},
        {"LumoPlayerGotoFramesRS", [](Lumo *p) { LumoPlayerGotoFrameRS(p, 3, 1); return 0; }, 0},
        {"LumoGenericSetTextureFromResource", [](Lumo *p) { LumoGenericSetTextureFromResource(p, 1, nullptr); return 0; }, 0},
        {"LumoGenericInstallResourceFile",
         [](Lumo *p) {
             int32_t done = 7;
             LumoGenericInstallResourceFile(p, "res", 3, &done);
             return (int64_t)done;  // a refused entry leaves the out word alone
         },
         7},
    };
}

// Only its address is used, as a non-null vm pointer. It is a plain int, so code that read it as
// an As3Vm would run past its end.
int g_fake_vm;

}  // namespace

TEST_F(GuardTest, EveryGuardedExportRefusesASecondEntryWithItsOwnName) {
    player->vm = (struct As3Vm *)&g_fake_vm;  // never used by these bodies; lets the call-ins pass their check
    // Both values differ from what the table's calls would store (4 and 0.5), so a write during a
    // refused call would show. The volume must differ for another reason too: setting the current
    // volume again returns before the claim and would produce no report.
    player->antialias_level = 10;
    player->volume = 1.0f;
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    for (const GuardedExport &entry : guarded_exports()) {
        SCOPED_TRACE(entry.name);
        // The log is emptied for each row so that exactly one report, with this row's name, can be
        // required.
        log.clear();
        EXPECT_EQ(entry.call(player), entry.refused);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.last().code, 402);
        EXPECT_EQ(log.last().text, k_reentry + entry.name);
    }
    // Nothing changed while refused.
    EXPECT_EQ(player->antialias_level, 10);
    EXPECT_EQ(player->volume, 1.0f);
    lumo_guard_release(player, "LumoPlayerTickRS");

    // From inside a callback of the player they are refused as well.
    lumo_enter_callback(player);
    for (const GuardedExport &entry : guarded_exports()) {
        SCOPED_TRACE(entry.name);
        log.clear();
        // The claim made here is the export's own; a second one inside it is what the callback sees.
        ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
        EXPECT_EQ(entry.call(player), entry.refused);
        EXPECT_EQ(log.last().text, k_reentry + entry.name);
        lumo_guard_release(player, "LumoPlayerTickRS");
    }
    // The callback is left and the fake pointer removed before TearDown, so destroying the player
    // does not meet a virtual machine that is not one.
    lumo_leave_callback(player);
    player->vm = nullptr;
}

// The same calls on a free player: each must leave the busy word and the frame depth at 0, whether
// it ran its body or returned early as the call-ins do without a virtual machine. The values
// checked at the end are the arguments given in the table.
TEST_F(GuardTest, GuardedExportsReleaseThePlayerWhenDone) {
    // No virtual machine here: the collector bodies would run on it.
    for (const GuardedExport &entry : guarded_exports()) {
        SCOPED_TRACE(entry.name);
        entry.call(player);
        EXPECT_EQ(player->busy, 0u);
        EXPECT_EQ(player->frame_depth, 0);
    }
    // Only the resource install speaks: this player has no texture metadata.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log.count(404), 1u);
    EXPECT_EQ(player->antialias_level, 4);
    EXPECT_EQ(player->volume, 0.5f);  // the volume-changed mark is taken by the tick's sound reaping
    EXPECT_EQ(player->glyph_cache_settings[0], 1);
    EXPECT_EQ(player->glyph_cache_settings[1], 2);
    EXPECT_EQ(player->glyph_cache_sizes[0], 3.0f);
    EXPECT_EQ(player->glyph_cache_sizes[1], 4.0f);
}

TEST_F(GuardTest, ACallFromASecondThreadWhileTheTickRunsGets402) {
    // Without a virtual machine the call-in would return 501 before it tried to claim the player,
    // and the 402 could not be seen.
    player->vm = (struct As3Vm *)&g_fake_vm;
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    LumoResult code = 0;
    on_other_thread([&] { code = LumoPlayerCallFunctionRS(player, nullptr, 0, 0, nullptr); });
    EXPECT_EQ(code, 402);
    EXPECT_EQ(log.last().text, k_reentry + "LumoPlayerCallFunctionRS");
    lumo_guard_release(player, "LumoPlayerTickRS");
    player->vm = nullptr;
}

// The log keeps a report before it runs the hook, so the order is 201 first, then the 402 of the
// nested tick. The nested attempt must also leave the outer claim in place for the release that
// follows.
TEST_F(GuardTest, TickingFromInsideTheWarningCallbackOfATickIsRefused) {
    // A report made while the tick holds the player calls back into LumoPlayerTickRS.
    static int nested_calls;
    // A static keeps its value between runs in one process, so it is reset here for repeated runs.
    nested_calls = 0;
    log.context = player;
    log.during_callback = [](WarningLog *l, const CapturedReport &report) {
        // The code is tested first, so the nested 402 report neither counts nor starts another
        // tick.
        if (report.code == 201 && nested_calls++ == 0) LumoPlayerTickRS((Lumo *)l->context);
    };
    ASSERT_TRUE(lumo_guard_claim(player, "LumoPlayerTickRS"));
    lumo_report(player, 201, "Cannot maintain framerate specified in SWF file");
    lumo_guard_release(player, "LumoPlayerTickRS");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.reports[1].code, 402);
    EXPECT_EQ(log.reports[1].text, k_reentry + "LumoPlayerTickRS");
    EXPECT_EQ(player->busy, 0u);
}

// The export claims the player, fails to open a third frame and takes its failure path, which must
// clear the valid word, give back the claim and balance the depth. The two outer bodies carry on
// as usual, since nothing is raised into them.
TEST_F(GuardTest, AFailureUnderTheFrameOfAGuardedExportLeavesThePlayerInvalid) {
    // With both frame slots taken by outer bodies the export's frame cannot open: its failure path runs.
    LUMO_FRAME_TRY(player) {
        LUMO_FRAME_TRY(player) {
            LumoPlayerSetAntialiasing(player, 3);
        } else {
        }
        lumo_frame_close(player);
    } else {
    }
    lumo_frame_close(player);
    EXPECT_EQ(player->valid, 0u);
    EXPECT_EQ(LumoPlayerGetValid(player), 0);
    EXPECT_EQ(player->busy, 0u);
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(log.count(499), 1u);

    // Every later guarded call on it does nothing.
    log.clear();
    LumoPlayerSetBitmapFontCaching(player, 7, 7, 7, 7);
    LumoPlayerSetAudioVolume(player, 0.25f);
    // Still 0, the value before the call, and the same holds for the volume: the setters returned
    // without storing 7 or 0.25.
    EXPECT_EQ(player->glyph_cache_settings[0], 0);
    EXPECT_EQ(player->volume, 0.0f);
    // A player that is non-null but invalid gets 501 here with no report, while a null one makes
    // the same export report, as the test of invalid players checks.
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), 501);
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, 0, 0, nullptr), 501);
    EXPECT_EQ(log.size(), 0u);
}

// Separates three outcomes for a bad player or library: a 501 report naming the export, a 501
// result with no report (the call-ins), and, for exports without a result, the report alone.
TEST_F(GuardTest, InvalidPlayerReports) {
    struct Case {
        std::function<int64_t()> call;
        int64_t result;
        std::string text;  // empty: no report
    };
    // The same pointer as player, under a name that the table's lambdas copy; it is made valid
    // again after the loop.
    Lumo *invalid = player;
    invalid->valid = 0;
    LumoEvent event = {};
    // The library rows cover both ends outside the slots 0 to 31 and one slot inside the range
    // that holds no library.
    std::vector<Case> cases = {
        {[] { return (int64_t)LumoPlayerInitializeAndTickRS(nullptr); }, 501, k_invalid + "LumoPlayerInitializeAndTickRS"},
        {[&] { return (int64_t)LumoPlayerDispatchEventRS(nullptr, &event, nullptr); }, 501,
         k_invalid + "LumoPlayerDispatchEventRS"},
        {[] { LumoPlayerGotoFrameRS(nullptr, 1, 0); return 0; }, 0, k_invalid + "LumoPlayerGotoFrameRS"},
        {[] { LumoPlayerSetFocusRS(nullptr, nullptr, 0); return 0; }, 0, k_invalid + "LumoPlayerSetFocusRS"},
        {[=] { LumoPlayerSetFocusRS(invalid, nullptr, 0); return 0; }, 0, k_invalid + "LumoPlayerSetFocusRS"},
        {[] { LumoPlayerSetShiftState(nullptr, 1, 0, 0, 0); return 0; }, 0, k_invalid + "LumoPlayerSetShiftState"},
        {[] { LumoLibraryDestroy(32); return 0; }, 0, "Lumo Error: Invalid library in LumoLibraryDestroy"},
        {[] { LumoLibraryDestroy(-1); return 0; }, 0, "Lumo Error: Invalid library in LumoLibraryDestroy"},
        {[] { LumoLibraryDestroy(3); return 0; }, 0, "Lumo Error: Invalid library in LumoLibraryDestroy"},
        {[] { return (int64_t)LumoPlayerCallFunctionRS(nullptr, nullptr, 0, 0, nullptr); }, 501, ""},
        {[] { return (int64_t)LumoPlayerCallMethodRS(nullptr, nullptr, nullptr, 0, 0, nullptr); }, 501, ""},
        {[=] { return (int64_t)LumoPlayerCallFunctionRS(invalid, nullptr, 0, 0, nullptr); }, 501, ""},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        log.clear();
        EXPECT_EQ(cases[i].call(), cases[i].result);
        if (cases[i].text.empty()) {
            EXPECT_EQ(log.size(), 0u);
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log.last().code, 501);
            // The report carries no player, even in the row that passed a non-null but invalid
            // one.
            EXPECT_EQ(log.last().player, nullptr);
            EXPECT_EQ(log.last().text, cases[i].text);
        }
    }
    // A valid player without a virtual machine: the call-ins and the modifier keys refuse it too.
    player->valid = 1;
    log.clear();
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, 0, 0, nullptr), 501);
    EXPECT_EQ(log.size(), 0u);
    // Unlike the call-ins, which return 501 silently, this one reports a missing virtual machine
    // as an invalid player.
    LumoPlayerSetShiftState(player, 1, 1, 1, 1);
    EXPECT_EQ(log.last().text, k_invalid + "LumoPlayerSetShiftState");
}

// These exports ignore a null player without any report, in contrast to those of the previous
// test. The library rows use an unclaimed slot and a negative one.
TEST_F(GuardTest, ExportsWithoutChecksDoNothingForANullPlayer) {
    // Starts at -1, which is no colour value, so a write by the background getter would show.
    float rgb[3] = {-1, -1, -1};
    const float corner[3] = {0, 0, 0};
    std::vector<std::function<void()>> calls = {
        [] { LumoPlayerSetAntialiasing(nullptr, 1); },
        [] { LumoPlayerSetBitmapFontCaching(nullptr, 1, 1, 1, 1); },
        [] { LumoPlayerConfigureGCBehavior(nullptr, nullptr, nullptr); },
        [] { LumoPlayerGarbageCollect(nullptr, 1); },
        [] { LumoPlayerSetAudioVolume(nullptr, 0.5f); },
        [] { LumoPlayerFlushAll(nullptr); },
        [] { LumoPlayerSetFrameRate(nullptr, 30.0f); },
        [] { LumoPlayerSetDisplaySize(nullptr, 1, 1); },
        [] { LumoPlayerSetPixelShape(nullptr, 1, 1); },
        [] { LumoPlayerSetStageSize(nullptr, 1, 1); },
        [&] { LumoPlayerSetFaux3DStage(nullptr, corner, corner, corner, nullptr, 1); },
        [] { LumoPlayerDisableFaux3DStage(nullptr); },
        [&] { LumoPlayerGetBackgroundColor(nullptr, rgb); },
        [] { LumoPlayerSetRootTransform(nullptr, 1, 0, 0, 1, 0, 0); },
        [] { LumoPlayerDebugUpdateReadyToTickWithFakeRender(nullptr); },
        [] { LumoPlayerDebugEnableFilters(nullptr, 1); },
        [] { LumoPlayerDebugSetTime(nullptr, 1.0); },
        [] { LumoPlayerSetStageRotation(nullptr, 90); },
        [] { LumoPlayerTickRS(nullptr); },
        [] { LumoPlayerDrawTile(nullptr, 0, 0, 1, 1, 0); },
        [] { LumoPlayerDraw(nullptr); },
        [] { EXPECT_EQ(LumoPlayerDrawTilesStart(nullptr), 0); },
        [] { LumoPlayerDrawTilesEnd(nullptr); },
        [] { EXPECT_EQ(LumoPlayerPasteUTF16(nullptr, nullptr, 0), 0); },
        [] { EXPECT_EQ(LumoPlayerPasteUTF8(nullptr, "x", 1), 0); },
        [] { EXPECT_EQ(LumoPlayerCut(nullptr), 0); },
        [] { LumoPlayerDestroy(nullptr); },
        [] { LumoPlayerEnableMouseProcessing(nullptr, 0); },
        [] { EXPECT_EQ(LumoPlayerGetValid(nullptr), 0); },
        [] { EXPECT_EQ(LumoPlayerProperties(nullptr), nullptr); },
        [] { LumoLibraryFlushAll(5); },
        [] { LumoLibraryFlushAll(-1); },
        [] { LumoGenericSetTextureFromResource(nullptr, 1, nullptr); },
    };
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(i);
        calls[i]();
    }
    EXPECT_EQ(rgb[0], -1.0f);
    EXPECT_EQ(log.size(), 0u);
}

// ---- thin exports ----

TEST_F(GuardTest, DisplayAndStageSizesKeepTheScaleFinite) {
    LumoPlayerSetStageSize(player, 320, 240);
    LumoPlayerSetDisplaySize(player, 640, 480);
    EXPECT_EQ(player->stage_scale_x, 2.0f);
    EXPECT_EQ(player->stage_scale_y, 2.0f);
    EXPECT_EQ(player->stage_node.matrix[0], 2.0f) << "the stage node draws and hit-tests with the scale";
    EXPECT_EQ(player->stage_node.matrix[3], 2.0f);
    EXPECT_EQ(LumoPlayerProperties(player)->stage_width, 320);
    EXPECT_EQ(LumoPlayerProperties(player)->stage_height, 240);

    // Each display axis is raised to at least 1 on its own: 0 by 0 becomes 1 by 1, while -5 by 7
    // becomes 1 by 7.
    LumoPlayerSetDisplaySize(player, 0, 0);
    EXPECT_EQ(player->display_width, 1);
    EXPECT_EQ(player->display_height, 1);
    LumoPlayerSetDisplaySize(player, -5, 7);
    EXPECT_EQ(player->display_width, 1);
    EXPECT_EQ(player->display_height, 7);

    // A stage of no area is refused (502) and keeps its size.
    LumoPlayerSetDisplaySize(player, 800, 600);
    LumoPlayerSetStageSize(player, 0, 0);
    EXPECT_EQ(player->frame_rect[2], 320);
    EXPECT_TRUE(std::isfinite(player->stage_scale_x));
    EXPECT_TRUE(std::isfinite(player->stage_scale_y));
    // 800 / 320 = 2.5, so the old stage width is still the divisor after the refused call.
    EXPECT_EQ(player->stage_scale_x, 2.5f);
    LumoPlayerSetStageSize(player, INT32_MIN, -1);
    EXPECT_TRUE(std::isfinite(player->stage_scale_x));
    EXPECT_EQ(log.count(LUMO_ERROR_ARGUMENT), 2u);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GuardTest, FrameRatesWithoutAFinitePeriodKeepTheOldRate) {
    LumoPlayerSetFrameRate(player, 30.0f);
    EXPECT_EQ(player->properties.frame_rate, 30.0f);
    EXPECT_EQ(player->frame_period, (double)(1.0f / 30.0f));
    // Zero of either sign has an infinite reciprocal, and so has 1e-45f, a denormal whose
    // reciprocal overflows a float. The negative rate gives a negative period, NaN gives no
    // number, and minus infinity would give a period of minus zero.
    for (float rate : {0.0f, -0.0f, -24.0f, NAN, 1e-45f, -INFINITY}) {
        SCOPED_TRACE(rate);
        LumoPlayerSetFrameRate(player, rate);
        EXPECT_EQ(player->properties.frame_rate, 30.0f);
        EXPECT_EQ(player->frame_period, (double)(1.0f / 30.0f));
    }
    // The period is computed in single precision.
    LumoPlayerSetFrameRate(player, 12.5f);
    EXPECT_EQ(player->frame_period, (double)0.08f);
    // 0.08f widened to double is not the double 0.08, so this fails if the division is ever done
    // in double precision.
    EXPECT_NE(player->frame_period, 0.08);
}

TEST_F(GuardTest, SmallSettersStoreWhatTheySay) {
    LumoPlayerSetPixelShape(player, 1.5f, 0.5f);
    EXPECT_EQ(player->pixel_scale_x, 1.5f);
    EXPECT_EQ(player->pixel_scale_y, 0.5f);

    LumoPlayerSetRootTransform(player, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(player->root_transform_on, 1u);
    EXPECT_EQ(std::vector<float>(player->root_transform, player->root_transform + 6),
              (std::vector<float>{1, 2, 3, 4, 5, 6}));

    const float c0[3] = {1, 1, 0}, c1[3] = {3, 1, 0}, c2[3] = {1, 4, 0};
    LumoPlayerSetFaux3DStage(player, c0, c1, c2, nullptr, 0.75f);
    EXPECT_EQ(player->faux3d_on, 1u);
    EXPECT_EQ(player->faux3d_value, 0.75f);
    LumoPlayerDisableFaux3DStage(player);
    EXPECT_EQ(player->faux3d_on, 0u);
    // A missing corner is refused with one 502 report, and the stage stays off as the disable call
    // left it.
    LumoPlayerSetFaux3DStage(player, c0, nullptr, c2, nullptr, 0.5f);
    EXPECT_EQ(player->faux3d_on, 0u);
    EXPECT_EQ(log.count(502), 1u);

    // Stored bytes come back divided by 255: 255 gives 1, 0 gives 0 and 51 gives 0.2, which is
    // compared with a tolerance because it has no exact float.
    player->background[0] = 255;
    player->background[1] = 0;
    player->background[2] = 51;
    float rgb[3];
    LumoPlayerGetBackgroundColor(player, rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.2f);
    LumoPlayerGetBackgroundColor(player, nullptr);

    player->ticks_since_draw = 3;
    LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
    EXPECT_EQ(player->ticks_since_draw, 0u);
    // The argument says enable but the field says disabled, so the stored value is the inverse.
    LumoPlayerDebugEnableFilters(player, 0);
    EXPECT_EQ(player->filters_disabled, 1u);
    LumoPlayerDebugEnableFilters(player, 1);
    EXPECT_EQ(player->filters_disabled, 0u);
    LumoPlayerDebugSetTime(player, 2.5);
    EXPECT_EQ(player->debug_time, 2.5);
    LumoPlayerEnableMouseProcessing(player, 0);
    EXPECT_EQ(player->mouse_processing, 0u);
    EXPECT_EQ(LumoPlayerProperties(player), &player->properties);
    EXPECT_EQ(LumoPlayerGetValid(player), 1);

    // The same volume again does not even claim the player.
    player->volume = 0.5f;
    // The busy word is set by hand so that any attempt to claim the player would be refused and
    // leave a 402 in the log.
    player->busy = 1;
    LumoPlayerSetAudioVolume(player, 0.5f);
    player->busy = 0;
    EXPECT_EQ(log.count(402), 0u);
}

TEST_F(GuardTest, LibraryFlushRunsOnTheLibraryRecordInsideOneGuard) {
    int32_t slot = lumo_library_claim_slot();
    ASSERT_GE(slot, 0);
    // The test player stands in the slot as the library's record, so the guard taken by the flush
    // can be watched through its busy word.
    lumo_library_register(slot, player);
    LumoLibraryFlushAll(slot);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(player->busy, 0u);
    player->busy = 1;
    LumoLibraryFlushAll(slot);
    EXPECT_EQ(log.last().text, k_reentry + "LumoLibraryFlushAll");
    player->busy = 0;
    // The slot table is shared by the whole process. A slot left claimed here would break the slot
    // tests below, which expect to start with all 32 free.
    lumo_library_release_slot(slot);
}

// ---- library slots ----

TEST(LibrarySlots, ThirtyTwoSlotsThenNone) {
    // Slots are given out from the lowest free number. Once all 32 are taken the mask has every
    // bit set and a claim returns -1; freeing slot 5 makes it the next one given out.
    std::vector<int32_t> slots;
    for (int i = 0; i < 32; i++) slots.push_back(lumo_library_claim_slot());
    for (int i = 0; i < 32; i++) EXPECT_EQ(slots[i], i);
    EXPECT_EQ(lumo_library_mask, 0xFFFFFFFFu);
    EXPECT_EQ(lumo_library_claim_slot(), -1);
    lumo_library_release_slot(5);
    EXPECT_EQ(lumo_library_claim_slot(), 5);
    for (int i = 0; i < 32; i++) lumo_library_release_slot(i);
    EXPECT_EQ(lumo_library_mask, 0u);
}

TEST(LibrarySlots, LookupsAndRegistration) {
    // Only the address matters: the lookups are checked by comparing pointers, so any storage can
    // play the record.
    int record_storage = 0;
    Lumo *record = (Lumo *)&record_storage;
    int32_t slot = lumo_library_claim_slot();
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(lumo_library_from_slot(slot), nullptr);  // claimed, not yet registered
    lumo_library_register(slot, record);
    EXPECT_EQ(lumo_library_from_slot(slot), record);
    EXPECT_EQ(LumoLibraryGetGeneric(slot), record);
    // -1 and 32 lie just outside the valid range 0 to 31. Lookups give null for them, and
    // registering or releasing them must change nothing: the good slot is still claimed afterwards
    // and its own release empties the mask.
    for (int32_t bad : {-1, 32, 1000, INT32_MIN}) {
        EXPECT_EQ(lumo_library_from_slot(bad), nullptr);
        EXPECT_EQ(LumoLibraryGetGeneric(bad), nullptr);
        lumo_library_register(bad, record);
        lumo_library_release_slot(bad);
    }
    lumo_library_release_slot(slot);
    // Releasing a slot also drops its record, so a stale number cannot reach the old library.
    EXPECT_EQ(lumo_library_from_slot(slot), nullptr);
    EXPECT_EQ(lumo_library_mask, 0u);
}

// Four threads with eight claims each ask for exactly 32 slots. If two of them got the same slot,
// the set would hold fewer than 32 numbers; a failed claim would put -1 in it and break the check
// of the smallest one.
TEST(LibrarySlots, ConcurrentClaimsNeverShareASlot) {
    std::vector<std::vector<int32_t>> claimed(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Each thread appends only to its own list, chosen by a copy of t, so the lists need
            // no lock; the claim is the only shared step.
            for (int i = 0; i < 8; i++) claimed[t].push_back(lumo_library_claim_slot());
        });
    for (std::thread &thread : threads) thread.join();
    std::set<int32_t> all;
    for (const auto &list : claimed)
        for (int32_t slot : list) all.insert(slot);
    EXPECT_EQ(all.size(), 32u);
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), 31);
    EXPECT_EQ(lumo_library_claim_slot(), -1);
    for (int32_t slot : all) lumo_library_release_slot(slot);
}

// ---- collector exports over a real virtual machine ----

#include "as3_test_vm.h"

// Uses the fixture that supplies a player with a real virtual machine, because these exports read
// and change the collector's own state.
class GcExportTest : public As3VmTest {};

TEST_F(GcExportTest, SizesTuningAndCollectionsReachTheVirtualMachine) {
    WarningLog log;
    ASSERT_NE(vm, nullptr);
    player->valid = 1;

    LumoPlayerGCSizes sizes;
    // Filled with a pattern first, so that a byte the query does not write shows up in the
    // comparison with the machine's own sizes.
    std::memset(&sizes, 0xCD, sizeof sizes);
    LumoPlayerQueryGCSizes(player, &sizes);
    EXPECT_EQ(std::memcmp(&sizes, &vm->gc_sizes, sizeof sizes), 0);
    EXPECT_EQ(sizes.value_stack, 16384u);

    static int calls;
    LumoGCCallback callback = [](Lumo *, const LumoGCStats *) { calls++; };
    LumoPlayerConfigureGCBehavior(player, callback, nullptr);
    EXPECT_EQ(vm->gc.stats_callback, callback);
    const LumoGCTuning tuning = {0xFFFFFFFFu, 700, 0.0625f, 2.0f, 8.0f};
    // The two arguments work independently: the call above set a callback with no tuning, and this
    // one sets a tuning with no callback. A null leaves that part as it is.
    LumoPlayerConfigureGCBehavior(player, nullptr, &tuning);
    EXPECT_EQ(vm->gc.stats_callback, callback);  // a null callback leaves the installed one
    EXPECT_EQ(vm->gc.tuning.step_words, 700);
    EXPECT_EQ(vm->gc.tuning.per_heap_word, 0.0625f);
    EXPECT_EQ(vm->gc.tuning.per_alloc_word, 2.0f);
    EXPECT_EQ(vm->gc.tuning.sweep_factor, 8.0f);

    uint32_t minors = vm->gc.minor_collections;
    LumoPlayerGarbageCollect(player, 10);
    LumoPlayerGarbageCollect(player, 50);
    // Each of the two calls runs one minor collection, whichever of the two arguments it was
    // given.
    EXPECT_EQ(vm->gc.minor_collections, minors + 2);
    EXPECT_EQ(player->valid, 1u);
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(player->busy, 0u);
    LumoPlayerConfigureGCBehavior(player, nullptr, nullptr);
    // Cleared directly, because a null callback given to the export keeps the installed one.
    vm->gc.stats_callback = nullptr;
    EXPECT_EQ(log.size(), 0u);

    // An invalid player reports no sizes.
    player->valid = 0;
    // The structure still holds the real sizes from the first query, so the comparison with zeros
    // proves that the export overwrites it for an invalid player instead of leaving it alone.
    LumoPlayerQueryGCSizes(player, &sizes);
    const LumoPlayerGCSizes zero = {};
    EXPECT_EQ(std::memcmp(&sizes, &zero, sizeof sizes), 0);
    player->valid = 1;
}

// Builds by hand what an unwound call leaves behind, a pending exception and roots above the base.
// With recover_stacks set, begin must drop both before new script runs, or the next call would
// start with the old exception.
TEST_F(GcExportTest, AHostCallResetsTheStacksLeftByAnUnwoundCall) {
    ASSERT_NE(vm, nullptr);
    vm->pending_exception = 0x1001;
    vm->root_top = vm->root_base + 3;
    player->recover_stacks = 1;
    ASSERT_TRUE(lumo_as3_host_call_begin(player));
    EXPECT_EQ(vm->pending_exception, 0u);
    EXPECT_EQ(vm->root_top, vm->root_base);
    EXPECT_EQ(vm->stack_top, vm->stack_base);
    // Roots left during the call itself are the business of end: with recover_temp_roots set it
    // moves the top back to the base and clears the mark.
    vm->root_top = vm->root_base + 2;
    player->recover_temp_roots = 1;
    lumo_as3_host_call_end(player);
    EXPECT_EQ(vm->root_top, vm->root_base);
    EXPECT_EQ(player->recover_temp_roots, 0u);
}
