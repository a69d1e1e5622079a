// The tag loop: dispatch, the length check of every tag, the dictionary, frame lists, exports, symbol
// classes, scenes and labels, ABC blocks, file attributes, scaling grids, and the decoding messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "player_support.h"
#include "swf_decode.h"
#include "swf_font.h"
#include "swf_player.h"
#include "swf_timeline.h"

using namespace swfw;

namespace {

// Ends in a space because the tests append the decimal tag code: with std::to_string(9) the
// expected text closes with "for SWF tag 9".
const std::string k_length_wrong =
    "406 Lumo Error: Couldn't parse SWF file (probably an internal error); tag length was incorrect for SWF tag ";
// Complete as it stands: this message carries no tag code, so one string serves for the whole list
// of codes tried below.
const std::string k_unrecognized = "406 Lumo Error: Couldn't parse SWF file; used unrecognized SWF tag";

// Tests that expect a refusal go through refused(); tests that need the player call create()
// themselves. Both compare the full list of error reports, so an additional report fails them as
// well as an absent one.
struct TagLoopTest : PlayerFixture {
    // Creates a player expected to fail and returns its error reports.
    std::vector<std::string> refused(const Movie &movie) {
        // Reports of an earlier round of a loop would otherwise stay in the log and spoil the
        // comparison with the full list.
        log->clear();
        Lumo *player = create(movie);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(player, nullptr);
        return errors();
    }
};

// Adds the tags in the order given. The movie's auto_end keeps its default, so a test that places
// its own end tag, or wants none, clears the flag on the result.
Movie movie_of(std::initializer_list<Tag> tags) {
    Movie movie;
    for (const Tag &tag : tags) movie.add(tag);
    return movie;
}

// Walks the main timeline from head to the null link and counts the commands of one type. Commands
// inside sprites are on lists of their own and are not counted.
int count_commands(const Lumo *player, uint8_t type) {
    int n = 0;
    for (const FrameCommand *c = player->root_timeline.head; c != nullptr; c = c->next)
        if (c->type == type) n++;
    return n;
}

}  // namespace

// ---- the loop ----

TEST_F(TagLoopTest, AMovieWhoseFirstTagIsEndHasHeaderValuesAndNothingElse) {
    Lumo *player = create(plain_movie());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->frame_rect[2], 320);
    // No slot array exists until a definition needs one: size 0 goes with a null pointer, and the
    // first insert of a small id makes 64 slots.
    EXPECT_EQ(player->dictionary_size, 0u);
    EXPECT_EQ(player->dictionary, nullptr);
    EXPECT_EQ(player->root_timeline.head, nullptr);
    EXPECT_EQ(player->export_count, 0u);
    EXPECT_EQ(player->linkage_count, 0u);
    EXPECT_EQ(player->abc_blocks, nullptr);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TagLoopTest, TagsAfterTheEndTagAreNotRead) {
    // The second background would change background[0] from 1 to 9 if the loop went on, and the
    // tag of code 200 stands in its way as well.
    Movie movie = movie_of({set_background_color({1, 2, 3}), end_tag(), Tag(200, {}), set_background_color({9, 9, 9})});
    // The list has its end tag in the middle, so the automatic one is switched off.
    movie.auto_end = false;
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->background[0], 1);
}

TEST_F(TagLoopTest, ALongHeaderWithAShortLengthIsReadLikeAnyOther) {
    Tag background = set_background_color({7, 8, 9});
    // Three bytes would fit the short record header, whose length field has 6 bits. The long form
    // puts 63 there and the real length in the 32 bits that follow.
    background.long_header();
    Lumo *player = create(movie_of({background}));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->background[2], 9);
}

TEST_F(TagLoopTest, UnknownAndLaterTagsAreRefusedAsUnrecognized) {
    // The list ends at 1023, the largest code a record header can state: the code takes the upper
    // 10 bits of a 16-bit word.
    for (uint16_t code : {3, 16, 25, 30, 47, 50, 55, 67, 68, 79, 80, 81, 85, 90, 91, 92, 500, 1023}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(refused(movie_of({Tag(code, {1, 2, 3})})), std::vector<std::string>{k_unrecognized});
    }
}

TEST_F(TagLoopTest, TagsThatAreSkippedWholeAcceptAnyBody) {
    for (uint16_t code : {24, 41, 58, 63, 64, 65, 74, 77, 93}) {
        SCOPED_TRACE(code);
        log->clear();
        // A body of 70 bytes is more than the 62 a short header can state, so the skip is made
        // from a long one. The background tag behind it is read correctly only if the skip ended
        // on the right byte.
        Movie movie = movie_of({Tag(code, Bytes(70, 0xAB)), set_background_color({4, 5, 6})});
        Lumo *player = create(movie);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->background[1], 5);
        EXPECT_TRUE(errors().empty());
    }
    // The same kind of tag with ordinary bodies from the writer's helpers, several in a row, so
    // that one skip follows directly on another.
    Lumo *player = create(movie_of({metadata("<rdf/>"), script_limits(1000, 60), protect(), enable_debugger2("x")}));
    EXPECT_NE(player, nullptr);
}

TEST_F(TagLoopTest, AnEmptyJPEGTablesTagIsAccepted) {
    EXPECT_NE(create(movie_of({jpeg_tables({})})), nullptr);
    EXPECT_TRUE(errors().empty());
}

// The check works in both directions. A background colour is three bytes: in a tag of 4 one byte
// is left over, and in a tag of 2 the read goes one byte beyond the end. Both give the same
// message.
TEST_F(TagLoopTest, ATagThatIsNotReadToItsLengthFailsTheLengthCheck) {
    struct Case {
        const char *what;
        Tag tag;
        // The tag code expected at the end of the message; it must agree with the code given to
        // the tag.
        int code;
    } cases[] = {
        {"a byte too many", Tag(9, {1, 2, 3, 4}), 9},
        {"a byte too few", Tag(9, {1, 2}).with_length(2), 9},
        {"file attributes of five bytes", Tag(69, {8, 0, 0, 0, 0}), 69},
        {"export assets with a trailing byte", Tag(56, concat({{1, 0, 5, 0}, cstring("x"), {0}})), 56},
        {"symbol class with its name cut", Tag(76, concat({{1, 0, 5, 0}, {'a', 'b'}})), 76},
        {"scenes with a trailing byte", Tag(86, {0, 0, 0}), 86},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The background tag gives a tag that is too short further bytes to run into, so the data
        // does not simply end behind it.
        Movie movie = movie_of({c.tag, set_background_color({1, 1, 1})});
        EXPECT_EQ(refused(movie), std::vector<std::string>{k_length_wrong + std::to_string(c.code)});
    }
}

// A length that the data cannot hold is refused before the tag is read, so a few bytes never ask for a
// block of the stated size.
TEST_F(TagLoopTest, ATagLongerThanTheDataLeftIsRefusedWithoutAskingForItsSize) {
    // FWS marks an uncompressed body and CWS a zlib-compressed one. The same message is expected
    // from both ways of reading.
    for (const char *signature : {"FWS", "CWS"}) {
        SCOPED_TRACE(signature);
        Movie movie;
        movie.signature = signature;
        movie.auto_end = false;
        // States 2,147,483,632 bytes over a body of 4. Such a length needs the long header, since
        // the short one stops at 62.
        movie.add(Tag(72, {1, 2, 3, 4}).with_length(0x7FFFFFF0).long_header());
        // Made anew in each round, so the recorded sizes and the count of live blocks belong to
        // one creation alone.
        CountingAllocator allocator;
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        log->clear();
        EXPECT_EQ(create(movie, &config), nullptr);
        EXPECT_EQ(errors(), std::vector<std::string>{
                                "406 Lumo Error: Couldn't parse SWF file; tag length exceeds the data left for SWF tag 72"});
        // The bound is 1,048,576 bytes. A request for the stated length of nearly 2 GiB would
        // break it at once, even if the allocator refused the block.
        for (size_t size : allocator.sizes()) EXPECT_LT(size, 1u << 20);
        // A refused creation hands back no player that could be destroyed later, so whatever it
        // allocated on the way must already have been released.
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

TEST_F(TagLoopTest, AFailedDecodeReportsOnce) {
    // The first error ends the decode: the later ones are never reached or never reported.
    Movie movie = movie_of({Tag(9, {1, 2, 3, 4}), Tag(200, {}), import_assets("x", {})});
    EXPECT_EQ(refused(movie).size(), 1u);
    // Errors inside one tag: the second lookup of the import fails again without a report.
    Movie imports = movie_of({import_assets2("missing.swf", {{1, "a"}, {2, "b"}})});
    EXPECT_EQ(refused(imports).size(), 1u);
}

TEST_F(TagLoopTest, ImportAssetsOfTheOldFormIsRefused) {
    // The tag is known but refused, so it gets a message of its own and not the text for
    // unrecognized codes.
    EXPECT_EQ(refused(movie_of({import_assets("lib.swf", {{1, "a"}})})),
              std::vector<std::string>{
                  "406 Lumo Error: Parsing SWF file; corrupt? (found ImportAssets tag instead of ImportAssets2 tag)"});
}

// ---- dictionary ----

TEST_F(TagLoopTest, TheDictionaryStartsAtSixtyFourSlotsAndDoublesAsItGrows) {
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    CharacterDef a = {}, b = {}, c = {};
    // The macro opens an error frame: the first branch is taken on entry, the else branch when an
    // error jumps back here. The empty first branch leaves the frame open for the calls that
    // follow, until lumo_frame_close.
    LUMO_FRAME_TRY(player) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 5, &a), 1);
    EXPECT_EQ(player->dictionary_size, 64u);
    // Id 100 has to be a valid index, which 64 slots do not give; one doubling to 128 does.
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 100, &b), 1);
    EXPECT_EQ(player->dictionary_size, 128u);
    // One insert may double several times: 128 becomes 256, 512 and then 1024, the first size
    // above 1000.
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 1000, &c), 1);
    EXPECT_EQ(player->dictionary_size, 1024u);
    EXPECT_EQ(player->dictionary[5], &a);
    EXPECT_EQ(player->dictionary[100], &b);
    // Growth has to clear the slots it adds. A lookup takes null for "not defined", so leftover
    // memory in a slot would pass for a definition.
    for (uint32_t id = 101; id < 1000; id++) EXPECT_EQ(player->dictionary[id], nullptr);
    lumo_frame_close(player);
    // The test gives back the slot array itself. The definitions in it are locals of the test and
    // must not be freed along with it.
    lumo_free(player, player->dictionary);
    destroy_test_player(player);

    // A first id beyond 64 sizes the first dictionary by itself.
    Lumo *other = make_test_player();
    LUMO_FRAME_TRY(other) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    // 65535 is the largest id a 16-bit SWF field can hold. The array needs one slot more, 65536, a
    // size that no longer fits 16 bits.
    EXPECT_EQ(lumo_dictionary_insert(nullptr, other, 65535, &a), 1);
    EXPECT_EQ(other->dictionary_size, 65536u);
    lumo_frame_close(other);
    lumo_free(other, other->dictionary);
    destroy_test_player(other);
}

TEST_F(TagLoopTest, IdZeroAndRedefinitionsAreRefusedAndReportedWhileNotFailed) {
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    CharacterDef a = {}, b = {};
    LUMO_FRAME_TRY(player) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    // Id 0 cannot be defined; symbol class entries use it for the main timeline.
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 0, &a), 0);
    EXPECT_EQ(log->last().text, "Lumo Error: Parsing SWF file; corrupt? (invalid dictionary id)");
    EXPECT_EQ(player->pending_error, LUMO_ERROR_LOAD);
    // Cleared by hand so that the next refusal is reported again. While an error is pending an
    // insert still refuses, but without a message, as the last insert below shows.
    player->pending_error = 0;
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 7, &a), 1);
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 7, &b), 0);
    EXPECT_EQ(log->last().text, "Lumo Error: Parsing SWF file; corrupt? (redefined SWF dictionary id 7)");
    // The refused insert leaves the slot with the first definition.
    EXPECT_EQ(player->dictionary[7], &a);
    size_t reports = log->size();
    EXPECT_EQ(lumo_dictionary_insert(nullptr, player, 7, &b), 0);  // failed already: no second report
    EXPECT_EQ(log->size(), reports);
    lumo_frame_close(player);
    lumo_free(player, player->dictionary);
    destroy_test_player(player);
}

TEST_F(TagLoopTest, LookupsCheckTheRangeAndTheKind) {
    Lumo *player = make_test_player();
    CharacterDef clip = {};
    clip.kind = LUMO_KIND_MOVIE_CLIP;
    LUMO_FRAME_TRY(player) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    lumo_dictionary_insert(nullptr, player, 3, &clip);
    lumo_frame_close(player);
    // LUMO_KIND_NONE asks for no particular kind and matches whatever the slot holds; another kind
    // must equal that of the definition.
    EXPECT_EQ(lumo_dictionary_lookup(player, 3, LUMO_KIND_NONE), &clip);
    EXPECT_EQ(lumo_dictionary_lookup(player, 3, LUMO_KIND_MOVIE_CLIP), &clip);
    EXPECT_EQ(lumo_dictionary_lookup(player, 3, LUMO_KIND_SIMPLE_BUTTON), nullptr);
    // Three ways to find nothing: slot 4 is inside the array but empty, 64 is the first index
    // behind it, and 0xFFFFFFFF is far outside. None may read beyond the 64 slots.
    EXPECT_EQ(lumo_dictionary_lookup(player, 4, LUMO_KIND_NONE), nullptr);
    EXPECT_EQ(lumo_dictionary_lookup(player, 64, LUMO_KIND_NONE), nullptr);
    EXPECT_EQ(lumo_dictionary_lookup(player, 0xFFFFFFFFu, LUMO_KIND_NONE), nullptr);
    EXPECT_EQ(lumo_dictionary_lookup(nullptr, 3, LUMO_KIND_NONE), nullptr);
    lumo_free(player, player->dictionary);
    destroy_test_player(player);
}

TEST_F(TagLoopTest, DefinitionsOfAMovieEnterTheDictionaryWithTheirHead) {
    Lumo *player = create(movie_of({define_binary_data(12, {1, 2, 3}), define_binary_data(40, {4})}));
    ASSERT_NE(player, nullptr);
    // The dictionary hands out the common head of a definition. Asking for the kind is what makes
    // the cast to the full record valid, because another kind gives null.
    const BinaryDataDef *data = (const BinaryDataDef *)lumo_dictionary_lookup(player, 12, LUMO_KIND_BINARY_DATA);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->head.id, 12);
    EXPECT_EQ(data->head.library_slot, -1);
    // No symbol class tag names id 12 in this movie, so both class fields stay null.
    EXPECT_EQ(data->head.class_name, nullptr);
    EXPECT_EQ(data->head.script_class, nullptr);
    EXPECT_EQ(data->length, 3u);
    EXPECT_EQ(player->dictionary_size, 64u);
    EXPECT_NE(lumo_dictionary_lookup(player, 40, LUMO_KIND_BINARY_DATA), nullptr);
}

TEST_F(TagLoopTest, TwoDefinitionsWithOneIdFailTheDecode) {
    EXPECT_EQ(refused(movie_of({define_binary_data(9, {1}), define_binary_data(9, {2})})),
              std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (redefined SWF dictionary id 9)"});
}

// ---- the main timeline ----

TEST_F(TagLoopTest, TimelineTagsOfTheMainTimelineGoToItsList) {
    PlaceObject2 place;
    place.depth = 9;
    place.id = 1;
    PlaceObject2 deeper;
    deeper.depth = 30;
    // A move without an id changes what is already at its depth. It still yields a place command
    // and counts for the deepest depth, which is why 30 and not 9 is expected.
    deeper.move = true;
    Movie movie = movie_of({define_binary_data(1, {1}), place.tag(), show_frame(), frame_label("second"),
                            deeper.tag(), show_frame(), set_tab_index(9, 4), show_frame()});
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(count_commands(player, LUMO_COMMAND_END_FRAME), 3);
    EXPECT_EQ(count_commands(player, LUMO_COMMAND_PLACE), 2);
    EXPECT_EQ(count_commands(player, LUMO_COMMAND_LABEL), 1);
    EXPECT_EQ(count_commands(player, LUMO_COMMAND_SET_TAB_INDEX), 1);
    EXPECT_EQ(player->root_deepest_depth, 30u);
    // Appending relies on the tail: it must be the last command and end in null, or the next
    // append would lose or repeat part of the list.
    EXPECT_EQ(player->root_timeline.tail->next, nullptr);
    EXPECT_EQ(player->root_timeline.tail->type, LUMO_COMMAND_END_FRAME);
    EXPECT_EQ(player->frame_count, 3u);
}

TEST_F(TagLoopTest, DefineScalingGridReachesSpritesOnly) {
    DefineSprite sprite(5);
    sprite.add(show_frame());
    // Id 6 is defined but is no sprite, and 700 lies outside the 64 slots. Both grids are passed
    // over without an error.
    Movie movie = movie_of({sprite.tag(), define_binary_data(6, {1}),
                            define_scaling_grid(5, Rect::twips(20, 40, 2010, 1030)),
                            define_scaling_grid(6, Rect::twips(0, 0, 20, 20)),
                            define_scaling_grid(700, Rect::twips(0, 0, 20, 20))});
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(errors().empty());
    const MovieClipDef *clip = (const MovieClipDef *)lumo_dictionary_lookup(player, 5, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->scaling_grid, nullptr);
    // Twips are twentieths of a pixel: 20, 40, 2010 and 1030 become 1, 2, 100.5 and 51.5.
    EXPECT_FLOAT_EQ(clip->scaling_grid->x0, 1.0f);
    EXPECT_FLOAT_EQ(clip->scaling_grid->y0, 2.0f);
    EXPECT_FLOAT_EQ(clip->scaling_grid->x1, 100.5f);
    EXPECT_FLOAT_EQ(clip->scaling_grid->y1, 51.5f);
}

// ---- file attributes and ABC blocks ----

TEST_F(TagLoopTest, FileAttributesSetTheCodeAndMetadataFlags) {
    struct Case {
        // 0x08000000 is the flag for code and 0x10000000 the one for metadata. 0xE7FFFFFF sets
        // every other bit, which must change neither field.
        uint32_t bits;
        uint8_t has_abc, has_metadata;
    } cases[] = {{0, 0, 0}, {0x08000000, 1, 0}, {0x10000000, 0, 1}, {0x18000000, 1, 1}, {0xE7FFFFFF, 0, 0}, {0xFFFFFFFF, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        Lumo *player = create(movie_of({file_attributes_raw(c.bits)}));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->has_abc, c.has_abc);
        EXPECT_EQ(player->has_metadata, c.has_metadata);
    }
}

TEST_F(TagLoopTest, AbcBlocksAreKeptInFileOrder) {
    Bytes first = {1, 2, 3}, second = {4, 5, 6, 7, 8}, third(300, 9);
    // Both tag forms feed one list. The flags and the name of the second form are read past, so a
    // block holds its code bytes alone.
    Movie movie = movie_of({file_attributes(), do_abc(first), do_abc2(1, "frame1", second), show_frame(),
                            do_abc2(0, "", third), do_abc({})});
    // A library keeps its blocks without loading them (the players that import it load them).
    LumoLibrary handle = library("blocks.swf", movie);
    ASSERT_GE(handle, 0);
    Lumo *player = lumo_library_from_slot(handle);
    ASSERT_NE(player, nullptr);
    std::vector<Bytes> blocks;
    for (const AbcBlock *b = player->abc_blocks; b != nullptr; b = b->next)
        blocks.emplace_back(lumo_abc_block_bytes(b), lumo_abc_block_bytes(b) + b->length);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], first);
    EXPECT_EQ(blocks[1], second);
    EXPECT_EQ(blocks[2], third);
    // An empty block still gets a record of length 0, which keeps the count and the order those of
    // the file.
    EXPECT_TRUE(blocks[3].empty());
    EXPECT_EQ(player->abc_blocks_tail->next, nullptr);
    EXPECT_EQ(player->abc_blocks_tail->length, 0u);
}

TEST_F(TagLoopTest, ADoABC2WhoseNameRunsPastTheTagFailsWithoutUnderflow) {
    // Flags and a name of 10 bytes in a tag of 8: the block length would be negative.
    Tag tag(82, concat({{0, 0, 0, 0}, cstring("long name")}));
    tag.with_length(8);
    Movie movie = movie_of({tag});
    movie.auto_end = false;
    std::vector<std::string> reports = refused(movie);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], k_length_wrong + "82");
}

// ---- exports, symbol classes, scenes and labels ----

TEST_F(TagLoopTest, ExportAssetsMakesTheExportTableAndALaterOneReplacesIt) {
    Movie movie = movie_of({define_binary_data(3, {1}), export_assets({{3, "Three"}, {70, "Beyond"}, {4, "Empty"}}),
                            export_assets({{3, "Again"}, {3, "Twice"}})});
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    // The second tag replaces the three entries of the first and does not add to them, giving 2
    // and not 5. One character may have several names.
    ASSERT_EQ(player->export_count, 2u);
    EXPECT_EQ(narrow(player->exports[0].name), "Again");
    EXPECT_EQ(narrow(player->exports[1].name), "Twice");
    EXPECT_EQ(player->exports[1].definition, player->dictionary[3]);
    EXPECT_EQ(player->exports[1].reserved, 0u);

    // The first table is gone from the movie above, so the entries without a definition are looked
    // at in a movie with that one tag.
    Lumo *first = create(movie_of({define_binary_data(3, {1}), export_assets({{3, "Three"}, {70, "Beyond"}, {4, "Empty"}})}));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->export_count, 3u);
    EXPECT_EQ(first->exports[0].definition, first->dictionary[3]);
    EXPECT_EQ(first->exports[1].definition, nullptr);  // outside the dictionary
    EXPECT_EQ(first->exports[2].definition, nullptr);  // an empty slot
    EXPECT_EQ(narrow(first->exports[1].name), "Beyond");
}

TEST_F(TagLoopTest, SymbolClassEntriesAccumulateAndTakeTheirDefinitionsWhenFinished) {
    DefineSprite sprite(8);
    sprite.add(show_frame());
    Movie movie = movie_of({define_binary_data(2, {1}), symbol_class({{0, "Main"}, {2, "pkg.Data"}}), sprite.tag(),
                            symbol_class({{8, "pkg.sub.Clip"}, {99, "Missing"}})});
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    // Unlike export tags, these add up: two entries from each tag, in file order.
    ASSERT_EQ(player->linkage_count, 4u);
    const char *names[] = {"Main", "pkg.Data", "pkg.sub.Clip", "Missing"};
    uint32_t ids[] = {0, 2, 8, 99};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(narrow(player->linkage[i].class_name), names[i]);
        EXPECT_EQ(player->linkage[i].character_id, ids[i]);
    }
    // Id 0 stands for the main timeline, which is no dictionary entry, so this null is normal. The
    // null for id 99 comes from a lookup outside the 64 slots.
    EXPECT_EQ(player->linkage[0].definition, nullptr);
    EXPECT_EQ(player->linkage[1].definition, player->dictionary[2]);
    EXPECT_EQ(player->linkage[2].definition, player->dictionary[8]);
    EXPECT_EQ(player->linkage[3].definition, nullptr);
}

TEST_F(TagLoopTest, ScenesAndFrameLabelsAreTabled) {
    // Offsets are stored seven bits to a byte, low bits first. 300 is written as AC 02 and 200 as
    // C8 01, so values of more than one byte are covered.
    Movie movie = movie_of({define_scene_and_frame_label_data({{0, "Intro"}, {10, "Main"}, {300, ""}},
                                                              {{0, "start"}, {200, "loop"}})});
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->scene_count, 3u);
    EXPECT_EQ(narrow(player->scenes[0].name), "Intro");
    EXPECT_EQ(player->scenes[1].frame_offset, 10u);
    EXPECT_EQ(player->scenes[2].frame_offset, 300u);
    EXPECT_EQ(narrow(player->scenes[2].name), "");
    ASSERT_EQ(player->frame_label_count, 2u);
    EXPECT_EQ(player->frame_labels[1].frame, 200u);
    EXPECT_EQ(narrow(player->frame_labels[1].label), "loop");
}

// Counts that the tag cannot hold fail its length check at once, without a table of that size.
TEST_F(TagLoopTest, CountsBeyondTheTagFailWithoutAllocatingTheirTables) {
    BitWriter scenes;
    // States 4,294,967,280 scenes and supplies one. Multiplied by the size of a record, such a
    // count would no longer fit 32 bits.
    scenes.encoded_u32(0xFFFFFFF0u).encoded_u32(1).string("scene1").encoded_u32(0);
    BitWriter labels;
    // No scenes, then the same impossible count for the labels, with a single label behind it.
    labels.encoded_u32(0).encoded_u32(0xFFFFFFF0u).encoded_u32(1).string("fra");
    struct Case {
        const char *what;
        Tag tag;
    } cases[] = {{"scenes", Tag(86, scenes.data())},
                 {"labels", Tag(86, labels.data())},
                 {"exports", Tag(56, {0xFF, 0xFF, 1, 0, 'a', 0})},
                 {"symbols", Tag(76, {0xFF, 0xFF, 1, 0, 'a', 0})}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CountingAllocator allocator;
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        log->clear();
        EXPECT_EQ(create(movie_of({c.tag}), &config), nullptr);
        EXPECT_EQ(errors(), std::vector<std::string>{k_length_wrong + std::to_string(c.tag.code)});
        // The stated counts would need far larger tables than this for the scenes and labels; the
        // refusal has to come before the request.
        for (size_t size : allocator.sizes()) EXPECT_LT(size, 1u << 20);
    }
}

// ---- tables built when the player is finished ----

namespace {

// A square glyph of the 1024-unit em.
Shape glyph_square() {
    Shape glyph;
    // The four edges add up to zero, so the outline ends where it began.
    glyph.change(StyleChange().move_to(0, 0).set_fill0(1)).line(500, 0).line(0, 500).line(-500, 0).line(0, -500);
    return glyph;
}

Tag font2(uint16_t id, const std::string &name) {
    DefineFont2 font;
    font.id = id;
    font.name = name;
    font.glyphs = {glyph_square()};
    // One code for the one glyph: codes and glyphs are parallel lists and must have the same
    // length.
    font.codes = {'A'};
    return font.tag();
}

std::vector<std::string> index_names(const Lumo *player) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < player->font_index_count; i++) names.push_back(narrow(player->font_index[i].name));
    return names;
}

}  // namespace

TEST_F(TagLoopTest, TheFontIndexHoldsThePlayersNeededAndGlobalFontsSortedByName) {
    Movie lib_movie;
    lib_movie.add(font2(1, "Library Font")).add(export_assets({{1, "LibFont"}}));
    LumoLibrary needed = library("fonts.swf", lib_movie);
    Movie global_movie;
    global_movie.add(font2(1, "Global Font")).add(export_assets({{1, "G"}}));
    LumoLibrary global = library("global.swf", global_movie);
    Movie unrelated_movie;
    unrelated_movie.add(font2(1, "Unrelated Font")).add(export_assets({{1, "U"}}));
    ASSERT_GE(library("unrelated.swf", unrelated_movie), 0);
    ASSERT_GE(needed, 0);
    ASSERT_GE(global, 0);
    // Makes this library's fonts visible to players that do not import it. The unrelated library
    // is loaded as well but neither imported nor made global, so its font must stay out of the
    // index.
    LumoLibraryMakeFontsGlobal(global, 1);

    Movie movie;
    // The fonts are added out of order, Zeta before Alpha, so that the sorting shows. The imported
    // font is character 1 in its library and 9 in this movie.
    movie.add(font2(3, "Zeta")).add(font2(4, "Alpha")).add(import_assets2("fonts.swf", {{9, "LibFont"}}));
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(index_names(player), (std::vector<std::string>{"Alpha", "Global Font", "Library Font", "Zeta"}));
    const FontDef *alpha = (const FontDef *)player->dictionary[4];
    EXPECT_EQ(player->font_index[0].font, &alpha->record);
    const FontDef *imported = (const FontDef *)player->dictionary[9];
    // The index points at the font record inside the definition that the movie's own dictionary
    // holds under id 9.
    EXPECT_EQ(player->font_index[2].font, &imported->record);
}

TEST_F(TagLoopTest, TheBitmapExportTableNamesBitmapsAndSpritesShowingOneBitmap) {
    std::vector<uint32_t> pixels(4, 0xFF00FF00u);
    Shape bitmap_fill;
    // A bitmap fill's matrix maps pixels to twips. A scale of 20 shows the bitmap at its own size,
    // so 2 by 2 pixels cover the shape of 40 by 40 twips.
    bitmap_fill.fills = {Fill::bitmap(1, Matrix::scale(20, 20), fill::RepeatingBitmap)};
    bitmap_fill.rectangle(0, 0, 40, 40, 1);
    Shape solid;
    solid.fills = {Fill::solid({1, 2, 3})};
    solid.rectangle(0, 0, 40, 40, 1);
    PlaceObject2 place_bitmap, place_filled, place_solid;
    place_bitmap.id = 1;
    place_filled.id = 2;
    place_solid.id = 3;
    DefineSprite shows_bitmap(10), shows_filled(11), shows_solid(12), shows_two(13);
    shows_bitmap.add(place_bitmap.tag()).add(show_frame());
    shows_filled.add(place_filled.tag()).add(show_frame()).add(show_frame());
    shows_solid.add(place_solid.tag()).add(show_frame());
    PlaceObject2 second = place_bitmap;
    // The same bitmap again at another depth: a sprite with two placements is not one that shows a
    // single bitmap.
    second.depth = 2;
    shows_two.add(place_bitmap.tag()).add(second.tag()).add(show_frame());
    Movie movie;
    movie.add(DefineBitsLossless::argb(2, 1, 2, 2, pixels));
    movie.add(DefineShape{3, 2, Rect::twips(0, 0, 40, 40), bitmap_fill});
    movie.add(DefineShape{3, 3, Rect::twips(0, 0, 40, 40), solid});
    movie.add(shows_bitmap).add(shows_filled).add(shows_solid).add(shows_two);
    movie.add(symbol_class({{1, "z.Bitmap"}, {10, "b.Sprite"}, {11, "a.Filled"}, {12, "Solid"}, {13, "Two"},
                            {2, "Shape"}}));
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(errors().empty());
    lumo_build_bitmap_export_table(player);
    // Three of the six names qualify. The solid sprite, the sprite with two placements and shape
    // 2, which is exported directly although its fill is the bitmap, are left out.
    ASSERT_EQ(player->bitmap_export_count, 3u);
    EXPECT_EQ(narrow(player->bitmap_exports[0].name), "a.Filled");
    EXPECT_EQ(narrow(player->bitmap_exports[1].name), "b.Sprite");
    EXPECT_EQ(narrow(player->bitmap_exports[2].name), "z.Bitmap");
    // Whichever way a name leads to it, directly, through a sprite or through a sprite's filled
    // shape, the entry holds the bitmap itself.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(player->bitmap_exports[i].bitmap, player->dictionary[1]);
}
