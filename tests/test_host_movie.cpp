// The host movie over many frames: every frame its script makes objects (through the call-in) that live
// for some frames, long enough to reach the old heap, and are dropped then; the player ticks. The old
// generation's collection keeps the player's memory bounded, as the memory accounting shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"
#include "report_capture.h"

namespace {

std::vector<unsigned char> read_movie(const char *name) {
    std::string path = std::string(LUMO_MOVIE_DIR) + "/" + name;
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// Bytes of the player's memory whose category begins with the prefix (all groups below it).
uint64_t memory_bytes(Lumo *player, const char *prefix) {
    uint64_t total = 0;
    LumoMemoryUseInfo info;
    for (int32_t i = 0; LumoDebugGetMemoryUseInfo(player, -1, prefix, -1, i, &info); i++)
        total += (uint64_t)info.bytes + info.other_bytes;
    return total;
}

TEST(HostMovie, TenThousandFramesOfGarbageRunInBoundedMemory) {
    std::vector<unsigned char> movie = read_movie("host.swf");
    ASSERT_FALSE(movie.empty());
    LumoInit(nullptr);
    WarningLog log;
    Lumo *player = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(player), 0);
    LumoName churn = LumoPlayerCreateFastNameUTF8(player, "churn", -1);
    LumoDataValue count;
    std::memset(&count, 0, sizeof count);
    count.type = LUMO_TYPE_NUMBER;
    count.payload.number = 40;
    uint64_t after_warm_up = 0, peak = 0;
    double time = 1.0;
    for (int frame = 0; frame < 10000; frame++) {
        LumoDataValue result;
        ASSERT_EQ(LumoPlayerCallFunctionRS(player, &result, churn, 1, &count), 0) << "frame " << frame;
        ASSERT_EQ(result.payload.number, 780.0);
        time += 1.0 / 24;
        LumoPlayerDebugSetTime(player, time);
        LumoPlayerTickRS(player);
        uint64_t heap = memory_bytes(player, "/gc");
        if (frame == 999) after_warm_up = memory_bytes(player, "");
        if (frame >= 1000) peak = std::max(peak, heap);
    }
    uint64_t end = memory_bytes(player, "");
    // Each frame makes about 40 x 20 words; 10,000 frames make some 60 MB, most of it promoted.
    EXPECT_LT(peak, (uint64_t)4 << 20) << "collector heaps";
    EXPECT_LT(end, after_warm_up + ((uint64_t)2 << 20)) << "the whole player, after against the warm-up";
    EXPECT_EQ(log.size(), 0u) << (log.size() ? log.last().text : "");
    LumoPlayerDestroy(player);
    LumoShutdown();
}

}  // namespace
