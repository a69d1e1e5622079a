// Creating players from SWF files: signatures, versions, short buffers, compressed bodies, cuts, the
// header values, the warnings of creation and start-up, and creation from a file on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <algorithm>

#include "counting_allocator.h"
#include "fake_profiler.h"
#include "lumo_frame.h"
#include "abc_writer.h"
#include "player_support.h"

using namespace swfw;

namespace {

// Expected text of refused headers, shared by the signature, short-buffer, cut and file tests.
// Reports carry it bare, while errors() puts the report code in front, so those comparisons
// prepend "406 ".
const char k_bad_header[] = "Lumo Error: creating from .swf: incorrect header (corrupt or wrong type of file)";
const char k_no_as3[] = "Lumo Warning: Player contains no AS3 code";

// Adds nothing to PlayerFixture, which supplies the log, create(), destroy(), errors() and the
// players list used below.
struct HeaderTest : PlayerFixture {};

// Builds the smallest movie whose decoding can be checked: the three colour bytes differ, so a
// test that reads background[1] == 2 or background[2] == 3 knows that the body after the header
// was read too.
Movie movie_with_signature(const std::string &signature, uint8_t version = 10) {
    Movie movie;
    movie.signature = signature;
    movie.version = version;
    movie.add(set_background_color({1, 2, 3}));
    return movie;
}

}  // namespace

// ---- signatures and versions ----

TEST_F(HeaderTest, SignaturesFAndCAreReadAndEveryOtherIsRefused) {
    // Apart from ZWS, the refused rows are near misses: a lower-case letter, one wrong byte in
    // each of the three places, and the right letters of CWS in another order. A check that
    // skipped a byte would accept one of them.
    struct Case {
        const char *signature;
        bool accepted;
    } cases[] = {{"FWS", true}, {"CWS", true}, {"ZWS", false}, {"fWS", false}, {"FWX", false},
                 {"FXS", false}, {"GWS", false}, {"CSW", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        log->clear();
        Lumo *player = create(movie_with_signature(c.signature));
        EXPECT_EQ(player != nullptr, c.accepted);
        if (c.accepted) {
            // errors() is checked and not the whole log, because a movie without ABC also leaves
            // the no-AS3 warning when it is created.
            EXPECT_TRUE(errors().empty());
            EXPECT_EQ(player->background[2], 3);
        } else {
            // With one error and reports[0] being that error, nothing was reported ahead of it.
            // Its player is null because no player came out of the creation.
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(log->reports[0].code, LUMO_ERROR_LOAD);
            EXPECT_EQ(log->reports[0].text, k_bad_header);
            EXPECT_EQ(log->reports[0].player, nullptr);
        }
    }
}

TEST_F(HeaderTest, VersionsFromThreeToTwelveAreAcceptedAndLaterOnesOnlyWhenAllowed) {
    // The rows sit on both sides of each bound: 2 and 3 below, 12 and 13 above. The upper bound is
    // 12 although the message speaks of 10, so the text must not be taken for the limit. The last
    // row shows that allowing newer versions leaves the lower bound in force.
    struct Case {
        uint8_t version;
        bool allow_newer;
        const char *error;  // null: accepted
    } cases[] = {
        {0, false, "Lumo Error: creating from .swf: version less than 3"},
        {2, false, "Lumo Error: creating from .swf: version less than 3"},
        {3, false, nullptr},
        {9, false, nullptr},
        {10, false, nullptr},
        {12, false, nullptr},
        {13, false, "Lumo Error: creating from .swf: version newer than 10"},
        {40, false, "Lumo Error: creating from .swf: version newer than 10"},
        {13, true, nullptr},
        {255, true, nullptr},
        {2, true, "Lumo Error: creating from .swf: version less than 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.allow_newer ? " allowed" : ""));
        log->clear();
        // Set in both directions for each row and before the creation, so that no row depends on
        // the setting the row above it used.
        LumoConfigureBool(1, c.allow_newer ? 1 : 0);
        Lumo *player = create(movie_with_signature("FWS", c.version));
        if (c.error == nullptr) {
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(LumoPlayerProperties(player)->version, c.version);
            EXPECT_TRUE(errors().empty());
        } else {
            EXPECT_EQ(player, nullptr);
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(log->reports[0].text, c.error);
        }
    }
}

// Fewer than 8 bytes are never read as a header; the vector holds exactly the given bytes, so any read
// beyond them is caught by the address checker.
TEST_F(HeaderTest, EmptyAndShortBuffersAreRefusedAsIncorrectHeaders) {
    // The bytes come from a valid movie, so the length alone can be the reason for a refusal.
    Bytes file = plain_movie().bytes();
    for (size_t size = 0; size < 8; size++) {
        SCOPED_TRACE(size);
        log->clear();
        std::vector<uint8_t> exact(file.begin(), file.begin() + (long)size);
        // Size 0 goes in as a null pointer, the other sizes as a vector of exactly that length.
        Lumo *player = LumoPlayerCreateFromMemory(size ? exact.data() : nullptr, size, nullptr);
        EXPECT_EQ(player, nullptr);
        // The whole log is counted here, so a warning next to the error would fail the test as
        // well.
        ASSERT_EQ(log->size(), 1u);
        EXPECT_EQ(log->reports[0].text, k_bad_header);
    }
    log->clear();
    // A null pointer with a size that would pass the length check: the pointer has to be tested by
    // itself, before any byte is read.
    EXPECT_EQ(LumoPlayerCreateFromMemory(nullptr, 100, nullptr), nullptr);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->reports[0].text, k_bad_header);
}

TEST_F(HeaderTest, AHeaderCutInsideTheMovieHeaderIsRefused) {
    Movie movie = plain_movie();
    Bytes file = movie.bytes();
    // The first 8 bytes are signature, version and length. The RECT has a 5-bit field width and
    // four fields of that width, and adding 7 before dividing by 8 rounds up to whole bytes. With
    // 14-bit fields that is (5 + 56 + 7) / 8 = 8 bytes, so full is 8 + 8 + 4 = 20.
    size_t full = 8 + (5 + 4 * (size_t)movie.frame.bits() + 7) / 8 + 4;  // RECT, rate and count
    // Starts at 8, where the test of short buffers stops, and ends one byte before the header is
    // whole.
    for (size_t size = 8; size < full; size++) {
        SCOPED_TRACE(size);
        log->clear();
        EXPECT_EQ(create(cut(file, size)), nullptr);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], std::string("406 ") + k_bad_header);
    }
    // The header complete and nothing after it: a movie without tags.
    log->clear();
    Lumo *player = create(cut(file, full));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->frame_rect[2], 320);
    // No tag could be read, so nothing was defined. The length field still declares the whole
    // file, and that is no error.
    EXPECT_EQ(player->dictionary_size, 0u);
    EXPECT_TRUE(errors().empty());
}

// ---- header values ----

TEST_F(HeaderTest, StageRectangleRateCountAndBackgroundComeFromTheHeader) {
    Movie movie;
    // There are 20 twips to a pixel. None of the four edges is a whole pixel and one is negative,
    // so rounding down would show as -2 in place of -1.
    movie.frame = Rect::twips(-30, 41, 6419, 4839);  // -1.5, 2.05, 320.95, 241.95 pixels
    // The rate is 8.8 fixed point: 0x18 is 24 and 0x80 / 256 is 0.5.
    movie.frame_rate = 0x1880;                        // 24.5
    // The movie has no ShowFrame tag, so a count of 7 can only have come from the header.
    movie.frame_count = 7;
    movie.add(set_background_color({0x12, 0x80, 0xFF}));
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    // Whole pixels, rounded toward zero.
    EXPECT_EQ(player->frame_rect[0], -1);
    EXPECT_EQ(player->frame_rect[1], 2);
    EXPECT_EQ(player->frame_rect[2], 320);
    EXPECT_EQ(player->frame_rect[3], 241);
    LumoProperties *properties = LumoPlayerProperties(player);
    // The stage size is the difference of the edges after rounding: 320 - (-1) = 321 and 241 - 2 =
    // 239. Taken from the twips first, the width would be 6449 / 20 = 322.45, so the order of
    // rounding and subtracting matters.
    EXPECT_EQ(properties->stage_width, 321);
    EXPECT_EQ(properties->stage_height, 239);
    EXPECT_FLOAT_EQ(properties->frame_rate, 24.5f);
    EXPECT_FLOAT_EQ(properties->file_frame_rate, 24.5f);
    EXPECT_EQ(properties->zero, 0u);
    EXPECT_DOUBLE_EQ(player->frame_period, 1.0 / 24.5);
    EXPECT_EQ(player->frame_count, 7u);
    float rgb[3];
    LumoPlayerGetBackgroundColor(player, rgb);
    // Each colour byte is divided by 255, so 0xFF comes out as exactly 1.
    EXPECT_FLOAT_EQ(rgb[0], 0x12 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], 1.0f);
    // Display roots: 640 x 480 over the stage.
    EXPECT_EQ(player->display_width, 640);
    EXPECT_EQ(player->display_height, 480);
    // The scale divides by the rounded stage width of 321, not by the 640 of the display or by the
    // width in twips.
    EXPECT_FLOAT_EQ(player->stage_scale_x, 640.0f / 321.0f);
    EXPECT_EQ(player->valid, 1u);
    EXPECT_EQ(player->library_slot, -1);
}

TEST_F(HeaderTest, AMovieWithoutABackgroundColourIsShownOnWhite) {
    Lumo *player = create(Movie().add(show_frame()));
    ASSERT_NE(player, nullptr);
    // Starts as black, so the white found afterwards must have been written by the call.
    float rgb[3] = {0, 0, 0};
    LumoPlayerGetBackgroundColor(player, rgb);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

TEST_F(HeaderTest, AFrameRateOfZeroGivesAnInfinitePeriod) {
    Movie movie;
    movie.frame_rate = 0;
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(LumoPlayerProperties(player)->frame_rate, 0.0f);
    // The period is the reciprocal of the rate, and zero is not replaced by a default. The sign is
    // tested as well, since isinf also accepts minus infinity.
    EXPECT_TRUE(std::isinf(player->frame_period) && player->frame_period > 0);
}

TEST_F(HeaderTest, TheDefaultsOfANewPlayerAreSet) {
    LumoPlayerConfig config = {};
    config.file_name = "movies/some_movie.swf";
    // Must stay longer than 63 bytes, or the cut tested below would not take place.
    config.name = "a name that is longer than sixty-three bytes, which is what the record keeps of it";
    Lumo *player = create(plain_movie(), &config);
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->file_name, "movies/some_movie.swf");
    // Reading the name as a C string also shows that the shortened copy is terminated.
    EXPECT_EQ(std::string(player->name), std::string(config.name).substr(0, 63));
    // Apart from the two names the configuration is all zeros, so the values from here on are
    // those a player takes when nothing is asked for.
    EXPECT_EQ(player->antialias_level, 10);
    EXPECT_EQ(player->glyph_cache_settings[0], 512);
    EXPECT_EQ(player->glyph_cache_settings[1], 512);
    EXPECT_FLOAT_EQ(player->glyph_cache_sizes[0], 16.0f);
    EXPECT_FLOAT_EQ(player->pixel_scale_x, 1.0f);
    EXPECT_FLOAT_EQ(player->volume, 1.0f);
    EXPECT_EQ(player->mouse_processing, 1u);
    EXPECT_EQ(player->output_buses, 1);
    EXPECT_EQ(player->recover_stacks, 1u);
    for (int16_t voice : player->channel_voice) EXPECT_EQ(voice, -1);
    // The size counts the whole file as handed over, with its 8-byte header.
    EXPECT_EQ(player->movie_size, plain_movie().bytes().size());
    EXPECT_EQ(player->decoded, 1);
}

// ---- compressed bodies and cuts ----

TEST_F(HeaderTest, ACompressedBodyHasTheSameEffectAsItsPlainCopy) {
    Movie movie;
    movie.frame = Rect::twips(0, 0, 550 * 20, 400 * 20);
    movie.add(set_background_color({9, 8, 7}));
    movie.add(file_attributes());
    movie.add(define_scene_and_frame_label_data({{0, "Scene 1"}, {3, "Scene 2"}}, {{1, "intro"}, {4, "end"}}));
    Bytes abc = abc::padded_block(5000);
    movie.add(do_abc(abc));
    movie.add(symbol_class({{0, "Main"}, {3, "pkg.Thing"}}));
    movie.add(show_frame()).add(show_frame());
    Lumo *plain = create(movie);
    // Only the signature changes between the two creations, so both players are made from the same
    // tags and must agree in everything compared below.
    movie.signature = "CWS";
    Lumo *packed = create(movie);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(errors().empty());
    for (Lumo *player : {plain, packed}) {
        EXPECT_EQ(player->frame_rect[2], 550);
        EXPECT_EQ(player->frame_count, 2u);
        EXPECT_EQ(player->background[0], 9);
        // This reflects the flag in the FileAttributes tag; the block itself is checked separately
        // through abc_blocks.
        EXPECT_EQ(player->has_abc, 1);
        ASSERT_EQ(player->scene_count, 2u);
        EXPECT_EQ(narrow(player->scenes[1].name), "Scene 2");
        EXPECT_EQ(player->scenes[1].frame_offset, 3u);
        ASSERT_EQ(player->frame_label_count, 2u);
        EXPECT_EQ(narrow(player->frame_labels[1].label), "end");
        ASSERT_NE(player->abc_blocks, nullptr);
        ASSERT_EQ(player->abc_blocks->length, abc.size());
        // Compares the block byte for byte, which catches a wrong offset or a damaged stretch that
        // the length alone would not show.
        EXPECT_EQ(0, memcmp(lumo_abc_block_bytes(player->abc_blocks), abc.data(), abc.size()));
        ASSERT_EQ(player->linkage_count, 2u);
        EXPECT_EQ(narrow(player->linkage[1].class_name), "pkg.Thing");
    }
    // movie still has the CWS signature here, so this is the compressed size: movie_size is the
    // length of the file given, not that of the inflated body.
    EXPECT_EQ(packed->movie_size, movie.bytes().size());
}

TEST_F(HeaderTest, ACompressedHeaderCutShortIsRefusedAsAPlainOneIs) {
    // The movie header inflated from a few zlib bytes: either all of it arrives, or the file is refused.
    Movie movie = plain_movie();
    movie.rate(30);
    Bytes file = compress_file(movie.bytes(), 0);  // stored blocks: every cut gives a prefix of the body
    size_t full = 8 + (5 + 4 * (size_t)movie.frame.bits() + 7) / 8 + 4;
    size_t refused = 0;
    // Starts at 9, with one byte of zlib data; the bare 8-byte header has its own check in the
    // next test.
    for (size_t size = 9; size < file.size(); size++) {
        SCOPED_TRACE(size);
        log->clear();
        Lumo *player = create(cut(file, size));
        if (player == nullptr) {
            refused++;
            ASSERT_EQ(errors().size(), 1u);
            continue;
        }
        // The bottom edge is the last field of the RECT and the rate comes after it. If a player
        // exists at all, both must be right, so a header filled in only in part cannot pass.
        EXPECT_EQ(player->frame_rect[3], 240);
        EXPECT_EQ(player->properties.frame_rate, 30.0f);
        destroy(player);
    }
    // Two zlib header bytes, a stored block head of five and the body bytes before the header is whole.
    EXPECT_GE(refused, full - 8 + 5);
    log->clear();
    // Three body bytes arrive here, which ends the data inside the RECT.
    EXPECT_EQ(create(cut(file, 8 + 2 + 5 + 3)), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], std::string("406 ") + k_bad_header);
}

TEST_F(HeaderTest, ABadZlibHeaderIsALoadErrorAndNotOutOfMemory) {
    Bytes file = plain_movie().bytes();
    file[0] = 'C';  // a plain body read as zlib data: its first bytes are no zlib header
    EXPECT_EQ(create(file), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_LOAD);
    // Inflating can fail for want of memory or because of bad data, and the two must be told apart
    // in the report.
    EXPECT_EQ(log->count(LUMO_ERROR_OUT_OF_MEMORY), 0u);
    // A compressed file of the header alone.
    log->clear();
    // Cutting at 8 leaves no zlib byte at all, so inflating has no input to begin with.
    EXPECT_EQ(create(cut(compress_file(file), 8)), nullptr);
    EXPECT_EQ(log->count(LUMO_ERROR_LOAD), 1u);
    EXPECT_EQ(log->count(LUMO_ERROR_OUT_OF_MEMORY), 0u);
}

TEST_F(HeaderTest, ABodyCutAfterACompleteTagDecodesWhatWasRead) {
    Movie movie;
    movie.add(set_background_color({40, 50, 60}));
    movie.add(define_scene_and_frame_label_data({{0, "only"}}, {}));
    // Without an End tag the last byte of the file belongs to the scene tag, so the cuts below
    // land inside that tag.
    movie.auto_end = false;
    // Taken while the signature is still the plain one; the loop changes the movie afterwards, and
    // the cuts below need the uncompressed bytes.
    Bytes file = movie.bytes();
    for (const char *signature : {"FWS", "CWS"}) {
        SCOPED_TRACE(signature);
        log->clear();
        movie.signature = signature;
        Lumo *player = create(movie.bytes());
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(player->background[2], 60);
        EXPECT_EQ(player->scene_count, 1u);
    }
    // Cut inside the second tag, plain or compressed: the scene's name ends with the data (its NUL and the
    // label count read as zeros) and the tag is still read to its stated end.
    for (const Bytes &short_file : {cut(file, file.size() - 2), compress_file(cut(file, file.size() - 2))}) {
        log->clear();
        Lumo *player = create(short_file);
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(errors().empty());
        ASSERT_EQ(player->scene_count, 1u);
        EXPECT_EQ(narrow(player->scenes[0].name), "only");
        EXPECT_EQ(player->frame_label_count, 0u);
    }
}

// A file cut short (a broken download) plays what it holds and says once, as a warning, that its data
// ends before the length its header declares; a whole file says nothing, with or without its End tag.
TEST_F(HeaderTest, AFileCutShortPlaysWhatItHoldsAndWarnsOnceThatItEndsEarly) {
    Movie movie;
    movie.add(set_background_color({40, 50, 60}));
    movie.add(define_binary_data(5, Bytes(3000, 0x5A)));
    movie.add(define_binary_data(6, Bytes(3000, 0xA5)));
    movie.auto_end = false;
    Bytes whole = movie.bytes();
    movie.auto_end = true;
    Bytes ended = movie.bytes();
    // Whole files come first, to show that neither a missing End tag nor compression is mistaken
    // for a cut.
    for (const Bytes &file : {whole, ended, compress_file(whole), compress_file(ended)}) {
        log->clear();
        Lumo *player = create(file);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(log->count(LUMO_WARNING_TRUNCATED), 0u);
        destroy(player);
    }
    struct Case {
        const char *name;
        Bytes file;
    } cases[] = {
        {"plain, cut between the two blocks", cut(whole, whole.size() - 3012)},
        {"plain, cut inside the second block", cut(whole, whole.size() - 1000)},
        {"compressed, cut inside its stream", cut(compress_file(whole, 0), 1200)},
        {"compressed, cut early", cut(compress_file(whole, 0), 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        Lumo *player = create(c.file);
        ASSERT_NE(player, nullptr);
        // The colour tag lies before every one of the cuts, so it must have taken effect.
        EXPECT_EQ(player->background[2], 60);
        ASSERT_EQ(log->count(LUMO_WARNING_TRUNCATED), 1u);
        // The log is searched because the no-AS3 warning may be in it too, in either order.
        for (const CapturedReport &r : log->reports) {
            if (r.code == LUMO_WARNING_TRUNCATED) {
                // rfind with position 0 matches only at the beginning, so this tests the prefix
                // and leaves the rest of the text open.
                EXPECT_EQ(r.text.rfind("Lumo Warning: Movie data ends after ", 0), 0u) << r.text;
            }
        }
        EXPECT_TRUE(errors().empty());
        destroy(player);
    }
}

// A body cut inside its last tag reads zeros for the rest of that tag, plain or compressed, and the tag's
// length check decides: the same bytes give the same player or the same refusal in both forms, at every
// cut.
TEST_F(HeaderTest, ABodyCutInsideItsLastTagLoadsTheSameInBothForms) {
    DefineSprite sprite(7);
    sprite.add(show_frame()).add(show_frame()).add(show_frame());
    struct Case {
        const char *name;
        Tag last;
    } cases[] = {
        {"scenes and labels, read exactly", define_scene_and_frame_label_data({{0, "first"}}, {{0, "label"}})},
        {"binary data, a block of the stated length", define_binary_data(5, Bytes(300, 0x5A))},
        {"a sprite, its rest skipped", sprite.tag()},
        {"ABC, verified once loaded", do_abc(abc::padded_block(120))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        movie.add(set_background_color({40, 50, 60}));
        movie.auto_end = false;
        // Measured before the last tag is added, so it is the offset at which that tag begins. The
        // loop starts one byte later, so that each cut leaves part of the tag.
        size_t start = movie.bytes().size();
        movie.add(c.last);
        Bytes file = movie.bytes();
        size_t loaded = 0;
        for (size_t size = start + 1; size < file.size(); size++) {
            SCOPED_TRACE(size);
            Bytes plain = cut(file, size);
            log->clear();
            Lumo *from_plain = create(plain);
            // Copied before the log is cleared for the compressed form, since errors() reads the
            // log.
            std::vector<std::string> plain_errors = errors();
            log->clear();
            // The cut is made first and the compression after it, so both forms carry the same
            // body bytes. Cutting the compressed file would lose a different amount of the body.
            Lumo *from_packed = create(compress_file(plain));
            EXPECT_EQ(errors(), plain_errors);
            ASSERT_EQ(from_plain != nullptr, from_packed != nullptr);
            // The two results were just found to agree, so the compressed form has no player to
            // destroy either.
            if (from_plain == nullptr) continue;
            loaded++;
            for (Lumo *player : {from_plain, from_packed}) {
                EXPECT_EQ(player->background[2], 60);
                // Finds something only in the binary data case; for the other tags, and where the
                // definition did not get made, the length check is passed over.
                const BinaryDataDef *data = (const BinaryDataDef *)(const void *)lumo_dictionary_lookup(player, 5, LUMO_KIND_BINARY_DATA);
                if (data != nullptr) EXPECT_EQ(data->length, 300u) << "the block has the stated length";
            }
            destroy(from_plain);
            destroy(from_packed);
        }
        // Refusals on both sides also count as agreement, so at least one cut must load for the
        // player comparisons to have run.
        EXPECT_GT(loaded, 0u);
    }
}

// A cut at every byte: each is created or refused with one load error, never more, never a crash.
TEST_F(HeaderTest, EveryCutOfAMovieIsCreatedOrRefusedWithOneReport) {
    Movie movie;
    movie.add(file_attributes()).add(set_background_color({1, 1, 1}));
    movie.add(define_scene_and_frame_label_data({{0, "a"}}, {{0, "b"}}));
    movie.add(do_abc2(1, "name", placeholder_abc())).add(symbol_class({{0, "Main"}}));
    movie.add(show_frame());
    for (const char *signature : {"FWS", "CWS"}) {
        movie.signature = signature;
        // Built inside the loop because the compressed file has its own length, and the cuts run
        // up to and including the whole file.
        Bytes file = movie.bytes();
        for (size_t size = 0; size <= file.size(); size++) {
            SCOPED_TRACE(std::string(signature) + " " + std::to_string(size));
            log->clear();
            Lumo *player = create(cut(file, size));
            // Holds for created players too: an error on the way does not have to prevent a
            // player, but there may be one at most.
            EXPECT_LE(errors().size(), 1u);
            if (player == nullptr) {
                EXPECT_EQ(errors().size(), 1u);
            } else {
                destroy(player);
            }
        }
    }
}

// ---- warnings of creation and start-up ----

TEST_F(HeaderTest, APlayerWithoutAVirtualMachineWarnsThatItHasNoCode) {
    Lumo *player = create(plain_movie());
    ASSERT_NE(player, nullptr);
    // Comparing the whole list checks the text and also that the warning came exactly once.
    EXPECT_EQ(texts(LUMO_WARNING_NO_AS3), std::vector<std::string>{k_no_as3});
    // The player exists by the time of this warning, so the report names it, unlike the load
    // errors with their null player.
    EXPECT_EQ(log->reports[0].player, player);

    // A movie whose code loads has a virtual machine and no warning.
    log->clear();
    Movie with_code;
    with_code.add(file_attributes()).add(do_abc(placeholder_abc()));
    Lumo *coded = create(with_code);
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->has_abc, 1);
    EXPECT_NE(coded->abc_blocks, nullptr);
    EXPECT_NE(coded->vm, nullptr);
    EXPECT_TRUE(log->reports.empty());

    // Blocks without the FileAttributes flag are loaded too: the machine is made for the first one.
    log->clear();
    Movie unflagged;
    unflagged.add(do_abc(placeholder_abc()));
    Lumo *loaded = create(unflagged);
    ASSERT_NE(loaded, nullptr);
    // has_abc stays 0 although a block was loaded. To learn whether a player has code, look at vm
    // and not at this flag.
    EXPECT_EQ(loaded->has_abc, 0);
    EXPECT_NE(loaded->vm, nullptr);
    EXPECT_TRUE(log->reports.empty());

    // A library does not warn.
    log->clear();
    Movie exporting;
    exporting.add(symbol_class({{0, "Lib"}}));
    // This movie has no code either and would warn as an ordinary player. A slot of 0 or more
    // means the library was taken in.
    ASSERT_GE(library("lib.swf", exporting), 0);
    EXPECT_TRUE(log->reports.empty());
}

TEST_F(HeaderTest, InitializeAndTickRunsOnceAndReportsASecondCall) {
    Lumo *player = create(plain_movie());
    ASSERT_NE(player, nullptr);
    // Drops the no-AS3 warning of the creation, so the empty log below speaks for the first start
    // alone.
    log->clear();
    // The clock is set before the start, which takes its start time from it: 3.5 seconds become
    // 3500 milliseconds, and last_clock keeps the seconds.
    LumoPlayerDebugSetTime(player, 3.5);
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_OK);
    EXPECT_TRUE(log->reports.empty());
    EXPECT_EQ(player->initialised, 1);
    EXPECT_EQ(player->start_time_ms, 3500u);
    EXPECT_DOUBLE_EQ(player->last_clock, 3.5);
    EXPECT_EQ(player->clock_ready, 1u);
    // Depth and busy are back at zero, so the first tick left everything it entered. The refusal
    // below therefore comes from the repeated call and not from a tick still running.
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(player->busy, 0u);
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_ERROR_REENTRY);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_REENTRY);
    EXPECT_EQ(log->reports[0].text, "Lumo Error: Called LumoPlayerInitializeAndTickRS multiple times on same Lumo");
    // The second call is refused without harming the player, which stays valid.
    EXPECT_EQ(player->valid, 1u);
}

TEST_F(HeaderTest, APlayerHeapFromTheConfigurationIsReturnedWhole) {
    CountingAllocator allocator;
    LumoPlayerConfig config = {};
    config.allocator = *allocator.table();
    Movie movie;
    movie.add(do_abc(abc::padded_block(20000))).add(symbol_class({{0, "Main"}})).add(show_frame());
    // Both temporaries live until the call has returned and no longer, so the player cannot rely
    // on the caller's buffer after that.
    Lumo *player = LumoPlayerCreateFromMemory(movie.bytes().data(), movie.bytes().size(), &config);
    ASSERT_NE(player, nullptr);
    // Shows that the configured allocator was really used; without this, zero live blocks after
    // the destruction would prove nothing.
    EXPECT_GT(allocator.live_blocks(), 0u);
    // Destroyed here and not left to the fixture, because the allocator is a local that has to
    // outlive the player.
    LumoPlayerDestroy(player);
    EXPECT_EQ(allocator.live_blocks(), 0u);
    // A failed creation gives everything back too.
    Bytes refused = movie_with_signature("XWS").bytes();
    EXPECT_EQ(LumoPlayerCreateFromMemory(refused.data(), refused.size(), &config), nullptr);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST_F(HeaderTest, OutOfMemoryDuringCreationFailsWithoutAPlayer) {
    Movie movie;
    movie.add(do_abc(abc::padded_block(100000))).add(show_frame());
    Bytes file = movie.bytes();
    for (int n = 1; n <= 8; n++) {
        SCOPED_TRACE(n);
        // A fresh allocator for each round, so that the count towards the nth request begins anew.
        CountingAllocator allocator;
        allocator.fail_nth(n);
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        log->clear();
        Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
        // Either outcome is allowed, since a late n may lie beyond the requests that creation
        // makes. What is fixed is that a failure is not reported as a load error and that no block
        // stays behind.
        if (player != nullptr) {
            LumoPlayerDestroy(player);
        } else {
            EXPECT_EQ(log->count(LUMO_ERROR_LOAD), 0u);
        }
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// ---- creation from a file ----

TEST_F(HeaderTest, CreateFromFileAndPlayReadsTheFileAndStartsThePlayer) {
    std::string path = ::testing::TempDir() + "lumo_header_test_movie.swf";
    Bytes file = movie_with_signature("CWS").bytes();
    {
        // The inner block closes the stream, so all bytes are in the file before the player opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)file.data(), (std::streamsize)file.size());
    }
    Lumo *player = LumoPlayerCreateFromFileAndPlay(path.c_str(), nullptr);
    ASSERT_NE(player, nullptr);
    // This player was not made by create(), so it is added to the fixture's list by hand.
    players.push_back(player);
    EXPECT_STREQ(player->file_name, path.c_str());
    EXPECT_EQ(player->initialised, 1);
    EXPECT_EQ(player->paused, 0);
    EXPECT_EQ(player->background[1], 2);
    EXPECT_EQ(player->movie_size, file.size());
    EXPECT_TRUE(errors().empty());

    // A configuration's file name is kept, and the configuration is left as it was.
    LumoPlayerConfig config = {};
    config.file_name = "given.swf";
    Lumo *named = LumoPlayerCreateFromFileAndPlay(path.c_str(), &config);
    ASSERT_NE(named, nullptr);
    players.push_back(named);
    EXPECT_STREQ(named->file_name, "given.swf");
    EXPECT_STREQ(config.file_name, "given.swf");
    // Here the configuration has no name. The path must not be written into the caller's
    // structure, which is why the field is still expected to be null.
    LumoPlayerConfig unnamed = {};
    Lumo *third = LumoPlayerCreateFromFileAndPlay(path.c_str(), &unnamed);
    ASSERT_NE(third, nullptr);
    players.push_back(third);
    EXPECT_EQ(unnamed.file_name, nullptr);
    std::remove(path.c_str());
}

TEST_F(HeaderTest, CreateFromFileAndPlayReportsAMissingFile) {
    std::string path = ::testing::TempDir() + "lumo_no_such_movie.swf";
    // Clears away a file of that name left by anything earlier, since the test needs the opening
    // to fail.
    std::remove(path.c_str());
    EXPECT_EQ(LumoPlayerCreateFromFileAndPlay(path.c_str(), nullptr), nullptr);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_LOAD);
    EXPECT_EQ(log->reports[0].text,
              "Lumo Error: Couldn't open file '" + path + "' in LumoPlayerCreateFromFileAndPlay");
    log->clear();
    // A null path ends in the same kind of load error as a missing file, not in a crash.
    EXPECT_EQ(LumoPlayerCreateFromFileAndPlay(nullptr, nullptr), nullptr);
    EXPECT_EQ(log->count(LUMO_ERROR_LOAD), 1u);
}

TEST_F(HeaderTest, ACreateFromFileOfABrokenMovieReportsTheLoadError) {
    std::string path = ::testing::TempDir() + "lumo_broken_movie.swf";
    {
        std::ofstream out(path, std::ios::binary);
        // These 18 bytes are more than the 8 a header needs, so the refusal comes from the
        // signature and not from the length.
        out << "not a movie at all";
    }
    EXPECT_EQ(LumoPlayerCreateFromFileAndPlay(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{std::string("406 ") + k_bad_header});
    std::remove(path.c_str());
}

// ---- profiler zones ----

TEST_F(HeaderTest, EveryProfilerZoneOfCreationAndStartUpIsLeftAlsoWhenCreationFails) {
    FakeProfiler profiler;
    // Installed for the process and not for one player, so it stays in force until the call at the
    // end takes it out.
    LumoUseProflux(profiler.table(), 0);
    Movie movie;
    movie.add(do_abc(abc::padded_block(100000))).add(define_scene_and_frame_label_data({{0, "s"}}, {})).add(show_frame());
    // A plain movie, a compressed one and one with a refused signature, so that zones are left on
    // the ordinary path, on the inflating path and on the early way out.
    Bytes files[] = {movie.bytes(), compress_file(movie.bytes()), movie_with_signature("XWS").bytes()};
    for (const Bytes &file : files) {
        // Each file is tried with the failure at a different request, so creation breaks off at
        // different depths of nested zones.
        for (int n = 0; n <= 8; n++) {
            SCOPED_TRACE(n);
            CountingAllocator allocator;
            allocator.fail_nth(n);
            LumoPlayerConfig config = {};
            config.allocator = *allocator.table();
            Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
            if (player != nullptr) {
                // Players that were created are started as well, so the zones of start-up enter
                // the count.
                LumoPlayerInitializeAndTickRS(player);
                LumoPlayerDestroy(player);
            }
        }
    }
    std::vector<std::string> entered;
    // Operation 20 enters a zone and carries its name; operation 21, counted below, leaves one.
    for (const FakeProfilerCall &call : profiler.calls_of(20)) entered.push_back(call.name);
    // These names make sure that zones were entered at all, as the comparison of counts would also
    // hold with none.
    EXPECT_NE(std::find(entered.begin(), entered.end(), "parse-stream"), entered.end());
    EXPECT_NE(std::find(entered.begin(), entered.end(), "(lumo) Decode SWF"), entered.end());
    EXPECT_NE(std::find(entered.begin(), entered.end(), "(lumo)LumoPlayerDestroy"), entered.end());
    EXPECT_EQ(profiler.count(20), profiler.count(21));
    // The table belongs to the local profiler, so it must be taken out before the test ends. An
    // ASSERT above would return early and skip this line, which is why a new check here should be
    // an EXPECT.
    LumoUseProflux(nullptr, 0);
}
