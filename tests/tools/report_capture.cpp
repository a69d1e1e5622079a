/*
 * Gives tests a recorder for library warnings and a bare player record to run against. The
 * recorder hands itself to the library as the callback's user pointer, which is how a warning gets
 * back to its log, and clears the callback when destroyed. Players come from malloc and go back
 * through destroy_test_player.
 */
#include "report_capture.h"

#include <cstdlib>

#include "lumo_player.h"

static void capture(void *user, Lumo *player, LumoResult code, const char *text) {
    WarningLog *log = (WarningLog *)user;
    // A null text is stored as "", since std::string cannot be built from null.
    log->reports.push_back({player, code, text ? text : ""});
    // The hook gets a reference into reports, so growing or clearing the log invalidates it.
    if (log->during_callback) log->during_callback(log, log->reports.back());
}

WarningLog::WarningLog() { LumoSetWarningCallback(capture, this); }

WarningLog::~WarningLog() { LumoSetWarningCallback(nullptr, nullptr); }

size_t WarningLog::count(LumoResult code) const {
    size_t n = 0;
    for (const CapturedReport &report : reports)
        if (report.code == code) n++;
    return n;
}

static void *malloc_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
static void malloc_free(void *, void *block) { std::free(block); }
static const LumoAllocator k_malloc_allocator = {nullptr, malloc_alloc, malloc_free};

const LumoAllocator *test_malloc_allocator() { return &k_malloc_allocator; }

Lumo *make_test_player() {
    Lumo *player = lumo_create_record(&k_malloc_allocator, 0);
    if (player != nullptr) {
        player->valid = 1;
        player->library_slot = -1;
        player->recover_stacks = 1;
        player->recover_temp_roots = 1;
    }
    return player;
}

void destroy_test_player(Lumo *player) {
    if (player != nullptr) lumo_destroy_record(player);
}
