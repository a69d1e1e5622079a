// A fake kernel table for platform tests. Clock sources, processor records, environment variables and the
// optional functions are set by the test; threads, locks, pages, libraries and time conversions forward to
// the system's table unless a failure is asked for. Calls worth checking are logged (under the fake's
// mutex, since other threads log too: read the logs while no other thread runs, or through locked()). The
// has_* switches decide which optional entries exist; they take effect when the fake is installed.
// The fake can also step another thread: with park_others set, every thread but the one that made the fake
// parks in each sleep (and, when asked, before a critical-section entry) until the test lets it go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo_kernel.h"

struct FakeKernel {
    // ---- clock ----
    bool has_counter = true;
    uint64_t frequency = 1000000;
    uint64_t counter = 0;
    uint32_t tick = 0;
    uint32_t multimedia = 0;
    std::function<uint32_t()> multimedia_follows;  // when set, multimedia time = multimedia + what it gives
    uint64_t cycles = 0;
    std::function<void()> on_tick_count;  // runs inside each tick_count read
    int tick_reads = 0;
    int begin_period = 0;  // timeBeginPeriod(1) calls
    int end_period = 0;
    std::vector<uint32_t> sleeps;
    std::function<void(uint32_t)> on_sleep;  // runs inside each sleep of the thread that made the fake
    std::vector<int32_t> sleep_priorities;  // the calling thread's priority during each sleep

    // ---- processors ----
    uint32_t processor_count = 1;
    bool has_processor_information = false;
    bool processor_information_fails = false;
    std::vector<LumoProcessorRecord> records;
    bool hyperthreading = false;

    // ---- threads ----
    bool thread_create_fails = false;
    bool has_ideal_processor = true;
    bool has_debugger_check = true;
    bool debugger = true;
    bool has_thread_naming = true;
    struct Placement {
        void *handle;
        bool ideal;  // SetThreadIdealProcessor, else an affinity mask
        uint64_t value;
    };
    std::vector<Placement> placements;
    std::vector<std::pair<void *, int32_t>> priorities_set;  // thread_set_priority calls
    std::vector<std::pair<uint32_t, std::string>> names;
    int resumes = 0;
    std::vector<uint32_t> stack_sizes;  // of the threads created
    // The calling thread's stack: unknown unless a test gives bounds (any thread gets the same answer).
    uintptr_t stack_low = 0, stack_high = 0;

    // ---- locks ----
    bool has_init_spin = true;
    bool has_try_enter = true;
    bool mutex_create_fails = false;
    int critical_sections = 0;  // initialised
    int mutexes = 0;            // created
    int deleted = 0;            // critical sections deleted plus mutexes closed
    std::vector<uint32_t> spin_counts;
    // Critical sections the calling thread holds (entered and not yet left).
    static int locks_held();

    // ---- environment, time of day, pages ----
    std::map<std::string, std::string> environment;
    bool has_file_time = false;  // else the system's current time
    uint64_t file_time = 0;
    bool file_to_system_fails = false;
    bool system_to_file_fails = false;
    int32_t bias = 0;
    bool page_query_fails = false;

    // ---- libraries ----
    bool has_libraries = true;
    std::vector<std::string> library_loads;  // the paths asked for, in order
    std::string module_directory;            // when not empty, answered instead of the system's
    std::string system_directory;            // likewise

    // ---- stepping another thread ----
    std::atomic<bool> park_others{false};
    // True once another thread is parked (within the time limit).
    bool wait_parked(int timeout_ms = 5000);
    // Lets the parked thread run until it parks again; false when it does not within the time limit.
    bool step(int timeout_ms = 5000);
    // Another thread's critical-section entry after `skip` others parks it too (once).
    void hold_at_lock(int skip);
    // Stops parking: the parked thread and every later sleep go on at once.
    void release();
    int parks() const;  // times another thread parked
    void park(bool at_lock);

    std::mutex mutex;  // guards the logs above
    template <typename F> auto locked(F f) {
        std::lock_guard<std::mutex> guard(mutex);
        return f();
    }

    FakeKernel();
    FakeKernel(const FakeKernel &) = delete;
    FakeKernel &operator=(const FakeKernel &) = delete;

    const LumoKernel *table() const { return &table_; }
    // Processor records: one core per mask, and one package per mask.
    void set_topology(uint32_t count, const std::vector<uint64_t> &cores, const std::vector<uint64_t> &packages);

    std::thread::id host() const { return host_; }
    std::atomic<int> hold_skip{-1};

  private:
    LumoKernel table_;
    std::thread::id host_;
    mutable std::mutex park_mutex_;
    std::condition_variable park_cv_;
    bool parked_ = false;
    int park_count_ = 0;
    int grants_ = 0;
};

// Installs a fake kernel with a fresh platform state, and restores the previous table (again with a fresh
// state) when it goes.
class FakeKernelScope {
  public:
    explicit FakeKernelScope(FakeKernel &fake);
    ~FakeKernelScope();
    FakeKernelScope(const FakeKernelScope &) = delete;
    FakeKernelScope &operator=(const FakeKernelScope &) = delete;

  private:
    const LumoKernel *previous_;
};
