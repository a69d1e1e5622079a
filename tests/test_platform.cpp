// Platform layer: atomics, locks, time of day, pages and environment.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "fake_kernel.h"
#include "lumo_kernel.h"
#include "lumo_platform.h"

// ---------------------------------------------------------------------------------------------------------
// Atomics

TEST(PlatformAtomics, CompareExchangeTable) {
    // Each row goes through four compare-exchange calls. swaps is true exactly where stored equals
    // expected, so the table states the outcome once and every check below derives its value from
    // it.
    struct Case {
        uint64_t stored, expected, desired;
        bool swaps;
    };
    const Case cases[] = {
        {0, 0, 1, true},
        {5, 5, 0xFFFFFFFF, true},
        {5, 6, 7, false},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, true},
        {0x80000000, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Value-returning form: address, new, expected.
        volatile uint32_t w32 = (uint32_t)c.stored;
        // This form returns the value it found, whether or not it swapped, so a caller learns of
        // success by comparing the result with what it expected. Row {5, 6, 7} returns 5 and
        // leaves the word at 5.
        EXPECT_EQ(lumo_atomic_cas32(&w32, (uint32_t)c.desired, (uint32_t)c.expected), (uint32_t)c.stored);
        EXPECT_EQ(w32, c.swaps ? (uint32_t)c.desired : (uint32_t)c.stored);

        // The same upper half is put on stored and expected, so it does not change which rows
        // match, but it must come back in the result. desired lacks it: after a swap in row {5, 5,
        // 0xFFFFFFFF} the word is plain 0xFFFFFFFF, which a write of the low half alone would not
        // give.
        volatile uint64_t w64 = c.stored | 0x1234567800000000ull;
        uint64_t e64 = c.expected | 0x1234567800000000ull;
        EXPECT_EQ(lumo_atomic_cas64_fetch(&w64, c.desired, e64), c.stored | 0x1234567800000000ull);
        EXPECT_EQ(w64, c.swaps ? c.desired : (c.stored | 0x1234567800000000ull));

        // Updating form: address, pointer to expected, new.
        w32 = (uint32_t)c.stored;
        // On failure the call returns 0 and writes the found value here: in row {5, 6, 7} expect32
        // goes from 6 to 5 while w32 stays 5. A retry loop can therefore go on without a load of
        // its own.
        uint32_t expect32 = (uint32_t)c.expected;
        EXPECT_EQ(lumo_atomic_cas32_update(&w32, &expect32, (uint32_t)c.desired), c.swaps ? 1 : 0);
        EXPECT_EQ(expect32, (uint32_t)c.stored);  // unchanged on success, the found value on failure
        EXPECT_EQ(w32, c.swaps ? (uint32_t)c.desired : (uint32_t)c.stored);

        // Shifted up, the values differ in their upper halves only. A comparison of just the low
        // 32 bits would see 0 against 0 and would swap wrongly in row {5, 6, 7}.
        w64 = c.stored << 32;
        uint64_t expect64 = c.expected << 32;
        EXPECT_EQ(lumo_atomic_cas64(&w64, &expect64, c.desired << 32), c.swaps ? 1 : 0);
        EXPECT_EQ(expect64, c.stored << 32);
        EXPECT_EQ(w64, c.swaps ? c.desired << 32 : c.stored << 32);
    }
}

TEST(PlatformAtomics, AddLoadStore) {
    struct Case {
        uint32_t before;
        int32_t delta;
        uint32_t after;
    };
    // The delta is signed but the word wraps modulo 2^32: 0 plus -1 gives 0xFFFFFFFF, 0xFFFFFFFF
    // plus 2 gives 1, and 10 plus INT_MIN gives 0x8000000A.
    const Case cases[] = {{0, 1, 1}, {1, -1, 0}, {0, -1, 0xFFFFFFFF}, {0xFFFFFFFF, 2, 1}, {10, INT_MIN, 0x8000000A}};
    for (const Case &c : cases) {
        volatile uint32_t w = c.before;
        EXPECT_EQ(lumo_atomic_add32(&w, c.delta), c.before);  // the value before the addition
        EXPECT_EQ(lumo_atomic_load32(&w), c.after);
    }
    volatile uint32_t w32 = 0;
    volatile uint64_t w64 = 0;
    lumo_atomic_store32(&w32, 0xDEADBEEF);
    // The two halves differ, so a store or load that dropped or exchanged one of them would show.
    lumo_atomic_store64(&w64, 0x0123456789ABCDEFull);
    lumo_atomic_fence();
    EXPECT_EQ(lumo_atomic_load32(&w32), 0xDEADBEEFu);
    EXPECT_EQ(lumo_atomic_load64(&w64), 0x0123456789ABCDEFull);
}

TEST(PlatformAtomics, CountersFromManyThreads) {
    // The expected totals are 8 x 20,000 = 160,000 for the two 32-bit counters and three times
    // that, 480,000, for the 64-bit one. A single lost update makes a total fall short.
    const int threads = 8, rounds = 20000;
    volatile uint32_t added = 0;
    volatile uint32_t swapped = 0;
    volatile uint64_t swapped64 = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lumo_atomic_add32(&added, 1);
                uint32_t seen = lumo_atomic_load32(&swapped);
                // The body can be empty because a failed call has already refreshed seen, so the
                // next attempt adds 1 to the current value.
                while (!lumo_atomic_cas32_update(&swapped, &seen, seen + 1)) {
                }
                // The fetch form takes the expected value by copy, so here the loop itself must
                // carry found over into old. Without that it would retry with the same stale value
                // forever.
                uint64_t old = lumo_atomic_load64(&swapped64), found;
                while ((found = lumo_atomic_cas64_fetch(&swapped64, old + 3, old)) != old) old = found;
            }
        });
    // The threads use these locals by reference, and the counters are read plainly below, so every
    // thread has to be finished first.
    for (auto &t : pool) t.join();
    EXPECT_EQ(added, (uint32_t)(threads * rounds));
    EXPECT_EQ(swapped, (uint32_t)(threads * rounds));
    EXPECT_EQ(swapped64, 3ull * threads * rounds);
}

// ---------------------------------------------------------------------------------------------------------
// Locks

TEST(PlatformLocks, BlockLayout) {
    // Shifts of 0, 4, 8 and 12 place the block at different distances from a 16-byte boundary. The
    // 16 spare bytes in storage make it fit at each shift and leave at least 4 bytes behind it to
    // watch.
    for (size_t shift = 0; shift < 16; shift += 4) {
        alignas(16) unsigned char storage[LUMO_MUTEX_BLOCK_SIZE + 16];
        unsigned char *block = storage + shift;
        // The zeros let the loops at the end recognise a write before or after the block.
        std::memset(storage, 0, sizeof storage);
        ASSERT_EQ(lumo_mutex_init(block, 0), 1);
        void *start = nullptr;
        // The last pointer-sized bytes of the block hold the address of the aligned part inside
        // it. memcpy reads them without requiring that this field be aligned for a pointer.
        std::memcpy(&start, block + LUMO_MUTEX_BLOCK_SIZE - sizeof(void *), sizeof start);
        EXPECT_EQ((uintptr_t)start % 16, 0u);
        // Just one address in the 16 bytes from block on is a multiple of 16, so the three checks
        // fix the result: block itself at shift 0, block + 12 at shift 4.
        EXPECT_GE((unsigned char *)start, block);
        EXPECT_LT((unsigned char *)start, block + 16);
        // A full cycle comes before the check of the surrounding bytes, so that stray writes by
        // lock, unlock and destroy are caught as well as those by init.
        lumo_mutex_lock(block);
        lumo_mutex_unlock(block);
        lumo_mutex_destroy(block);
        // Nothing outside the block was written.
        for (size_t i = 0; i < shift; ++i) EXPECT_EQ(storage[i], 0);
        for (size_t i = shift + LUMO_MUTEX_BLOCK_SIZE; i < sizeof storage; ++i) EXPECT_EQ(storage[i], 0);
    }
}

// The parameter is the kind handed to lumo_mutex_init. The same behaviour is demanded of each
// kind, whatever kernel object stands behind it.
class PlatformLockKinds : public ::testing::TestWithParam<int32_t> {};

TEST_P(PlatformLockKinds, RecursiveAndExclusive) {
    LumoMutexBlock lock;
    ASSERT_EQ(lumo_mutex_init(&lock, GetParam()), 1);
    lumo_mutex_lock(&lock);
    lumo_mutex_lock(&lock);  // the owner may take it again
    // A successful try by the owner counts as a further hold. There are now three, which is why
    // three unlocks follow.
    EXPECT_EQ(lumo_mutex_trylock(&lock), 1);
    int32_t other = -1;
    // The try has to come from another thread, since the owner's own would succeed. other starts
    // at -1, so a call that stored nothing would not pass for a refusal, and the join makes the
    // result readable.
    std::thread([&] { other = lumo_mutex_trylock(&lock); }).join();
    EXPECT_EQ(other, 0);
    lumo_mutex_unlock(&lock);
    lumo_mutex_unlock(&lock);
    lumo_mutex_unlock(&lock);
    std::thread([&] {
        other = lumo_mutex_trylock(&lock);
        // The thread that took the lock must give it back before it ends, or the counting threads
        // below would wait for an owner that no longer exists.
        if (other) lumo_mutex_unlock(&lock);
    }).join();
    EXPECT_EQ(other, 1);

    const int threads = 6, rounds = 5000;
    long counter = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lumo_mutex_lock(&lock);
                // The read and the write are separate statements on a plain long. Two threads
                // inside together would both store seen + 1 and lose a count, and the total would
                // miss 6 x 5,000 = 30,000.
                long seen = counter;
                counter = seen + 1;
                lumo_mutex_unlock(&lock);
            }
        });
    for (auto &t : pool) t.join();
    EXPECT_EQ(counter, (long)threads * rounds);

    // A thread that finds the lock held waits until the owner's last leave, then holds it itself, even
    // when the owner had taken it more than once.
    std::atomic<int> stage{0};
    lumo_mutex_lock(&lock);
    lumo_mutex_lock(&lock);
    std::thread waiter([&] {
        // Stage 1 only says that the waiter is about to ask for the lock, not that it is already
        // waiting, so the main thread yields for a while before it looks.
        stage = 1;
        lumo_mutex_lock(&lock);
        stage = 3;
        lumo_mutex_unlock(&lock);
    });
    while (stage.load() == 0) std::this_thread::yield();
    // The yields give a wrongly admitted waiter time to reach stage 3. A correct lock passes
    // however the threads are scheduled.
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1) << "entered while held";
    lumo_mutex_unlock(&lock);
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1) << "entered while still held once";
    // Stage 2 must be stored before the last unlock. Stored after it, it could overwrite the
    // waiter's 3 and fail the check below.
    stage = 2;
    lumo_mutex_unlock(&lock);
    waiter.join();
    EXPECT_EQ(stage.load(), 3);
    EXPECT_EQ(lumo_mutex_trylock(&lock), 1) << "free again";
    lumo_mutex_unlock(&lock);
    lumo_mutex_destroy(&lock);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformLockKinds, ::testing::Values(0, 1, 2));

TEST(PlatformLocks, NoLockDoesNothing) {
    LumoMutexBlock lock;
    // A local block has arbitrary contents, and the calls below rely on zeros meaning that there
    // is no lock.
    std::memset(&lock, 0, sizeof lock);
    lumo_mutex_lock(&lock);  // never created
    lumo_mutex_unlock(&lock);
    // The answer is 0, so a caller does not believe it holds a lock that does not exist.
    EXPECT_EQ(lumo_mutex_trylock(&lock), 0);
    lumo_mutex_destroy(&lock);
    ASSERT_EQ(lumo_mutex_init(&lock, 0), 1);
    // Destroy puts the block back into the no-lock state, so the calls after it return at once, as
    // they did on the zeroed block.
    lumo_mutex_destroy(&lock);
    lumo_mutex_lock(&lock);  // destroyed
    lumo_mutex_unlock(&lock);
    lumo_mutex_destroy(&lock);
}

// Which kernel primitive each kind gets, with and without the optional functions.
TEST(PlatformLocks, KindsOverTheKernelTable) {
    struct Case {
        // The two flags say which optional functions the kernel table offers. The three counts are
        // the objects and the spin settings that init must then ask for.
        int32_t kind;
        bool has_try, has_spin;
        int critical_sections, mutexes, spins;
    };
    // Kind 0 gets a critical section in both its rows. Kind 1 gets one only when try-enter exists
    // and otherwise falls back to a mutex, and kind 2 gets a mutex either way. A spin count is set
    // just where a critical section meets the spin function.
    const Case cases[] = {
        {0, true, true, 1, 0, 1},  {0, false, false, 1, 0, 0}, {1, true, true, 1, 0, 1},
        {1, false, true, 0, 1, 0}, {2, true, true, 0, 1, 0},   {2, false, false, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " try " << c.has_try << " spin " << c.has_spin);
        FakeKernel fake;
        // With more than one processor the spin count is 500. A single processor would give 1.
        fake.processor_count = 4;
        fake.has_try_enter = c.has_try;
        fake.has_init_spin = c.has_spin;
        FakeKernelScope scope(fake);
        LumoMutexBlock lock;
        ASSERT_EQ(lumo_mutex_init(&lock, c.kind), 1);
        EXPECT_EQ(fake.critical_sections, c.critical_sections);
        EXPECT_EQ(fake.mutexes, c.mutexes);
        ASSERT_EQ((int)fake.spin_counts.size(), c.spins);
        if (c.spins) {
            EXPECT_EQ(fake.spin_counts[0], 500u);
        }
        lumo_mutex_lock(&lock);
        lumo_mutex_lock(&lock);
        // In the row for kind 0 without try-enter the second thread would wait for a lock that
        // this thread releases only after the join, and the test would hang.
        if (c.kind != 0 || c.has_try) {  // a plain lock without try-lock would wait instead
            int32_t other = -1;
            std::thread([&] { other = lumo_mutex_trylock(&lock); }).join();
            EXPECT_EQ(other, 0);
        }
        lumo_mutex_unlock(&lock);
        lumo_mutex_unlock(&lock);
        lumo_mutex_destroy(&lock);
        EXPECT_EQ(fake.deleted, 1);
        lumo_mutex_destroy(&lock);  // a second destroy finds no lock
        EXPECT_EQ(fake.deleted, 1);
    }
}

TEST(PlatformLocks, FailedMutexIsNoLock) {
    FakeKernel fake;
    // Kind 2 is used below because it asks for a mutex, so this failure reaches init.
    fake.mutex_create_fails = true;
    FakeKernelScope scope(fake);
    LumoMutexBlock lock;
    EXPECT_EQ(lumo_mutex_init(&lock, 2), 0);
    // The block was not cleared beforehand, so the failed init itself must have marked it as
    // having no lock. Otherwise these calls would work on stray bytes.
    lumo_mutex_lock(&lock);
    lumo_mutex_unlock(&lock);
    lumo_mutex_destroy(&lock);
    EXPECT_EQ(fake.deleted, 0);
}

TEST(PlatformLocks, LockKeepsTheTableItWasMadeWith) {
    LumoMutexBlock lock;
    // fake is declared outside the inner scope because the lock goes on calling it after the scope
    // has ended.
    FakeKernel fake;
    {
        FakeKernelScope scope(fake);
        ASSERT_EQ(lumo_mutex_init(&lock, 0), 1);
    }
    lumo_mutex_lock(&lock);
    lumo_mutex_unlock(&lock);
    lumo_mutex_destroy(&lock);
    // The deletion is counted in fake although its table is no longer the current one, so the
    // block itself remembers which table to call.
    EXPECT_EQ(fake.deleted, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Time of day

static LumoTimeFields fields(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                             uint16_t second, uint16_t ms, uint16_t weekday) {
    // Values are stored unchecked, so invalid dates can be built too. Months count from 0, and so
    // do weekdays, starting with Sunday: 1 January 1970, a Thursday, has month 0, day 1 and
    // weekday 4.
    LumoTimeFields f;
    f.year = year;
    f.month = month;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    f.millisecond = ms;
    f.weekday = weekday;
    return f;
}

static void expect_fields(const LumoTimeFields &got, const LumoTimeFields &want) {
    // Comparing member by member makes a failure name the field and leaves any padding out of it.
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
    EXPECT_EQ(got.millisecond, want.millisecond);
    EXPECT_EQ(got.weekday, want.weekday);
}

TEST(PlatformTimeOfDay, KnownDatesBothWays) {
    struct Case {
        int64_t ms;
        LumoTimeFields f;
    };
    // The row for -1 shows that times before 1970 round down: one millisecond before the epoch is
    // 23:59:59.999 on 31 December 1969, not a negative fraction of the first day.
    const Case cases[] = {
        {0, fields(1970, 0, 1, 0, 0, 0, 0, 4)},
        {-1, fields(1969, 11, 31, 23, 59, 59, 999, 3)},
        {951782400000, fields(2000, 1, 29, 0, 0, 0, 0, 2)},  // leap day
        {1700000000123, fields(2023, 10, 14, 22, 13, 20, 123, 2)},
        {-11644473600000, fields(1601, 0, 1, 0, 0, 0, 0, 1)},  // the first day of file times
        {253402300799999, fields(9999, 11, 31, 23, 59, 59, 999, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        LumoTimeFields got;
        lumo_time_to_fields(&got, c.ms);
        expect_fields(got, c.f);
        EXPECT_EQ(lumo_fields_to_time(&c.f), c.ms);
        LumoTimeFields other_weekday = c.f;
        // No row has weekday 6, so this is a real change in each of them.
        other_weekday.weekday = 6;  // ignored
        EXPECT_EQ(lumo_fields_to_time(&other_weekday), c.ms);
    }
}

TEST(PlatformTimeOfDay, FailuresGiveDefaults) {
    // The first value lies one millisecond before 1601. The extremes overflow when turned into
    // units of 100 ns. INT64_MAX / 10000 survives the multiplication by 10,000 but overflows when
    // the distance from 1601 to 1970 is added.
    const int64_t outside[] = {-11644473600001, INT64_MIN, INT64_MAX, INT64_MAX / 10000};
    for (int64_t ms : outside) {
        SCOPED_TRACE(ms);
        LumoTimeFields got;
        // The pattern exposes any field that a failed conversion leaves unwritten.
        std::memset(&got, 0x55, sizeof got);
        lumo_time_to_fields(&got, ms);
        // The default has weekday 0, while a true conversion of time 0 gives 4, so the two can be
        // told apart.
        expect_fields(got, fields(1970, 0, 1, 0, 0, 0, 0, 0));
    }
    // With months from 0, month 12 is one past December and {3, 31} is 31 April. 29 February fails
    // in 2001 and in 1900, which divides by 100 but not by 400. The year 1600 lies before the
    // first file time.
    const LumoTimeFields invalid[] = {
        fields(2001, 12, 1, 0, 0, 0, 0, 0),  fields(2001, 1, 29, 0, 0, 0, 0, 0), fields(2000, 0, 0, 0, 0, 0, 0, 0),
        fields(2000, 3, 31, 0, 0, 0, 0, 0),  fields(2000, 0, 1, 24, 0, 0, 0, 0), fields(2000, 0, 1, 0, 60, 0, 0, 0),
        fields(2000, 0, 1, 0, 0, 60, 0, 0),  fields(2000, 0, 1, 0, 0, 0, 1000, 0), fields(1600, 11, 31, 0, 0, 0, 0, 0),
        fields(1900, 1, 29, 0, 0, 0, 0, 0),  fields(2000, 0xFFFF, 1, 0, 0, 0, 0, 0),
    };
    for (const LumoTimeFields &f : invalid) {
        SCOPED_TRACE(testing::Message() << f.year << "-" << f.month << "-" << f.day);
        // The failure value 0 is also the valid time of 1 January 1970, so a caller cannot tell
        // the two apart by the result.
        EXPECT_EQ(lumo_fields_to_time(&f), 0);
    }
    LumoTimeFields feb29 = fields(2000, 1, 29, 12, 0, 0, 0, 0);
    // The same date converts here, so the 0 it gives at the end of the test comes from the failing
    // kernel call and not from the date.
    EXPECT_NE(lumo_fields_to_time(&feb29), 0);

    FakeKernel fake;
    fake.file_to_system_fails = true;
    fake.system_to_file_fails = true;
    FakeKernelScope scope(fake);
    LumoTimeFields got;
    lumo_time_to_fields(&got, 1700000000000);
    expect_fields(got, fields(1970, 0, 1, 0, 0, 0, 0, 0));
    EXPECT_EQ(lumo_fields_to_time(&feb29), 0);
}

TEST(PlatformTimeOfDay, CurrentTimeRoundsTowardZero) {
    // This is the start of 1970 as a file time, in units of 100 ns since 1601.
    const uint64_t epoch = 116444736000000000ull;
    struct Case {
        uint64_t file_time;
        int64_t ms;
    };
    // 12345678 units are 1234.5678 ms and give 1234. 15,000 units before the epoch are -1.5 ms and
    // give -1, where rounding down would give -2, and -0.5 ms gives 0.
    const Case cases[] = {{epoch, 0},          {epoch + 12345678, 1234}, {epoch - 15000, -1},
                          {epoch - 5000, 0},    {0, -11644473600000}};
    FakeKernel fake;
    fake.has_file_time = true;
    FakeKernelScope scope(fake);
    for (const Case &c : cases) {
        // The value changes while the same scope is active, so the time has to be read anew at
        // each call.
        fake.file_time = c.file_time;
        EXPECT_EQ(lumo_current_time_ms(), c.ms) << c.file_time;
    }
    fake.bias = -120;
    EXPECT_EQ(lumo_timezone_bias(), -120);
}

TEST(PlatformTimeOfDay, SystemClockAndZone) {
    int64_t now = lumo_current_time_ms();
    int64_t reference = (int64_t)time(nullptr) * 1000;
    // time() drops the fraction of a second, so a gap of nearly 1000 ms is normal. The rest of the
    // allowance covers delays between the two reads.
    EXPECT_LT(std::llabs(now - reference), 5000);

    const char *saved = getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. After this, saved
    // serves only to tell whether the variable existed.
    std::string keep = saved ? saved : "";
    // The bias is UTC minus local standard time in minutes, so zones west of Greenwich are
    // positive: EST5 gives 300 and IST-5:30 gives -330. The last row has daylight saving all year
    // round and must still give 300.
    struct Case {
        const char *zone;
        int32_t bias;
    };
    // Daylight saving is not part of the bias, whatever the date.
    const Case cases[] = {{"UTC0", 0}, {"EST5EDT,M3.2.0,M11.1.0", 300}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60},
                          {"IST-5:30", -330}, {"EST5EDT,J1/0,J365/25", 300}};
    for (const Case &c : cases) {
        setenv("TZ", c.zone, 1);
        // The C library has to be told to read TZ again after each change.
        tzset();
        EXPECT_EQ(lumo_timezone_bias(), c.bias) << c.zone;
    }
    // An unset TZ and an empty one can mean different zones, so the variable is removed again if
    // it was not there before.
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---------------------------------------------------------------------------------------------------------
// Pages and environment

TEST(PlatformPages, AllocateAndFree) {
    const size_t sizes[] = {1, 4096, 32768, 131072 + 5};
    for (size_t size : sizes) {
        size_t actual = size;
        unsigned char *block = (unsigned char *)lumo_default_page_alloc(nullptr, size, &actual);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ((uintptr_t)block % 16, 0u);
        // The allocator may provide more than was asked for. Everything up to actual belongs to
        // the caller and must arrive zeroed.
        EXPECT_GE(actual, size);
        for (size_t i = 0; i < actual; ++i) ASSERT_EQ(block[i], 0);
        std::memset(block, 0xAB, actual);  // the whole usable size is writable
        lumo_default_page_free(nullptr, block);
    }
    void *no_actual = lumo_default_page_alloc(nullptr, 100, nullptr);
    ASSERT_NE(no_actual, nullptr);
    lumo_default_page_free(nullptr, no_actual);
    lumo_default_page_free(nullptr, nullptr);
    size_t actual = 0;
    // A request for nothing gives null instead of an empty block. SIZE_MAX - 8 is close enough to
    // the limit that adding even 16 bytes would wrap round to 7, so it must be refused and not
    // turned into a tiny block.
    EXPECT_EQ(lumo_default_page_alloc(nullptr, 0, &actual), nullptr);
    EXPECT_EQ(lumo_default_page_alloc(nullptr, SIZE_MAX - 8, &actual), nullptr);
}

TEST(PlatformPages, QueryFailureReportsTheRequestedSize) {
    FakeKernel fake;
    fake.page_query_fails = true;
    FakeKernelScope scope(fake);
    size_t actual = 0;
    void *block = lumo_default_page_alloc(nullptr, 1000, &actual);
    ASSERT_NE(block, nullptr);
    // The block itself is good, only its real size is unknown, so the caller is told the one size
    // that is certain.
    EXPECT_EQ(actual, 1000u);
    lumo_default_page_free(nullptr, block);
}

TEST(PlatformEnvironment, ReadCutAndMissing) {
    setenv("LUMO_TEST_VARIABLE", "abcdef", 1);
    char buffer[16];
    // The result counts the terminating zero: six characters give 7. That leaves 0 free to mean
    // that the variable does not exist, while an empty one gives 1.
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "abcdef");
    std::memset(buffer, 'x', sizeof buffer);
    // With room for 4 bytes, three characters and the terminator are stored, yet the result is
    // still the full 7. A result above the buffer size therefore tells the caller that the text
    // was cut.
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, 4), 7);
    EXPECT_STREQ(buffer, "abc");
    // This is the first byte past the size that was passed, and it must keep its filling.
    EXPECT_EQ(buffer[4], 'x');
    // Without a buffer the call only reports the size needed.
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", nullptr, 0), 7);
    setenv("LUMO_TEST_VARIABLE", "", 1);
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    unsetenv("LUMO_TEST_VARIABLE");
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 0);
    EXPECT_EQ(lumo_get_environment(nullptr, buffer, sizeof buffer), 0);
}
