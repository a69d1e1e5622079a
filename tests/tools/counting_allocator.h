// A host allocator for tests: counts requests and frees, remembers the sizes asked for, can report a
// larger actual size than asked, and can be told to fail a chosen request. Thread-safe.
#ifndef LUMO_TEST_COUNTING_ALLOCATOR_H
#define LUMO_TEST_COUNTING_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "lumo.h"

// 16-byte aligned blocks of the C library and their release (Windows' has no aligned_alloc, and frees
// such blocks by a call of its own).
void *test_aligned_alloc(size_t size);
void test_aligned_free(void *block);

class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();  // releases whatever is still live
    CountingAllocator(const CountingAllocator &) = delete;
    CountingAllocator &operator=(const CountingAllocator &) = delete;

    // The LumoAllocator table to hand to the library (user pointer is this object).
    const LumoAllocator *table() const { return &table_; }

    // Every later request reports extra bytes more than asked as its actual size (the block really has
    // them).
    void set_extra(size_t extra);
    // From now on blocks come from one region of region_bytes of its own, one after another in request
    // order, a freed block serving the next request of its size, and the region starts afresh whenever
    // nothing is live. A run that makes the same requests then gets the same addresses in the same order,
    // so that a heap whose choices follow the addresses of its chunks repeats itself exactly. What the
    // region cannot hold comes from the C library. Call it before the first request.
    void set_ordered(size_t region_bytes);
    // The n-th request from now fails (1: the next one); 0 cancels.
    void fail_nth(int n);
    // Every request from the n-th from now on fails (1: all); 0 cancels.
    void fail_from(int n);

    int requests() const;            // requests seen (failed ones included)
    int frees() const;
    int failures() const;
    std::vector<size_t> sizes() const;  // requested sizes, in order
    size_t last_size() const;
    size_t live_blocks() const;
    size_t live_bytes() const;        // actual sizes of live blocks
    size_t actual_size(const void *block) const;  // 0 when not live
    bool is_live(const void *block) const;
    std::vector<const void *> live() const;
    void reset_counts();              // forgets the counters and sizes, keeps live blocks

private:
    static void *alloc_entry(void *user, size_t size, size_t *actual);
    static void free_entry(void *user, void *block);
    void *allocate(size_t size, size_t *actual);
    void release(void *block);
    void *region_take(size_t bytes);
    bool region_holds(const void *block) const;

    LumoAllocator table_;
    mutable std::mutex mutex_;
    std::map<const void *, size_t> live_;
    std::vector<size_t> sizes_;
    size_t extra_ = 0;
    int requests_ = 0;
    int frees_ = 0;
    int failures_ = 0;
    int fail_nth_ = 0;   // absolute request number to fail, 0 none
    int fail_from_ = 0;  // absolute request number from which all fail, 0 none
    // The ordered region (set_ordered): its bytes, how far it is handed out, and its freed blocks by size.
    uint8_t *region_ = nullptr;
    size_t region_size_ = 0;
    size_t region_used_ = 0;
    size_t region_high_ = 0;  // the most ever handed out (poisoned gaps lie below it)
    std::map<size_t, std::vector<uint8_t *>> region_free_;
};

#endif
