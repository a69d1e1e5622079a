// Platform layer: the tick clock over a fake kernel (modes, conversions, calibration, wraps, concurrent
// readers) and over the system's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <chrono>
#include <thread>
#include <vector>

#include "fake_kernel.h"
#include "lumo_kernel.h"
#include "lumo_platform.h"

namespace {

// Reference conversion in wide arithmetic: (ticks x scale + frequency/2 - 1) / frequency.
uint64_t reference(uint64_t ticks, uint64_t scale, uint64_t frequency) {
    // The product needs 128 bits, since 2^62 ticks times 1,000,000 do not fit in 64. Taking off 1
    // makes an exact half round down: at 10 MHz, 5000 x 1000 + 4,999,999 falls just short of one
    // millisecond, while 5001 reaches it. The frequency must be at least 2, or the subtraction
    // could wrap.
    unsigned __int128 product = (unsigned __int128)ticks * scale + frequency / 2 - 1;
    return (uint64_t)(product / frequency);
}

struct ModeCase {
    const char *value;  // ORVO_USE_TGT, null when unset
    bool multimedia;
};

std::ostream &operator<<(std::ostream &out, const ModeCase &c) {
    // Streaming a null character pointer is undefined, so the unset case gets a text of its own.
    return out << "ORVO_USE_TGT=" << (c.value ? c.value : "(unset)");
}

class PlatformClockMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PlatformClockMode, FrequencyAndConversions) {
    FakeKernel fake;
    fake.frequency = 10000000;
    if (GetParam().value) fake.environment["ORVO_USE_TGT"] = GetParam().value;
    FakeKernelScope scope(fake);
    // The samples surround half a millisecond at 10 MHz, which is 5000 ticks. The last two would
    // overflow a plain 64-bit multiplication.
    const uint64_t samples[] = {0, 1, 4999, 5000, 5001, 10000000, 123456789012ull, 1ull << 62, ~0ull};
    if (GetParam().multimedia) {
        EXPECT_EQ(lumo_time_frequency(), 1000u);
        // Asking for the frequency is enough to start the clock, and in this mode starting it also
        // requests the timer period, once.
        EXPECT_EQ(fake.begin_period, 1);
        for (uint64_t t : samples) {
            // One tick is one millisecond here. The conversion to microseconds simply multiplies,
            // so for the largest samples both sides wrap modulo 2^64.
            EXPECT_EQ(lumo_ticks_to_ms(t), t);
            EXPECT_EQ(lumo_ticks_to_us(t), t * 1000);
        }
        EXPECT_DOUBLE_EQ(lumo_ticks_to_seconds(1500), 1.5);
    } else {
        EXPECT_EQ(lumo_time_frequency(), 10000000u);
        EXPECT_EQ(fake.begin_period, 0);
        for (uint64_t t : samples) {
            SCOPED_TRACE(t);
            EXPECT_EQ(lumo_ticks_to_ms(t), reference(t, 1000, 10000000));
            EXPECT_EQ(lumo_ticks_to_us(t), reference(t, 1000000, 10000000));
        }
        EXPECT_EQ(lumo_ticks_to_ms(5000), 0u);  // exactly half a unit rounds down
        EXPECT_EQ(lumo_ticks_to_ms(5001), 1u);
        // At 10 MHz a microsecond is 10 ticks, so 5 is the exact half and goes down, while 6 goes
        // up.
        EXPECT_EQ(lumo_ticks_to_us(5), 0u);
        EXPECT_EQ(lumo_ticks_to_us(6), 1u);
        EXPECT_DOUBLE_EQ(lumo_ticks_to_seconds(25000000), 2.5);
    }
}

// The value counts by the number its text starts with: "10" selects multimedia time, but "0", an
// empty text and " 1" with its leading blank do not. The 19-digit value does not fit in 32 bits
// and must still count as switched on.
INSTANTIATE_TEST_SUITE_P(Values, PlatformClockMode,
                         ::testing::Values(ModeCase{nullptr, false}, ModeCase{"0", false}, ModeCase{"", false},
                                           ModeCase{" 1", false}, ModeCase{"1", true}, ModeCase{"10", true},
                                           ModeCase{"1234567890123456789", true}));

TEST(PlatformClock, NoPerformanceCounterFallsBackOnMultimediaTime) {
    FakeKernel fake;
    fake.has_counter = false;
    fake.multimedia = 5000;
    FakeKernelScope scope(fake);
    EXPECT_EQ(lumo_time_ticks(), 0u);
    EXPECT_EQ(lumo_time_frequency(), 1000u);
    EXPECT_EQ(fake.begin_period, 1);
    // Both sources move by the same 250 ms, so the clock sees no drift between them that it would
    // have to correct.
    fake.multimedia += 250;
    fake.tick += 250;
    EXPECT_EQ(lumo_time_ticks(), 250u);
}

TEST(PlatformClock, CountsFromTheBasesTakenAtStart) {
    FakeKernel fake;
    fake.counter = 5000000;
    fake.tick = 1000;
    fake.cycles = 900;
    FakeKernelScope scope(fake);
    // The first read starts the clock and takes the bases for the counter, the tick count and the
    // cycles together. The starting values differ from 0, so a base that was not subtracted would
    // show.
    EXPECT_EQ(lumo_time_ticks(), 0u);
    EXPECT_EQ(lumo_time_cycles(), 0u);
    fake.counter += 300000;
    fake.tick += 300;
    fake.cycles += 1234;
    EXPECT_EQ(lumo_time_ticks(), 300000u);
    EXPECT_EQ(lumo_time_cycles(), 1234u);
}

// Counter at 1 MHz: the tolerance is 200,000 ticks (200 ms) and the window 100,000,000 (100 s).
struct DriftCase {
    uint64_t counter_advance;
    uint32_t tick_advance;  // ms
    uint64_t result;        // the read after both advances
};

std::ostream &operator<<(std::ostream &out, const DriftCase &c) {
    return out << "counter +" << c.counter_advance << " ticks, tick count +" << c.tick_advance << " ms";
}

class PlatformClockCalibration : public ::testing::TestWithParam<DriftCase> {};

TEST_P(PlatformClockCalibration, PullsLargeDriftBackOntoTheTickCount) {
    const DriftCase &c = GetParam();
    FakeKernel fake;
    fake.counter = 7000000;
    fake.tick = 4000;
    FakeKernelScope scope(fake);
    // Drift is measured from this first read, so it must come before the two advances.
    ASSERT_EQ(lumo_time_ticks(), 0u);
    fake.counter += c.counter_advance;
    fake.tick += c.tick_advance;
    // In the first row the counter shows 500,000 ticks while the tick count says 1 s, or 1,000,000
    // ticks. The gap of 500,000 exceeds the tolerance, so it is added to the offset and the read
    // returns 1,000,000.
    EXPECT_EQ(lumo_time_ticks(), c.result);
    // The calibration point moved on: reading again, and then advancing both alike, change nothing more.
    EXPECT_EQ(lumo_time_ticks(), c.result);
    // Both advances are one second, so a clock that has settled adds exactly 1,000,000 and
    // corrects nothing.
    fake.counter += 1000000;
    fake.tick += 1000;
    EXPECT_EQ(lumo_time_ticks(), c.result + 1000000);
}

// The limit itself is still tolerated: 1200 ms against 1 s is 200,000 ticks apart and changes
// nothing, but 1201 ms is 201,000 apart and is pulled to 1,201,000. After 150 s a gap of 500 ms is
// ignored because the last calibration point is too old. The second row shows that a correction
// can also be negative.
INSTANTIATE_TEST_SUITE_P(
    Drifts, PlatformClockCalibration,
    ::testing::Values(DriftCase{500000, 1000, 1000000},      // 1 s of ticks against 0.5 s of counter
                      DriftCase{1000000, 500, 500000},       // the counter runs ahead
                      DriftCase{1000000, 1150, 1000000},     // 150 ms: within the tolerance
                      DriftCase{1000000, 850, 1000000},      // -150 ms
                      DriftCase{1000000, 1200, 1000000},     // exactly the tolerance
                      DriftCase{1000000, 1201, 1201000},     // just over it
                      DriftCase{99000000, 99500, 99500000},  // within the window
                      DriftCase{150000000, 150500, 150000000}));  // past the window: no correction

TEST(PlatformClock, MultimediaTimeWrapCarriesIntoTheHighHalf) {
    FakeKernel fake;
    fake.environment["ORVO_USE_TGT"] = "1";
    fake.multimedia = 0x10;
    fake.tick = 0x10;
    FakeKernelScope scope(fake);
    ASSERT_EQ(lumo_time_ticks(), 0u);
    // Moving both sources alike keeps calibration out of this test. The additions are made on
    // 32-bit values, so they wrap as the counts themselves do.
    auto advance = [&](uint32_t ms) {
        fake.multimedia += ms;
        fake.tick += ms;
    };
    advance(0x80000000u);
    EXPECT_EQ(lumo_time_ticks(), 0x80000000u);
    advance(0x70000000u);
    EXPECT_EQ(lumo_time_ticks(), 0xF0000000u);
    // The count stands at 0xF0000010 and wraps to 0x40. Less the base of 0x10 that is 0x30, and
    // the carry into the high half makes 0x100000030.
    advance(0x10000030u);  // the 32-bit count wraps
    EXPECT_EQ(lumo_time_ticks(), 0x100000030ull);
    // The count falls from 0x40 to 0x30. Taking every decrease for a wrap would add another 2^32
    // here.
    fake.multimedia -= 0x10;  // a small step back is no wrap: the last value stands
    EXPECT_EQ(lumo_time_ticks(), 0x100000030ull);
    fake.multimedia += 0x10;
    advance(0xC0000000u);
    EXPECT_EQ(lumo_time_ticks(), 0x1C0000030ull);
    advance(0x20000000u);
    EXPECT_EQ(lumo_time_ticks(), 0x1E0000030ull);
    // The count goes from 0xE0000040 past the end to 0x40 again, so the high half becomes 2.
    advance(0x20000000u);  // second wrap
    EXPECT_EQ(lumo_time_ticks(), 0x200000030ull);
}

TEST(PlatformClock, NeverGoesBackwardsAsRawValues) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    lumo_time_ticks();
    fake.counter += 1000;
    fake.tick += 1;
    EXPECT_EQ(lumo_time_ticks(), 1000u);
    // The number of tick reads shows below whether a call went as far as calibrating.
    int reads = fake.tick_reads;
    fake.counter -= 400;  // a counter that steps back
    EXPECT_EQ(lumo_time_ticks(), 1000u);
    EXPECT_EQ(fake.tick_reads, reads);  // answered without calibrating
    fake.counter += 900;
    // The raw count is now 1000 - 400 + 900 = 1500, above the last value, so the clock moves on
    // without keeping any trace of the step back.
    EXPECT_EQ(lumo_time_ticks(), 1500u);
}

TEST(PlatformClock, SecondReaderDuringCalibrationGetsRawPlusOffset) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    lumo_time_ticks();
    fake.counter += 500000;
    fake.tick += 1000;  // the calibration in progress will add 500,000
    uint64_t inner = 0;
    int inner_tick_reads = -1;
    // The flag is cleared before the second reader starts, so the callback does its work once and
    // cannot start itself again.
    bool armed = true;
    fake.on_tick_count = [&] {
        if (!armed) return;
        armed = false;
        int before = fake.tick_reads;
        // The join happens inside the outer reader's calibration. If the second reader waited for
        // that calibration to end, neither thread could go on.
        std::thread([&] { inner = lumo_time_ticks(); }).join();
        inner_tick_reads = fake.tick_reads - before;
    };
    EXPECT_EQ(lumo_time_ticks(), 1000000u);
    EXPECT_EQ(inner, 500000u);         // raw + the offset before the correction
    EXPECT_EQ(inner_tick_reads, 0);    // it did not calibrate
    int reads = fake.tick_reads;
    EXPECT_EQ(lumo_time_ticks(), 1000000u);
    EXPECT_EQ(fake.tick_reads, reads + 1);  // the try-lock was released
}

TEST(PlatformClock, SystemClockReadersNeverGoBackwards) {
    lumo_platform_reset_internal();  // several threads race to start the clock
    std::atomic<bool> go{false};
    std::atomic<int> backwards{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&] {
            while (!go) {
            }
            // Each thread compares its own successive reads. Values seen by different threads are
            // not ordered against each other here.
            uint64_t last = lumo_time_ticks();
            for (int i = 0; i < 20000; ++i) {
                uint64_t now = lumo_time_ticks();
                if (now < last) ++backwards;
                last = now;
            }
        });
    go = true;
    for (auto &t : pool) t.join();
    EXPECT_EQ(backwards.load(), 0);
    uint64_t frequency = 0;
    ASSERT_TRUE(lumo_kernel_system()->performance_frequency(nullptr, &frequency));
    EXPECT_EQ(lumo_time_frequency(), frequency);

    uint64_t before = lumo_time_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t elapsed = lumo_time_ticks() - before;
    // The limits lie a little under 20 ms to allow for rounding and timer differences. There is no
    // upper limit, because a sleep may last longer on a busy system.
    EXPECT_GE(lumo_ticks_to_ms(elapsed), 19u);
    EXPECT_GE(lumo_ticks_to_us(elapsed), 19500u);
    EXPECT_GE(lumo_ticks_to_seconds(elapsed), 0.0195);
    EXPECT_GT(lumo_time_cycles(), 0u);
}

}  // namespace
