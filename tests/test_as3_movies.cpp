// The movies compiled by haxe from tests/movies: every ABC block loads, and every method body verifies
// and converts into well-formed code, with no report; a player made from each movie loads its code with no
// warning or error.
#include "abc_check.h"
#include "abc_support.h"
#include "player_support.h"
#include "swf_blocks.h"

namespace {

class HaxeMovies : public AbcTest {};
struct HaxePlayers : PlayerFixture {};

std::vector<std::string> movie_names() {
    std::vector<std::string> names;
    for (const std::string &main : swf_blocks::find_files(LUMO_MOVIE_SOURCE_DIR, "/Main.hx")) {
        std::string dir = main.substr(0, main.size() - 8);
        names.push_back(dir.substr(dir.find_last_of('/') + 1));
    }
    return names;
}

}  // namespace

TEST_F(HaxeMovies, EveryBlockLoadsAndEveryBodyVerifies) {
    std::vector<std::string> names = movie_names();
    ASSERT_GE(names.size(), 7u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        swf_blocks::Bytes swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/" + name + ".swf");
        ASSERT_FALSE(swf.empty()) << "the movie was not built";
        std::vector<swf_blocks::Bytes> blocks = swf_blocks::abc_blocks(swf);
        ASSERT_FALSE(blocks.empty());
        for (const swf_blocks::Bytes &block : blocks) {
            AbcLoad r = load(block);
            EXPECT_EQ(r.ok, 1);
            EXPECT_EQ(r.errors, std::vector<std::string>{});
            ASSERT_GT(r.file->body_count, 0u);
            for (uint32_t i = 0; i < r.file->body_count; i++) EXPECT_EQ(abc_check_converted(&r.file->bodies[i]), "") << i;
        }
    }
}

TEST_F(HaxePlayers, EachMovieMakesAPlayerWithoutAReport) {
    for (const std::string &name : movie_names()) {
        SCOPED_TRACE(name);
        swf_blocks::Bytes swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/" + name + ".swf");
        log->clear();
        Lumo *player = create(swf);
        ASSERT_NE(player, nullptr) << (errors().empty() ? "" : errors()[0]);
        EXPECT_NE(player->vm, nullptr);
        EXPECT_TRUE(log->reports.empty()) << log->reports[0].text;
        destroy(player);
    }
}
