// Test helpers around reporting and players: a warning log installed through the public warning
// callback, and a player record for tests that need a real heap.
#ifndef LUMO_TEST_REPORT_CAPTURE_H
#define LUMO_TEST_REPORT_CAPTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "lumo.h"

struct CapturedReport {
    Lumo *player;
    LumoResult code;
    std::string text;
};

// Installs itself as the warning callback for its lifetime (and removes itself afterwards).
struct WarningLog {
    std::vector<CapturedReport> reports;
    // Called inside the callback after the report is logged (may be empty).
    void (*during_callback)(WarningLog *log, const CapturedReport &report) = nullptr;
    void *context = nullptr;

    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    size_t size() const { return reports.size(); }
    const CapturedReport &last() const { return reports.back(); }
    void clear() { reports.clear(); }
    size_t count(LumoResult code) const;
};

// A player record from lumo_create_record over the C library's allocator, marked valid.
Lumo *make_test_player();
void destroy_test_player(Lumo *player);

// The C library's malloc and free as a host allocator.
const LumoAllocator *test_malloc_allocator();

#endif
