// A profiler table for tests: every slot the library uses records its call; slot 0 answers the version
// check as the test sets it.
#ifndef LUMO_TEST_FAKE_PROFILER_H
#define LUMO_TEST_FAKE_PROFILER_H

#include <cstdint>
#include <string>
#include <vector>

#include "lumo.h"

struct FakeProfilerCall {
    int slot = -1;
    std::string name;       // zone, category, plot name, message text (formatted) or dynamic string
    std::string file;
    int32_t line = 0;
    const void *block = nullptr;
    size_t size = 0;
    double value = 0.0;
    int32_t flags = 0;
    uint64_t *cache = nullptr;
    const void *argument = nullptr;  // the first zone argument, when the zone name has a pointer directive
    std::string formatted;           // the zone name with its integer arguments (%d) filled in
    std::vector<int32_t> words;      // the leading integer words of the call
};

struct FakeProfiler {
    ProfluxApi api;  // first member: the table the library receives is this object
    int32_t version_answer = 0;
    std::vector<FakeProfilerCall> calls;

    FakeProfiler();
    const ProfluxApi *table() const { return &api; }
    // The handle LumoUseFluxmini expects for this table.
    uintptr_t fluxmini_handle() const;
    std::vector<FakeProfilerCall> calls_of(int slot) const;
    size_t count(int slot) const { return calls_of(slot).size(); }
};

#endif
