// The fault points' per-thread count and plan (see lumo_fault.h).
#include "lumo_fault.h"

#if LUMO_FAULT_INJECTION

namespace {

// Keeps one fault plan and its counters per thread. Starting a plan clears both; each allocation
// then goes through lumo_fault_hit, which counts it in the record, filters it by site and
// category, and compares its number among the matches with fail_at.
struct FaultState {
    LumoFaultRecord record;
    uint64_t fail_at;
    uint64_t matched;  // allocations of the site and category counted
    uint32_t site;
    uint32_t category;
    int32_t persistent;
};

thread_local FaultState fault_state;

}  // namespace

void lumo_fault_start_matching(uint32_t site, uint32_t category, uint64_t fail_at, int32_t persistent) {
    memset(&fault_state, 0, sizeof fault_state);
    fault_state.fail_at = fail_at;
    fault_state.site = site;
    fault_state.category = category;
    fault_state.persistent = persistent ? 1 : 0;
}

void lumo_fault_start(uint64_t fail_at, int32_t persistent) {
    lumo_fault_start_matching(LUMO_FAULT_ANY, LUMO_FAULT_ANY, fail_at, persistent);
}

// Leaves the record and the match count alone, so the results of a run can still be read after its
// plan is cancelled.
void lumo_fault_stop(void) {
    fault_state.fail_at = 0;
    fault_state.persistent = 0;
}

const LumoFaultRecord *lumo_fault_record(void) { return &fault_state.record; }

int32_t lumo_fault_hit(uint32_t site, uint32_t category, size_t size, const char *file, int32_t line) {
    FaultState *s = &fault_state;
    LumoFaultRecord *r = &s->record;
    r->count++;
    if (site < LUMO_FAULT_SITES) r->by_site[site]++;
    if ((s->site != LUMO_FAULT_ANY && site != s->site) || (s->category != LUMO_FAULT_ANY && category != s->category))
        return 0;
    uint64_t n = ++s->matched;
    // With fail_at 3, matches 1 and 2 pass and 3 fails; match 4 fails only when persistent is set.
    if (s->fail_at == 0 || n < s->fail_at || (n > s->fail_at && !s->persistent)) return 0;
    if (site < LUMO_FAULT_SITES) r->failed_by_site[site]++;
    if (r->failures++ == 0) {
        r->site = site;
        r->category = category;
        r->size = size;
        r->file = file;
        r->line = line;
    }
    return 1;
}

#endif
