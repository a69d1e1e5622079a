/*
 * Serves memory requests through a table of two static entry points, whose user pointer leads back
 * to the object. Each request is numbered and its size recorded before it is refused or served,
 * from the ordered region if there is one and it has room, else from the C library. The live_ map
 * ties each block handed out to its actual size, and release and the destructor work from it. One
 * mutex guards this state; region_take and region_holds do not lock it themselves, so allocate and
 * release call them with it held.
 */
#include "counting_allocator.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define REGION_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define REGION_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define REGION_POISON(block, bytes) ((void)(block), (void)(bytes))
#define REGION_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

// Between two blocks of the ordered region lies a gap that stays poisoned, as the C library's red zones are.
static const size_t k_region_gap = 16;

CountingAllocator::CountingAllocator() {
    // The table holds this object's address, so the object must stay in place while the table is
    // in use.
    table_.user = this;
    table_.alloc = &CountingAllocator::alloc_entry;
    table_.free = &CountingAllocator::free_entry;
}

CountingAllocator::~CountingAllocator() {
    // Blocks inside the region are not allocations of their own; they go with the region below.
    for (auto &entry : live_)
        if (!region_holds(entry.first)) test_aligned_free(const_cast<void *>(entry.first));
    if (region_) {
        // Goes up to region_high_, not region_used_, which drops to 0 whenever nothing is live
        // while the old gaps stay poisoned.
        REGION_UNPOISON(region_, region_high_);
        test_aligned_free(region_);
    }
}

void CountingAllocator::set_ordered(size_t region_bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does nothing if a region exists or a block is live.
    if (region_ || !live_.empty()) return;
    // Rounds up to a multiple of 16: 100 becomes 112.
    region_size_ = (region_bytes + 15) & ~size_t(15);
    region_ = static_cast<uint8_t *>(test_aligned_alloc(region_size_));
    // Without a region, allocate simply uses the C library.
    if (!region_) region_size_ = 0;
}

bool CountingAllocator::region_holds(const void *block) const {
    const uint8_t *b = static_cast<const uint8_t *>(block);
    return region_ && b >= region_ && b < region_ + region_size_;
}

// A block of the ordered region (bytes a multiple of 16), or null when it is full.
void *CountingAllocator::region_take(size_t bytes) {
    // Freed blocks are reused only for the same rounded size, the last one freed first.
    auto found = region_free_.find(bytes);
    uint8_t *block = nullptr;
    if (found != region_free_.end() && !found->second.empty()) {
        block = found->second.back();
        found->second.pop_back();
    } else if (region_size_ - region_used_ >= bytes + k_region_gap) {
        // The gap must fit too: a 64-byte region holds two 16-byte blocks, each taking 32 bytes.
        block = region_ + region_used_;
        region_used_ += bytes + k_region_gap;
        if (region_used_ > region_high_) region_high_ = region_used_;
        REGION_POISON(block + bytes, k_region_gap);
    }
    // A reused block was poisoned on release, and a fresh one may lie over gaps left from before
    // the region started afresh.
    if (block) REGION_UNPOISON(block, bytes);
    return block;
}

void CountingAllocator::set_extra(size_t extra) {
    std::lock_guard<std::mutex> lock(mutex_);
    extra_ = extra;
}

void CountingAllocator::fail_nth(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Turned into an absolute number: after 5 requests, n = 1 stores 6.
    fail_nth_ = n > 0 ? requests_ + n : 0;
}

void CountingAllocator::fail_from(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_from_ = n > 0 ? requests_ + n : 0;
}

int CountingAllocator::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int CountingAllocator::frees() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frees_;
}

int CountingAllocator::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::vector<size_t> CountingAllocator::sizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
}

size_t CountingAllocator::last_size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_.empty() ? 0 : sizes_.back();
}

size_t CountingAllocator::live_blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
}

size_t CountingAllocator::live_bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t total = 0;
    for (auto &entry : live_) total += entry.second;
    return total;
}

size_t CountingAllocator::actual_size(const void *block) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(block);
    // A live block of actual size 0 also gives 0; is_live tells the two apart.
    return it == live_.end() ? 0 : it->second;
}

bool CountingAllocator::is_live(const void *block) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(block) != 0;
}

std::vector<const void *> CountingAllocator::live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const void *> out;
    // The order is that of the map's keys, by address, not by request.
    for (auto &entry : live_) out.push_back(entry.first);
    return out;
}

void CountingAllocator::reset_counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_.clear();
    requests_ = frees_ = failures_ = 0;
    // Pending failures are absolute request numbers, so they are dropped along with the count they
    // refer to.
    fail_nth_ = fail_from_ = 0;
}

void *CountingAllocator::alloc_entry(void *user, size_t size, size_t *actual) {
    return static_cast<CountingAllocator *>(user)->allocate(size, actual);
}

void CountingAllocator::free_entry(void *user, void *block) { static_cast<CountingAllocator *>(user)->release(block); }

void *test_aligned_alloc(size_t size) {
#if defined(_WIN32)
    return _aligned_malloc(size, 16);
#else
    // Both callers in this file round the size up to a multiple of 16, the alignment asked for
    // here.
    return std::aligned_alloc(16, size);
#endif
}

void test_aligned_free(void *block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void *CountingAllocator::allocate(size_t size, size_t *actual) {
    std::lock_guard<std::mutex> lock(mutex_);
    int number = ++requests_;
    sizes_.push_back(size);
    // Numbers start at 1, so a fail_nth_ of 0 matches no request. The size limit keeps huge
    // requests from wrapping around in the rounding below.
    if (number == fail_nth_ || (fail_from_ && number >= fail_from_) || size > (SIZE_MAX >> 2)) {
        failures_++;
        return nullptr;
    }
    size_t full = size + extra_;
    // For size 20 and extra 5, full is 25 and rounded is 32; the caller is told 25.
    size_t rounded = (full + 15) & ~size_t(15);
    void *block = region_ ? region_take(rounded) : nullptr;
    if (!block) block = test_aligned_alloc(rounded);
    if (!block) {
        failures_++;
        return nullptr;
    }
    // Keeps the size with its extra, so a later set_extra does not disturb the release of this
    // block.
    live_[block] = full;
    if (actual) *actual = full;
    return block;
}

void CountingAllocator::release(void *block) {
    std::lock_guard<std::mutex> lock(mutex_);
    frees_++;
    auto it = live_.find(block);
    // Null and a second free of the same block end here as well.
    if (it == live_.end()) std::abort();  // freeing something this allocator never gave out
    size_t full = it->second;
    live_.erase(it);
    if (!region_holds(block)) {
        test_aligned_free(block);
    } else {
        // Must round as allocate does, or the block would be filed under a size it does not have.
        size_t rounded = (full + 15) & ~size_t(15);
        REGION_POISON(block, rounded);
        region_free_[rounded].push_back(static_cast<uint8_t *>(block));
    }
    // Nothing live: the next run starts from the region's first byte again.
    if (region_ && live_.empty()) {
        region_used_ = 0;
        // The lists must go when region_used_ restarts, or the same bytes could be handed out
        // twice. region_high_ stays, for the destructor.
        region_free_.clear();
    }
}
