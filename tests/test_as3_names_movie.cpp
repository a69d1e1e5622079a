// A script's run-time names end to end (tests/movies/names): the movie passes 250 distinct keys through a
// dynamic object, a Map<String, Int> and a Dictionary, and some 200 more through other objects; once it
// has run and the player collected, the names it made are gone from the player's memory.
#include <gtest/gtest.h>

#include "as3vm.h"
#include "lumo.h"
#include "lumo_player.h"
#include "swf_blocks.h"

TEST(As3NamesMovie, TheKeysAScriptDroppedAreGoneOnceCollected) {
    swf_blocks::Bytes swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/names.swf");
    ASSERT_FALSE(swf.empty()) << "the movie was not built";
    LumoInit(nullptr);
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->vm, nullptr);
    int32_t names = player->vm->intern_table.count;
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), 0);
    LumoPlayerGarbageCollect(player, 100);
    // Its program has ended and holds nothing (each name it made used to stay: some 450).
    EXPECT_LT(player->vm->intern_table.count, names + 20);
    LumoPlayerDestroy(player);
    LumoShutdown();
}
