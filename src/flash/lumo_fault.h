// Fault injection for tests. Every allocation the library makes (heap blocks of every form, heap
// creation, arena blocks, the scratch stack, the collector's old heap and tenure regions) first passes a
// fault point, which counts it and says whether it is to fail as if memory had run out; the failure then
// takes the allocation's own out-of-memory path. The hook exists when LUMO_FAULT_INJECTION is 1: in the
// static library of the tests and in sanitizer builds, never in a release build of the shared library.
// Counts and plans belong to the calling thread, so that the mixer's and the audio device's threads
// neither count nor fail.
#ifndef LUMO_FAULT_H
#define LUMO_FAULT_H

#include "lumo_base.h"

#ifndef LUMO_FAULT_INJECTION
#define LUMO_FAULT_INJECTION 0
#endif

// Where an allocation was asked for.
enum LumoFaultSite {
    LUMO_FAULT_HEAP = 0,         // a heap block (cell, block, direct, tracked) or a reallocation
    LUMO_FAULT_HEAP_CREATE = 1,  // a heap's own header
    LUMO_FAULT_ARENA = 2,        // an arena block
    LUMO_FAULT_SCRATCH = 3,      // the scratch stack
    LUMO_FAULT_OLD_HEAP = 4,     // the collector's old heap (nursery overflow, large objects, tenure)
    LUMO_FAULT_SITES = 5
};

// What the thread's fault points saw since the last lumo_fault_start.
typedef struct LumoFaultRecord {
    uint64_t count;                       // allocations counted
    uint64_t failures;                    // allocations failed by the plan
    uint64_t by_site[LUMO_FAULT_SITES];   // allocations counted per site
    uint64_t failed_by_site[LUMO_FAULT_SITES];
    // The first failed allocation.
    uint32_t site;
    uint32_t category;
    size_t size;
    const char *file;
    int32_t line;
} LumoFaultRecord;

#if LUMO_FAULT_INJECTION
enum { LUMO_FAULT_ANY = 0xFFFFFFFFu };

// Resets the thread's record and fails its fail_at-th allocation from now (1: the next one; 0: none);
// with persistent set every later one fails as well.
void lumo_fault_start(uint64_t fail_at, int32_t persistent);
// The same counting only the allocations of a site and a memory category (LUMO_FAULT_ANY for either):
// fail_at is the number among those; the record still counts every allocation.
void lumo_fault_start_matching(uint32_t site, uint32_t category, uint64_t fail_at, int32_t persistent);
// Cancels the plan; counting goes on.
void lumo_fault_stop(void);
const LumoFaultRecord *lumo_fault_record(void);
// The fault point: counts one allocation and returns 1 when it is to fail.
int32_t lumo_fault_hit(uint32_t site, uint32_t category, size_t size, const char *file, int32_t line);
// The fault point of an allocation site: (site, category, size, file, line).
#define LUMO_FAULT_POINT(...) LUMO_UNLIKELY(lumo_fault_hit(__VA_ARGS__))
#else
static inline int32_t lumo_fault_none(uint32_t, uint32_t, size_t, const char *, int32_t) { return 0; }
#define LUMO_FAULT_POINT(...) lumo_fault_none(__VA_ARGS__)
#endif

#endif
