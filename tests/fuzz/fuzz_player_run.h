// What both whole-movie fuzz harnesses do with a movie: create a player from the bytes (or fail to),
// start it, tick and draw a few frames through the recording back end, dump its display list and
// destroy it. The player's memory comes from an allocator with a cap: a movie that makes the library
// claim more than the cap is a finding (an amplification), reported and aborted at once instead of
// being killed later for its size. Its script heap has a fixed size, so that what a script allocates is
// bounded as the host asks, and movies of every SWF version are accepted.
#ifndef LUMO_FUZZ_PLAYER_RUN_H
#define LUMO_FUZZ_PLAYER_RUN_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend_recording.h"
#include "lumo.h"

// The library's bound on one script run, and the most a movie's ScriptLimits may ask (lumo_config.h):
// lowered here so that a movie that loops for ever is stopped well within the fuzzer's time-out.
extern uint32_t lumo_script_time_limit;
extern uint32_t lumo_script_time_limit_max;

namespace fuzz_player {

// Far above what the library's own bounds allow a movie (64 MB of padding and glyphs, 64 MB of depth
// tables) together with what a real small movie needs.
const size_t k_memory_cap = (size_t)320 << 20;
const int k_frames = 4;
// The script heap of the player, fixed as a host that bounds it sets it: a script that allocates without
// end fails with out of memory there (its old heap otherwise grows on demand, as far as the host's memory).
const uint32_t k_script_heap = 64u << 20;

struct Capped {
    size_t live = 0;
    size_t peak = 0;
    size_t input_size = 0;
};
Capped g_capped;

struct BlockHead {
    size_t size;
    size_t pad;
};

void *capped_alloc(void *, size_t size, size_t *actual) {
    if (size > k_memory_cap || g_capped.live + size > k_memory_cap) {
        std::fprintf(stderr, "memory amplification: the player asked for %zu bytes more with %zu live, "
                             "for a movie of %zu bytes\n", size, g_capped.live, g_capped.input_size);
        std::abort();
    }
    BlockHead *head = (BlockHead *)std::malloc(sizeof(BlockHead) + size);
    if (head == nullptr) return nullptr;
    head->size = size;
    g_capped.live += size;
    if (g_capped.live > g_capped.peak) g_capped.peak = g_capped.live;
    if (actual != nullptr) *actual = size;
    return head + 1;
}

void capped_free(void *, void *block) {
    if (block == nullptr) return;
    BlockHead *head = (BlockHead *)block - 1;
    g_capped.live -= head->size;
    std::free(head);
}

void quiet(void *, Lumo *, LumoResult, const char *) {}

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    LumoInit(nullptr);
    LumoSetWarningCallback(quiet, nullptr);
    // Movies of every version are decoded: most real movies are of version 11 and later.
    LumoConfigureBool(LUMO_CONFIG_ACCEPT_NEWER_SWF, 1);
    lumo_script_time_limit = lumo_script_time_limit_max = 2;
    static RecordingBackend *recorder = new RecordingBackend();
    LumoSetPixa(RecordingBackend::table());
    (void)recorder;
}

void run_movie(const uint8_t *data, size_t size) {
    setup_once();
    g_capped.input_size = size;
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.allocator.alloc = capped_alloc;
    config.allocator.free = capped_free;
    config.gc_sizes.old_heap = k_script_heap;
    Lumo *player = LumoPlayerCreateFromMemory(size > 0 ? data : nullptr, size, &config);
    if (player != nullptr) {
        LumoPlayerSetDisplaySize(player, 320, 240);
        double now = 1.0;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        for (int frame = 0; frame < k_frames && LumoPlayerGetValid(player); frame++) {
            now += 0.05;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerTickRS(player);
            LumoPlayerDraw(player);
        }
        int32_t length = LumoPlayerDebugDumpDisplayList(player, nullptr, 0);
        if (length < 0) {
            std::fprintf(stderr, "negative dump length %d\n", length);
            std::abort();
        }
        if (length > 0 && length < (1 << 24)) {
            std::vector<char> text((size_t)length + 1);
            LumoPlayerDebugDumpDisplayList(player, text.data(), length + 1);
        }
        LumoPlayerDestroy(player);
    }
    RecordingBackend::current()->clear();
    if (g_capped.live != 0) {
        std::fprintf(stderr, "the player left %zu bytes of its allocator behind\n", g_capped.live);
        std::abort();
    }
}

}  // namespace fuzz_player

#endif
