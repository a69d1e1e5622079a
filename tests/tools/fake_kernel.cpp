/*
 * Builds a kernel function table whose entries take the FakeKernel back out of the context
 * pointer, then answer from its fields, log the call, or forward to the system's table, and many
 * do two of these. The constructor fills the table, and FakeKernelScope nulls the optional entries
 * switched off and installs it for its lifetime. Another thread can be stopped in a sleep or
 * before a critical-section entry: it waits in park, while the test's thread uses wait_parked,
 * step and release. Those four share one mutex, one condition variable and a count of grants,
 * apart from the mutex that guards the logs.
 */
#include "fake_kernel.h"

#include <chrono>
#include <cstring>

namespace {

FakeKernel &fake(void *context) { return *static_cast<FakeKernel *>(context); }
// Forwarded calls must pass this table's own context, never the c they received, because c points
// at the fake.
const LumoKernel &sys() { return *lumo_kernel_system(); }

int32_t performance_frequency(void *c, uint64_t *frequency) {
    // With the counter switched off the output is left unwritten, so a caller has to test the
    // result before using it.
    if (!fake(c).has_counter) return 0;
    *frequency = fake(c).frequency;
    return 1;
}

int32_t performance_counter(void *c, uint64_t *counter) {
    if (!fake(c).has_counter) return 0;
    *counter = fake(c).counter;
    return 1;
}

uint32_t tick_count(void *c) {
    FakeKernel &f = fake(c);
    ++f.tick_reads;
    // The hook runs before the tick is read, so a change it makes shows in this very read: with
    // tick at 10 and a hook that adds 5, the caller gets 15.
    if (f.on_tick_count) f.on_tick_count();
    return f.tick;
}

uint32_t multimedia_time(void *c) {
    FakeKernel &f = fake(c);
    // The sum is unsigned 32-bit and wraps past its maximum, which lets a test place the clock
    // just before a wrap.
    return f.multimedia + (f.multimedia_follows ? f.multimedia_follows() : 0u);
}

bool other_thread(const FakeKernel &f) { return std::this_thread::get_id() != f.host(); }

void time_begin_period(void *c, uint32_t ms) {
    // Requests for another period than 1 ms are ignored, so the counter can be compared directly
    // with the one in time_end_period.
    if (ms == 1) ++fake(c).begin_period;
}

void time_end_period(void *c, uint32_t ms) {
    if (ms == 1) ++fake(c).end_period;
}

uint64_t cycle_counter(void *c) { return fake(c).cycles; }

uint32_t processor_count(void *c) { return fake(c).processor_count; }

int32_t logical_processor_information(void *c, LumoProcessorRecord *records, uint32_t *length) {
    FakeKernel &f = fake(c);
    if (f.processor_information_fails) return 0;
    uint32_t needed = static_cast<uint32_t>(f.records.size() * sizeof(LumoProcessorRecord));
    // The usual two-call protocol: a null or short buffer gets the needed byte count and 0, and
    // the caller comes back with enough room. The forced failure above leaves the length
    // untouched, so the two kinds of 0 can be told apart.
    if (!records || *length < needed) {
        *length = needed;
        return 0;
    }
    // Without records the vector's data pointer may be null, so the copy is skipped; a non-null
    // buffer then succeeds with length 0.
    if (needed) std::memcpy(records, f.records.data(), needed);
    *length = needed;
    return 1;
}

int32_t cpu_hyperthreading(void *c) { return fake(c).hyperthreading ? 1 : 0; }

void *thread_create_suspended(void *c, void *storage, uint32_t stack_size, LumoKernelThreadStart start,
                              void *parameter, uint32_t *thread_id) {
    if (fake(c).thread_create_fails) return nullptr;
    // Logged before the system is asked, so a size stays in the list even if the real creation
    // fails; the forced failure above leaves no entry.
    fake(c).locked([&] { fake(c).stack_sizes.push_back(stack_size); });
    return sys().thread_create_suspended(sys().context, storage, stack_size, start, parameter, thread_id);
}

void thread_resume(void *c, void *handle) {
    ++fake(c).resumes;
    sys().thread_resume(sys().context, handle);
}

int32_t thread_stack_bounds(void *c, uintptr_t *low, uintptr_t *high) {
    // Only when both bounds are zero are they unknown; one non-zero bound is enough for both to be
    // reported.
    if (fake(c).stack_low == 0 && fake(c).stack_high == 0) return 0;
    *low = fake(c).stack_low;
    *high = fake(c).stack_high;
    return 1;
}

void *thread_current(void *) { return sys().thread_current(sys().context); }

int32_t thread_get_priority(void *, void *handle) { return sys().thread_get_priority(sys().context, handle); }

int32_t thread_set_priority(void *c, void *handle, int32_t priority) {
    fake(c).locked([&] { fake(c).priorities_set.push_back({handle, priority}); });
    return sys().thread_set_priority(sys().context, handle, priority);
}

int32_t thread_set_ideal_processor(void *c, void *handle, uint32_t processor) {
    // The placement is recorded but not applied to the real thread, so a test may name processors
    // that the machine running it does not have.
    fake(c).placements.push_back({handle, true, processor});
    return 1;
}

int32_t thread_set_affinity(void *c, void *handle, uint64_t mask) {
    fake(c).placements.push_back({handle, false, mask});
    return 1;
}

int32_t debugger_present(void *c) { return fake(c).debugger ? 1 : 0; }

void thread_set_name(void *c, uint32_t thread_id, const char *name) {
    fake(c).locked([&] { fake(c).names.push_back({thread_id, name}); });
}

int32_t thread_join(void *, void *handle) { return sys().thread_join(sys().context, handle); }

void thread_close(void *, void *handle) { sys().thread_close(sys().context, handle); }

void critical_section_init(void *c, void *storage) {
    ++fake(c).critical_sections;
    sys().critical_section_init(sys().context, storage);
}

void critical_section_init_spin(void *c, void *storage, uint32_t spin) {
    ++fake(c).critical_sections;
    fake(c).spin_counts.push_back(spin);
    // Forwards to the plain initialiser, so the spin count is recorded but has no effect on the
    // real lock.
    sys().critical_section_init(sys().context, storage);
}

// One counter for each thread, so a thread sees just its own holdings. It is shared by all fakes,
// and a section entered through the fake must also be left through it for the count to return to
// zero.
thread_local int t_locks_held = 0;

void critical_section_enter(void *c, void *storage) {
    FakeKernel &f = fake(c);
    // The test's own thread is never counted or parked here, otherwise it would block with nobody
    // left to step it.
    if (f.hold_skip.load() >= 0 && other_thread(f)) {
        int skip = f.hold_skip.load();
        if (skip == 0) {
            // Disarmed before parking, so the hold works once. After hold_at_lock(2), two entries
            // by other threads pass, taking the value to 1 and 0, and the third one parks.
            f.hold_skip = -1;
            f.park(true);
        } else {
            f.hold_skip = skip - 1;
        }
    }
    // Comes after the parking, so a thread stopped here does not yet own this section and the
    // test's thread can still enter it.
    sys().critical_section_enter(sys().context, storage);
    t_locks_held++;
}

int32_t critical_section_try_enter(void *, void *storage) {
    int32_t entered = sys().critical_section_try_enter(sys().context, storage);
    // A failed try leaves the count alone, since no matching leave will follow. Tries also take no
    // part in the hold_skip countdown.
    if (entered) t_locks_held++;
    return entered;
}

void critical_section_leave(void *, void *storage) {
    t_locks_held--;
    sys().critical_section_leave(sys().context, storage);
}

void critical_section_delete(void *c, void *storage) {
    ++fake(c).deleted;
    sys().critical_section_delete(sys().context, storage);
}

void *mutex_create(void *c, void *storage) {
    if (fake(c).mutex_create_fails) return nullptr;
    ++fake(c).mutexes;
    return sys().mutex_create(sys().context, storage);
}

// Mutex calls do not touch t_locks_held, so locks_held speaks of critical sections alone.
void mutex_wait(void *, void *handle) { sys().mutex_wait(sys().context, handle); }

int32_t mutex_try_wait(void *, void *handle) { return sys().mutex_try_wait(sys().context, handle); }

void mutex_release(void *, void *handle) { sys().mutex_release(sys().context, handle); }

void mutex_close(void *c, void *handle) {
    ++fake(c).deleted;
    sys().mutex_close(sys().context, handle);
}

void sleep_ms(void *c, uint32_t ms) {
    FakeKernel &f = fake(c);
    // Read while the sleep is in progress, so a priority that the caller changes just for the
    // sleep is caught.
    int32_t priority = sys().thread_get_priority(sys().context, sys().thread_current(sys().context));
    // Both lists grow under one lock and keep matching indexes. The lock is released before
    // parking or running the hook, so the test can read the logs through locked() while the thread
    // is parked, and the hook may call locked() itself.
    f.locked([&] {
        f.sleeps.push_back(ms);
        f.sleep_priorities.push_back(priority);
    });
    // No real time passes in this function: another thread parks or returns at once, and the
    // thread that made the fake runs the hook or returns at once.
    if (f.park_others && other_thread(f)) f.park(false);
    if (f.on_sleep && !other_thread(f)) f.on_sleep(ms);
}

int32_t get_environment(void *c, const char *name, char *buffer, uint32_t capacity) {
    auto it = fake(c).environment.find(name);
    if (it == fake(c).environment.end()) return 0;
    const std::string &value = it->second;
    // Leaves early because capacity - 1 would wrap around for zero; the buffer is not touched.
    if (capacity == 0) return static_cast<int32_t>(value.size() + 1);
    size_t copy = std::min<size_t>(value.size(), capacity - 1);
    std::memcpy(buffer, value.data(), copy);
    buffer[copy] = 0;
    // The result is the full size with the terminator, even when the copy was cut. For the value
    // "abc" and capacity 2 the buffer gets "a" and the result is 4. A variable set to an empty
    // value gives 1, while an unset one gives 0.
    return static_cast<int32_t>(value.size() + 1);
}

uint64_t system_time_as_file_time(void *c) {
    if (fake(c).has_file_time) return fake(c).file_time;
    return sys().system_time_as_file_time(sys().context);
}

int32_t file_time_to_system_time(void *c, uint64_t file_time, LumoKernelSystemTime *out) {
    if (fake(c).file_to_system_fails) return 0;
    return sys().file_time_to_system_time(sys().context, file_time, out);
}

int32_t system_time_to_file_time(void *c, const LumoKernelSystemTime *time, uint64_t *out) {
    if (fake(c).system_to_file_fails) return 0;
    return sys().system_time_to_file_time(sys().context, time, out);
}

int32_t timezone_bias(void *c) { return fake(c).bias; }

void *library_load(void *c, const char *path) {
    FakeKernel &f = fake(c);
    f.locked([&] { f.library_loads.push_back(path); });
    return sys().library_load(sys().context, path);
}

void *library_symbol(void *, void *library, const char *name) {
    return sys().library_symbol(sys().context, library, name);
}

void library_free(void *, void *library) { sys().library_free(sys().context, library); }

int32_t answer_directory(const std::string &text, char *buffer, uint32_t capacity) {
    // The text is copied whole or not at all. Four characters need a capacity of 5 and return 4,
    // as the terminator is not counted in the result; a capacity of 4 returns 0 and leaves the
    // buffer alone.
    if (text.size() + 1 > capacity) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int32_t>(text.size());
}

int32_t kernel_module_directory(void *c, char *buffer, uint32_t capacity) {
    if (!fake(c).module_directory.empty()) return answer_directory(fake(c).module_directory, buffer, capacity);
    return sys().module_directory(sys().context, buffer, capacity);
}

int32_t kernel_system_directory(void *c, char *buffer, uint32_t capacity) {
    if (!fake(c).system_directory.empty()) return answer_directory(fake(c).system_directory, buffer, capacity);
    return sys().system_directory(sys().context, buffer, capacity);
}

void *page_alloc(void *, size_t size) { return sys().page_alloc(sys().context, size); }

void page_free(void *, void *block) { sys().page_free(sys().context, block); }

int32_t page_query(void *c, const void *block, size_t *region) {
    if (fake(c).page_query_fails) return 0;
    return sys().page_query(sys().context, block, region);
}

}  // namespace

FakeKernel::FakeKernel() {
    std::memset(&table_, 0, sizeof table_);
    // The entries find the fake through this address, so the object must stay where it is while
    // its table is in use.
    table_.context = this;
    table_.performance_frequency = performance_frequency;
    table_.performance_counter = performance_counter;
    table_.tick_count = tick_count;
    table_.multimedia_time = multimedia_time;
    table_.time_begin_period = time_begin_period;
    table_.time_end_period = time_end_period;
    table_.cycle_counter = cycle_counter;
    // The qualifier is needed because the member processor_count hides the function of the same
    // name inside this constructor.
    table_.processor_count = ::processor_count;
    table_.logical_processor_information = logical_processor_information;
    table_.cpu_hyperthreading = cpu_hyperthreading;
    table_.thread_create_suspended = thread_create_suspended;
    table_.thread_resume = thread_resume;
    table_.thread_current = thread_current;
    table_.thread_get_priority = thread_get_priority;
    table_.thread_set_priority = thread_set_priority;
    table_.thread_set_ideal_processor = thread_set_ideal_processor;
    table_.thread_set_affinity = thread_set_affinity;
    table_.debugger_present = debugger_present;
    table_.thread_set_name = thread_set_name;
    table_.thread_join = thread_join;
    table_.thread_close = thread_close;
    table_.thread_stack_bounds = thread_stack_bounds;
    table_.critical_section_init = critical_section_init;
    table_.critical_section_init_spin = critical_section_init_spin;
    table_.critical_section_enter = critical_section_enter;
    table_.critical_section_try_enter = critical_section_try_enter;
    table_.critical_section_leave = critical_section_leave;
    table_.critical_section_delete = critical_section_delete;
    table_.mutex_create = mutex_create;
    table_.mutex_wait = mutex_wait;
    table_.mutex_try_wait = mutex_try_wait;
    table_.mutex_release = mutex_release;
    table_.mutex_close = mutex_close;
    table_.sleep = sleep_ms;
    table_.get_environment = get_environment;
    table_.system_time_as_file_time = system_time_as_file_time;
    table_.file_time_to_system_time = file_time_to_system_time;
    table_.system_time_to_file_time = system_time_to_file_time;
    table_.timezone_bias = timezone_bias;
    table_.page_alloc = page_alloc;
    table_.page_free = page_free;
    table_.page_query = page_query;
    table_.library_load = library_load;
    table_.library_symbol = library_symbol;
    table_.library_free = library_free;
    table_.module_directory = kernel_module_directory;
    table_.system_directory = kernel_system_directory;
    // The constructing thread becomes the one that is never parked, so the fake has to be made on
    // the thread that will do the stepping.
    host_ = std::this_thread::get_id();
}

int FakeKernel::locks_held() { return t_locks_held; }

void FakeKernel::park(bool at_lock) {
    (void)at_lock;
    std::unique_lock<std::mutex> lock(park_mutex_);
    parked_ = true;
    park_count_++;
    park_cv_.notify_all();
    // Waits for a grant or for park_others to be off. With park_others already off this returns at
    // once, though the park is still counted, so a hold at a lock stops a thread only while
    // park_others is set.
    park_cv_.wait(lock, [&] { return grants_ > 0 || !park_others.load(); });
    // Each grant lets one park through and is used up here; a thread let go by release may find
    // none to take.
    if (grants_ > 0) grants_--;
    parked_ = false;
}

bool FakeKernel::wait_parked(int timeout_ms) {
    std::unique_lock<std::mutex> lock(park_mutex_);
    return park_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return parked_; });
}

bool FakeKernel::step(int timeout_ms) {
    std::unique_lock<std::mutex> lock(park_mutex_);
    // The count is taken before the grant, so the wait below needs a new park and not the one
    // being left. From count 3, the thread wakes, runs on and parks again as number 4, and only
    // then does step return true.
    int before = park_count_;
    grants_++;
    park_cv_.notify_all();
    return park_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return park_count_ > before && parked_; });
}

void FakeKernel::hold_at_lock(int skip) { hold_skip = skip; }

void FakeKernel::release() {
    std::lock_guard<std::mutex> lock(park_mutex_);
    // Changed under the mutex that park waits with, so the change cannot fall between a parked
    // thread's test of the condition and its wait, which would lose the wake-up.
    park_others = false;
    hold_skip = -1;
    park_cv_.notify_all();
}

int FakeKernel::parks() const {
    std::lock_guard<std::mutex> lock(park_mutex_);
    return park_count_;
}

void FakeKernel::set_topology(uint32_t count, const std::vector<uint64_t> &cores,
                              const std::vector<uint64_t> &packages) {
    // The count is stored as given and not derived from the masks, so a test may make them
    // disagree. Count 4 with cores {3, 12} and package {15} gives three records, cores first.
    processor_count = count;
    has_processor_information = true;
    records.clear();
    auto add = [this](uint64_t mask, uint32_t relationship) {
        LumoProcessorRecord r;
        std::memset(&r, 0, sizeof r);
        r.mask = mask;
        r.relationship = relationship;
        records.push_back(r);
    };
    for (uint64_t m : cores) add(m, LUMO_PROCESSOR_CORE);
    for (uint64_t m : packages) add(m, LUMO_PROCESSOR_PACKAGE);
}

// The optional entries are present or null according to the fake's switches at install time.
FakeKernelScope::FakeKernelScope(FakeKernel &fake) {
    // The cast is sound because the table is a plain member of a fake passed as non-const. The
    // installed pointer leads into that fake, so the fake must outlive the scope.
    LumoKernel *table = const_cast<LumoKernel *>(fake.table());
    table->logical_processor_information = fake.has_processor_information ? logical_processor_information : nullptr;
    table->thread_set_ideal_processor = fake.has_ideal_processor ? thread_set_ideal_processor : nullptr;
    table->debugger_present = fake.has_debugger_check ? debugger_present : nullptr;
    table->thread_set_name = fake.has_thread_naming ? thread_set_name : nullptr;
    table->critical_section_init_spin = fake.has_init_spin ? critical_section_init_spin : nullptr;
    table->critical_section_try_enter = fake.has_try_enter ? critical_section_try_enter : nullptr;
    table->library_load = fake.has_libraries ? library_load : nullptr;
    table->library_symbol = fake.has_libraries ? library_symbol : nullptr;
    table->library_free = fake.has_libraries ? library_free : nullptr;
    lumo_platform_reset_internal();
    previous_ = lumo_kernel_install(table);
}

FakeKernelScope::~FakeKernelScope() {
    // The earlier table goes back before the reset, so state gathered through the fake is dropped
    // once the fake is no longer installed.
    lumo_kernel_install(previous_);
    lumo_platform_reset_internal();
}
