// A script's run-time names end to end (tests/movies/names): the movie passes 250 distinct keys through a
// dynamic object, a Map<String, Int> and a Dictionary, and some 200 more through other objects; once it
// has run and the player collected, the names it made are gone from the player's memory.
#include <cstring>

#include "player_support.h"
#include "swf_blocks.h"

namespace {

struct As3NamesMovie : PlayerFixture {};

// Blocks of one memory category of the player, by its full name.
uint32_t category_blocks(Lumo *player, const char *name) {
    LumoMemoryUseInfo info;
    for (int32_t i = 0; LumoDebugGetMemoryUseInfo(player, -1, nullptr, 0, i, &info); i++)
        if (info.name && std::strlen(name) == info.name_length + 4 && std::strncmp(name + 4, info.name, info.name_length) == 0)
            return info.blocks + info.other_blocks;
    ADD_FAILURE() << "no category " << name;
    return 0;
}

}  // namespace

TEST_F(As3NamesMovie, TheKeysAScriptDroppedAreGoneOnceCollected) {
    swf_blocks::Bytes swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/names.swf");
    ASSERT_FALSE(swf.empty()) << "the movie was not built";
    Lumo *player = create(swf);
    ASSERT_NE(player, nullptr);
    uint32_t records = category_blocks(player, "lumo/as3/constant/internstring");
    uint32_t qnames = category_blocks(player, "lumo/as3/intern/qname");
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), 0);
    LumoPlayerGarbageCollect(player, 100);
    // Its program has ended and holds nothing (each name it made used to stay: some 450).
    EXPECT_LT(category_blocks(player, "lumo/as3/constant/internstring"), records + 100);
    EXPECT_LT(category_blocks(player, "lumo/as3/intern/qname"), qnames + 100);
}
