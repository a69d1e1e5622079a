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
};

#endif
