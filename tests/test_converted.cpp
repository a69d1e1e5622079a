// Players and libraries from converted files against the same movies played from SWF: the records they
// hold, the display dumps and the draw calls frame by frame, in every variant of the file (copied or in
// place, from memory or from a file, the other byte order, the other bitfield packing, split programs),
// imports from libraries, the header's values, the platform texture metadata, the creation errors, and
// damaged files (records that break what the player relies on, single damaged bytes, cut files).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "converted_support.h"
#include "fake_texture.h"
#include "jpeg_oracle.h"
#include "lumo_file_reader.h"
#include "lumo_host.h"
#include "movie_families.h"
#include "swf_bitmap.h"
#include "swf_converted.h"

using namespace movie_families;
using lumofile::Bytes;
using lumofile::FileBuilder;
using lumofile::FileSection;
using lumofile::WriteOptions;

namespace {

// Every family in one movie (their character ids do not meet).
w::Movie every_family() {
    // The tags are concatenated in the order of kFamilies, which works because one dictionary can
    // hold all the ids. A new family whose ids overlap another's would redefine characters here
    // and upset the tests that look definitions up by number.
    std::vector<w::Tag> tags;
    for (const Family &family : kFamilies)
        for (const w::Tag &t : family.tags()) tags.push_back(t);
    return movie_with(tags);
}

// A movie that shows what the families define, with something changing on each frame: a sprite, a morph
// shape at changing ratios, a button, a text and a bitmap fill.
w::Movie showing_movie() {
    w::Movie m = every_family();
    // The ratio climbs by 10000 a frame, from 0 to 50000, so it stays within the uint16_t it is
    // cast to. A seventh frame would still fit at 60000, an eighth would wrap.
    for (int f = 0; f < 6; f++) {
        w::PlaceObject2 morph;
        morph.depth = 20;
        morph.move = f > 0;
        // Only the first frame names character 21. The later tags carry the move flag and no id,
        // which in SWF changes the instance already at depth 20 instead of placing a new one.
        if (f == 0) morph.id = 21;
        morph.ratio = (uint16_t)(f * 10000);
        morph.matrix = w::Matrix::translate(w::twips(10 * f), w::twips(5));
        m.add(morph.tag());
        if (f == 1) {
            for (uint16_t id : {62, 52, 45, 38, 11, 47}) {
                w::PlaceObject2 p;
                // Depth is derived from the id, so the six characters cannot collide: 11 goes to
                // depth 41, 62 to depth 92, all above the morph at 20.
                p.depth = (uint16_t)(30 + id);
                p.id = id;
                p.matrix = w::Matrix::translate(w::twips(id), w::twips(2 * id));
                m.add(p.tag());
            }
        }
        // Depth 41 is where character 11 was placed on frame 1, so this frame tests a removal as
        // well as the morph's change.
        if (f == 4) m.add(w::remove_object2(30 + 11));
        m.add(w::show_frame());
    }
    return m;
}

// One way to write a converted file together with one way to load it: options goes to the
// converter, in_place to the creation call. The name appears in failure messages only.
struct Variant {
    const char *name;
    WriteOptions options;
    bool in_place;
};

// Every test that loops over this list compares each variant with the same SWF result, so a
// variant added here is covered by all of them at once.
std::vector<Variant> variants() {
    std::vector<Variant> out;
    out.push_back({"copied", WriteOptions(), false});
    out.push_back({"in place", WriteOptions(), true});
    WriteOptions copy;
    copy.copy_sections = true;
    // Here the request and the file disagree: the creation asks for in place while the file is
    // written with copy_sections. The player must come out the same as in the other variants.
    out.push_back({"in place asked, copy marked", copy, true});
    WriteOptions order;
    order.foreign_byte_order = true;
    out.push_back({"other byte order", order, false});
    out.push_back({"other byte order in place", order, true});
    WriteOptions packing;
    packing.foreign_packing = true;
    out.push_back({"other bitfield packing", packing, false});
    // Starts as a copy of the foreign byte order options, so packing and the program limit are
    // added on top of the swapped order and all three are exercised in one file.
    WriteOptions both = order;
    both.foreign_packing = true;
    both.program_limit = 3000;
    out.push_back({"both, programs split at 3000 bytes", both, true});
    return out;
}

struct ConvertedTest : ConvertedFixture {
    // Joins the logged errors one per line and gives an empty string when there are none, so a
    // comparison with "" both checks for silence and prints the errors when it fails.
    std::string error_text() const {
        std::string out;
        for (const std::string &e : errors()) out += e + "\n";
        return out;
    }
};

// ---- the same movie ---------------------------------------------------------------------------------------

TEST_F(ConvertedTest, EveryFamilyInEveryVariantHoldsTheRecordsOfItsSwf) {
    // Each family is checked uncompressed and compressed, and against every variant, so one family
    // costs two SWF players and twice as many conversions as there are variants.
    for (const Family &family : kFamilies)
        for (bool compressed : {false, true}) {
            w::Movie movie = movie_with(family.tags());
            movie.compressed(compressed);
            w::Bytes swf = movie.bytes();
            Lumo *from_swf = create(swf);
            ASSERT_NE(from_swf, nullptr) << family.name;
            // The image is taken once from the SWF player and reused for all variants. It has to
            // be independent of addresses and byte order for the equality below to hold between
            // separately built players.
            Bytes expected = record_image(from_swf);
            for (const Variant &v : variants()) {
                // Cleared for each variant so that the check for an empty log further down speaks
                // of this conversion and creation alone.
                log->clear();
                Lumo *converted = create_converted(lumofile::convert_swf(swf, v.options), v.in_place);
                ASSERT_NE(converted, nullptr) << family.name << ", " << v.name << "\n" << error_text();
                EXPECT_EQ(record_image(converted), expected) << family.name << ", " << v.name;
                EXPECT_EQ(error_text(), "") << family.name << ", " << v.name;
                destroy(converted);
            }
        }
}

// Dumps and draw calls are recorded from the SWF player once, then each variant is played for the
// same seven frames and compared frame by frame, so a failure names the variant and the first
// frame that went wrong.
TEST_F(ConvertedTest, AMoviePlaysFrameByFrameAsItsSwfDoes) {
    w::Bytes swf = showing_movie().bytes();
    Playback expected = play_frames(create(swf), 7);
    ASSERT_EQ(expected.dumps.size(), 7u);
    // Guards the comparison itself: if the movie stood still, equal dumps would say nothing about
    // playback.
    EXPECT_NE(expected.dumps[2], expected.dumps[1]) << "the movie changes from frame to frame";
    for (const Variant &v : variants()) {
        Lumo *converted = create_converted(lumofile::convert_swf(swf, v.options), v.in_place);
        ASSERT_NE(converted, nullptr) << v.name << "\n" << error_text();
        Playback played = play_frames(converted, 7);
        for (size_t f = 0; f < expected.dumps.size(); f++) {
            EXPECT_EQ(played.dumps[f], expected.dumps[f]) << v.name << ", frame " << f;
            EXPECT_EQ(played.draws[f], expected.draws[f]) << v.name << ", frame " << f;
        }
        destroy(converted);
    }
}

// Bitmaps of every kind, a JPEG of the shared tables among them.
w::Movie bitmap_movie() {
    // Ids 1 to 5 are given to one bitmap each, in order; the decoding test loops over exactly this
    // range, so a bitmap added here needs its loop bound raised too.
    w::Movie m = movie_with({});
    jpeg_oracle::EncodeOptions abbreviated;
    // An abbreviated JPEG leaves its tables out, so bitmap 1 can only be decoded with the shared
    // tables that the movie carries in a tag of its own.
    abbreviated.abbreviated = true;
    // Must come before the define_bits tag, whose image depends on these tables. Bitmaps 2 and 3
    // use default options and bring their own.
    m.add(w::jpeg_tables(jpeg_oracle::encode_tables(3, 85)));
    m.add(w::define_bits(1, jpeg_oracle::encode(jpeg_oracle::make_pattern(24, 16, 3), abbreviated)));
    m.add(w::define_bits_jpeg2(2, jpeg_oracle::encode(jpeg_oracle::make_pattern(17, 9, 3), jpeg_oracle::EncodeOptions())));
    // The alpha plane is 64 bytes, one for each pixel of the 8 by 8 image, all 0x80, compressed
    // separately from the JPEG data.
    m.add(w::define_bits_jpeg3(3, jpeg_oracle::encode(jpeg_oracle::make_pattern(8, 8, 3), jpeg_oracle::EncodeOptions()),
                               w::zlib_compress(w::Bytes(64, 0x80))));
    m.add(w::DefineBitsLossless::argb(2, 4, 2, 2, {0x80FFFFFF, 0, 0xFF000000, 0x7F7F7F7F}).tag());
    // Five by three pixels need 15 indices. All are 1, so every pixel takes the second palette
    // colour, (4, 5, 6).
    m.add(w::DefineBitsLossless::colormapped(1, 5, 5, 3, {w::Color(1, 2, 3), w::Color(4, 5, 6)}, std::vector<uint8_t>(15, 1)).tag());
    m.add(w::show_frame());
    return m;
}

// Decodes one bitmap of a player into RGBA bytes through the fake texture's writer. An id without
// a bitmap, or a bitmap of zero width, gives an empty vector, which callers must tell apart from a
// real result.
std::vector<uint8_t> texture_of(Lumo *player, uint16_t id) {
    BitmapDef *bitmap = (BitmapDef *)(void *)lumo_dictionary_lookup(player, id, LUMO_KIND_BITMAP);
    if (bitmap == nullptr || bitmap->width == 0) return {};
    FakeTexture texture(bitmap->width, bitmap->height, PIXA_LAYOUT_RGBA, 4);
    lumo_decode_bitmap_pixels(player, bitmap, texture.writer(), PIXA_LAYOUT_RGBA);
    texture.finish();
    return texture.rgba();
}

// Bitmaps 1 to 5 are decoded from the SWF player and from each variant and compared byte for byte,
// so both the stored image data and the shared tables must survive conversion.
TEST_F(ConvertedTest, BitmapsDecodeToTheSamePixelsTheSharedJpegTablesIncluded) {
    w::Bytes swf = bitmap_movie().bytes();
    Lumo *from_swf = create(swf);
    ASSERT_NE(from_swf, nullptr) << error_text();
    // Without this, bitmap 1 might fail the same way in both players and still compare equal.
    ASSERT_NE(from_swf->jpeg_tables, nullptr);
    for (const Variant &v : variants()) {
        Lumo *converted = create_converted(lumofile::convert_swf(swf, v.options), v.in_place);
        ASSERT_NE(converted, nullptr) << v.name;
        EXPECT_NE(converted->jpeg_tables, nullptr) << v.name;
        for (uint16_t id = 1; id <= 5; id++) {
            std::vector<uint8_t> expected = texture_of(from_swf, id);
            // Two empty vectors are equal, so a bitmap missing from both players would pass the
            // next line unnoticed.
            EXPECT_FALSE(expected.empty()) << id;
            EXPECT_EQ(texture_of(converted, id), expected) << v.name << ", bitmap " << id;
        }
        destroy(converted);
    }
}

// The same converted bytes are loaded once from memory in place and once through a temporary file,
// and the two players must hold equal records.
TEST_F(ConvertedTest, InPlaceAndFromAFileGiveTheSamePlayer) {
    w::Bytes swf = showing_movie().bytes();
    Bytes file = lumofile::convert_swf(swf);
    Lumo *in_place = create_converted(file, true);
    ASSERT_NE(in_place, nullptr) << error_text();
    // mkstemp writes the generated name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char path[] = "/tmp/lumo_converted_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);
    // The file's buffer goes after creation: asking for in place must not make the player use it.
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.converted_in_place = 1;
    Lumo *from_file = LumoPlayerCreateFromFileAndPlay(path, &config);
    // Removed before the creation is checked, so a failing assertion leaves no temporary file
    // behind. The player ticks later without the file on disk.
    unlink(path);
    ASSERT_NE(from_file, nullptr) << error_text();
    // This player was created without the fixture's helper, so it is entered in the list by hand.
    players.push_back(from_file);
    EXPECT_EQ(record_image(from_file), record_image(in_place));
    EXPECT_STREQ(from_file->file_name, path) << "the path names a file without a name of its own";
    for (int i = 0; i < 4; i++) LumoPlayerTickRS(from_file);  // nothing of it lies in the freed buffer
    EXPECT_NE(dump_tree(from_file), "");
}

// Loading in place rewrites the caller's bytes, so a buffer can serve only one such creation. The
// test tries the used buffer again both ways, then shows that the first player and a fresh copy
// still work.
TEST_F(ConvertedTest, ASecondCreationFromBytesFixedInPlaceIsRefused) {
    Bytes file = lumofile::convert_swf(showing_movie().bytes());
    Lumo *first = create_converted(file, true);
    ASSERT_NE(first, nullptr);
    // This is the buffer the first player was created from, not the local file, which stays
    // unmodified and serves as the fresh copy at the end.
    Bytes &used = kept.back();
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    // Asking for a copy does not help either: the bytes to be copied have already been changed, so
    // both values must give the same refusal.
    for (uint32_t in_place : {1u, 0u}) {
        log->clear();
        config.converted_in_place = in_place;
        EXPECT_EQ(LumoPlayerCreateFromMemory(used.data(), used.size(), &config), nullptr);
        EXPECT_EQ(texts(LUMO_ERROR_LOAD),
                  std::vector<std::string>{"Lumo Error: creating from .lumo: data was already fixed up in place by an "
                                           "earlier creation (use a fresh copy)"});
    }
    EXPECT_EQ(play_frames(first, 5).dumps.size(), 5u) << "the first player plays on";
    EXPECT_NE(create_converted(file, true), nullptr) << "a fresh copy of the file is accepted";
}

// ---- the header's values ------------------------------------------------------------------------------------

TEST_F(ConvertedTest, TheHeaderGivesTheSwfVersionStageRateAndNames) {
    // The movie's own settings are changed before conversion and must come back from the converted
    // file's header: version 9, a 550 by 400 stage, 12.5 frames a second and the background
    // colour.
    w::Movie movie = showing_movie();
    movie.version = 9;
    movie.stage(550, 400).rate(12.5);
    movie.add(w::set_background_color(w::Color(10, 20, 30)));
    WriteOptions options;
    // A name is stored in the file and a different one is given in the configuration, so the later
    // check shows which of the two wins.
    options.file_name = "stored.swf";
    Bytes file = lumofile::convert_swf(movie.bytes(), options);
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.name = "the player";
    config.file_name = "given.swf";
    Lumo *player = create_converted(file, false, &config);
    ASSERT_NE(player, nullptr) << error_text();
    // The creation writes the SWF version back into the caller's configuration, here 9.
    EXPECT_EQ(config.converted_value, 9u);
    const LumoProperties *p = LumoPlayerProperties(player);
    EXPECT_EQ(p->version, 9);
    EXPECT_EQ(p->stage_width, 550);
    EXPECT_EQ(p->stage_height, 400);
    EXPECT_EQ(p->frame_rate, 12.5f);
    EXPECT_EQ(p->file_frame_rate, 12.5f);
    // The period is a float quotient widened to double. Writing 0.08 or 1.0 / 12.5 here would give
    // a slightly different double and fail the exact comparison.
    EXPECT_EQ(player->frame_period, (double)(1.0f / 12.5f));
    float background[3];
    LumoPlayerGetBackgroundColor(player, background);
    EXPECT_FLOAT_EQ(background[2], 30.0f / 255.0f);
    EXPECT_STREQ(player->file_name, "stored.swf");
    EXPECT_STREQ(player->name, "the player");
    // Same movie and configuration, but converted without a stored name, so the configuration's
    // name is used.
    Lumo *unnamed = create_converted(lumofile::convert_swf(movie.bytes()), false, &config);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->file_name, "given.swf") << "the configuration's file name when the file has none";
}

// A caller can learn the version of a file that was refused: the word is written before the
// sections are judged.
TEST_F(ConvertedTest, TheVersionWordIsSetEvenWhenTheFileIsRefused) {
    FileBuilder f;
    f.swf_version = 8;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    // A value the file does not contain, so that finding 8 afterwards proves the creation wrote
    // it.
    config.converted_value = 77;
    Bytes file = f.bytes();
    EXPECT_EQ(create(file, &config), nullptr);
    EXPECT_EQ(config.converted_value, 8u);
    EXPECT_EQ(texts(LUMO_ERROR_LOAD), std::vector<std::string>{"Lumo Error: creating from .lumo: corrupt file"})
        << "a file without a data section";
}

// Two metadata tables are written, one with a single entry and one with two. The player must hand
// out the second, with its values readable in native order even when the file was written in the
// foreign one.
TEST_F(ConvertedTest, TextureMetadataIsTheLastSectionsTableWithItsEntries) {
    w::Bytes swf = showing_movie().bytes();
    for (bool foreign : {false, true}) {
        WriteOptions options;
        options.foreign_byte_order = foreign;
        lumofile::TextureMetadataEntry a, b, c;
        a.character_id = 30;
        a.words[0] = 0x11111111;
        b.character_id = 36;
        c.character_id = 37;
        c.extra = 0x1234;
        // The tables differ in length, so a count of 2 already shows that the last one was chosen.
        options.texture_metadata = {{a}, {b, c}};
        Lumo *player = create_converted(lumofile::convert_swf(swf, options), foreign);
        ASSERT_NE(player, nullptr) << error_text();
        const LumoTextureMetadata *metadata = (const LumoTextureMetadata *)LumoGenericGetTextureResourceMetadata(player);
        ASSERT_NE(metadata, nullptr);
        ASSERT_EQ(metadata->count, 2);
        // The entries follow the 16 bytes of the table's head directly, and the pointer must lead
        // there, within the same block.
        EXPECT_EQ(metadata->entries, (const uint8_t *)metadata + 16);
        uint16_t id, extra;
        // An entry is 12 bytes, with the extra word at offset 8 and the character id at offset 10.
        // The second entry therefore has its extra word at 20 and its id at 22.
        memcpy(&id, metadata->entries + 10, 2);
        EXPECT_EQ(id, 36);
        memcpy(&extra, metadata->entries + 12 + 8, 2);
        memcpy(&id, metadata->entries + 12 + 10, 2);
        EXPECT_EQ(id, 37);
        EXPECT_EQ(extra, 0x1234);
    }
    // A file converted without metadata gives null, not an empty table.
    Lumo *without = create_converted(lumofile::convert_swf(swf));
    EXPECT_EQ(LumoGenericGetTextureResourceMetadata(without), nullptr);
}

// The file is valid except for one size field in the section table, so the refusal must come from
// comparing the entry count with the section's size.
TEST_F(ConvertedTest, MetadataShorterThanItsEntriesRefusesTheFile) {
    WriteOptions options;
    lumofile::TextureMetadataEntry entry;
    options.texture_metadata = {{entry, entry}};
    Bytes file = lumofile::convert_swf(showing_movie().bytes(), options);
    // The metadata section's size field keeps room for one entry of its two.
    uint32_t count;
    // The number of sections is the four byte word at offset 28 of the header. The table follows
    // the header, with one fixed size entry for each section.
    memcpy(&count, &file[28], 4);
    for (uint32_t i = 0; i < count; i++) {
        size_t entry_at = LUMO_FILE_HEADER_SIZE + i * LUMO_FILE_SECTION_SIZE;
        // The first byte of a table entry is the section's kind. Sections of other kinds keep
        // their sizes.
        if (file[entry_at] != LUMO_SECTION_TEXTURE_METADATA) continue;
        // Two entries need 16 + 2 * 12 = 40 bytes, but the field now says 28, which covers the
        // head and one entry.
        uint32_t size = 16 + 12;
        memcpy(&file[entry_at + 4], &size, 4);
    }
    EXPECT_EQ(create_converted(file), nullptr);
    EXPECT_EQ(texts(LUMO_ERROR_LOAD), std::vector<std::string>{"Lumo Error: creating from .lumo: corrupt file"});
}

// ---- libraries and imports ----------------------------------------------------------------------------------

w::Movie library_movie() {
    // The export names are what importing_movie asks for, and ids 11 and 21 are the plain and the
    // morph shape that the shape tags define.
    w::Movie m = movie_with(shape_tags());
    m.add(w::export_assets({{11, "Square"}, {21, "Morph"}}));
    m.add(w::show_frame());
    return m;
}

w::Movie importing_movie(const std::string &url) {
    w::Movie m = movie_with({});
    // Imported characters take ids 5 and 6 here, though the library knows them as 11 and 21. The
    // names alone connect the two.
    m.add(w::import_assets2(url, {{5, "Square"}, {6, "Morph"}}));
    w::Shape s = square_outline(1, 0);
    s.fills = {w::Fill::solid(w::Color(9, 9, 9))};
    m.add(w::DefineShape(1, 7, w::Rect::twips(0, 0, 400, 400), s).tag());
    for (uint16_t id : {5, 6, 7}) {
        w::PlaceObject2 p;
        // Depth equals id, so removing depth 5 on the second frame takes away the imported square
        // and leaves the morph and the movie's own shape 7.
        p.depth = id;
        p.id = id;
        p.ratio = 30000;
        m.add(p.tag());
    }
    // The movie exports an imported character again under a new name, so the converter also meets
    // an export whose definition is not the movie's own.
    m.add(w::export_assets({{5, "Again"}}));
    m.add(w::show_frame()).add(w::remove_object2(5)).add(w::show_frame());
    return m;
}

// The SWF player with an SWF library sets the expected records and dumps. The converted player
// must match them with the library loaded from SWF, then again with it loaded from a converted
// file.
TEST_F(ConvertedTest, ImportsResolveFromSwfAndConvertedLibrariesAlike) {
    w::Bytes library_swf = library_movie().bytes();
    w::Bytes player_swf = importing_movie("lib.swf").bytes();
    ASSERT_GE(library("lib.swf", library_swf), 0);
    Lumo *from_swf = create(player_swf);
    ASSERT_NE(from_swf, nullptr) << error_text();
    Bytes expected = record_image(from_swf);
    Playback expected_play = play_frames(from_swf, 3);
    // Both conversions are done before the loop, which closes the library that was open while the
    // importing movie was read.
    Bytes player_file = lumofile::convert_swf(player_swf);
    Bytes library_file = lumofile::convert_swf(library_swf);
    for (bool from_converted : {false, true}) {
        // Players go before libraries, since they link to definitions a library owns. The lists
        // are cleared by hand because the destroy calls here do not go through the fixture's
        // helpers. The expected values are copies and outlive the players.
        for (Lumo *p : players) LumoPlayerDestroy(p);
        players.clear();
        for (LumoLibrary l : libraries) LumoLibraryDestroy(l);
        libraries.clear();
        log->clear();
        LumoLibrary handle =
            from_converted ? converted_library("lib.swf", library_file, true) : library("lib.swf", library_swf);
        ASSERT_GE(handle, 0) << error_text();
        Lumo *player = create_converted(player_file, true);
        ASSERT_NE(player, nullptr) << error_text();
        EXPECT_EQ(record_image(player), expected) << from_converted;
        Playback played = play_frames(player, 3);
        EXPECT_EQ(played.dumps, expected_play.dumps) << from_converted;
        // The field has one bit for each library slot: a library in slot 3 would give 8. Equality
        // also shows that no other library was marked as used.
        EXPECT_EQ(player->loaded_libraries, 1u << handle);
        EXPECT_EQ(error_text(), "");
    }
}

// The reverse pairing: the library is converted and the player comes from SWF.
TEST_F(ConvertedTest, AConvertedLibraryExportsItsDefinitionsToSwfPlayers) {
    w::Bytes library_swf = library_movie().bytes();
    LumoLibrary handle = converted_library("lib.swf", lumofile::convert_swf(library_swf));
    ASSERT_GE(handle, 0) << error_text();
    Lumo *library_record = lumo_library_from_slot(handle);
    EXPECT_EQ(library_record->export_count, 2u);
    Lumo *player = create(importing_movie("lib.swf"));
    ASSERT_NE(player, nullptr) << error_text();
    const CharacterDef *square = lumo_dictionary_lookup(player, 5, LUMO_KIND_SHAPE);
    ASSERT_NE(square, nullptr);
    // The player's id 5 leads to a definition that carries the library's slot, and the shape's
    // owner is the library's record, so the player refers to the library's definition and does not
    // own one itself.
    EXPECT_EQ(square->library_slot, handle);
    EXPECT_EQ(((const ShapeDef *)square)->info.owner, library_record);
}

// The movie is converted while its library is complete, then created against a library lacking one
// export, and finally with no library at all. Neither is fatal: the creation succeeds and reports
// what is missing.
TEST_F(ConvertedTest, UnknownLibrariesAndNamesAreReportedAndLeaveTheirIdsEmpty) {
    ASSERT_GE(library("lib.swf", library_movie()), 0);
    // Converted now, while both imported names still resolve. The same bytes are used for both
    // creations below.
    Bytes file = lumofile::convert_swf(importing_movie("lib.swf").bytes());
    // The library goes, another with fewer exports takes its URL.
    for (LumoLibrary l : libraries) LumoLibraryDestroy(l);  // no player links it yet
    libraries.clear();
    // The same shapes, but only Square is exported, so Morph is defined in the library and still
    // cannot be found by name.
    w::Movie fewer = movie_with(shape_tags());
    fewer.add(w::export_assets({{11, "Square"}})).add(w::show_frame());
    ASSERT_GE(library("lib.swf", fewer), 0);
    log->clear();
    Lumo *player = create_converted(file);
    ASSERT_NE(player, nullptr) << error_text();
    EXPECT_EQ(texts(LUMO_ERROR_LIBRARY), std::vector<std::string>{"Lumo Error: Lumo tried to report 'Morph' from library "
                                                                  "'lib.swf', but there was no definition for it"});
    EXPECT_NE(lumo_dictionary_lookup(player, 5, LUMO_KIND_SHAPE), nullptr);
    EXPECT_EQ(lumo_dictionary_lookup(player, 6, LUMO_KIND_NONE), nullptr);
    // The timeline still places id 6, which has no definition, so playing shows that the empty id
    // is tolerated at run time too.
    play_frames(player, 3);

    destroy(player);
    for (LumoLibrary l : libraries) LumoLibraryDestroy(l);
    libraries.clear();
    log->clear();
    player = create_converted(file);
    ASSERT_NE(player, nullptr);
    // A missing library is reported once for the whole import, although two names were asked of
    // it.
    EXPECT_EQ(texts(LUMO_ERROR_LIBRARY),
              std::vector<std::string>{"Lumo Error: Lumo tried to import from undeclared library 'lib.swf'"});
    EXPECT_EQ(lumo_dictionary_lookup(player, 5, LUMO_KIND_NONE), nullptr);
    play_frames(player, 3);
}

// ---- creation errors ----------------------------------------------------------------------------------------

TEST_F(ConvertedTest, EveryReaderErrorHasItsMessage) {
    // Each case damages its own copy of one good file, and the creation must fail with exactly the
    // one message listed.
    Bytes good = lumofile::convert_swf(showing_movie().bytes());
    // The damage works on header bytes: 5 belongs to the version, 8 is the byte order, 9 the
    // pointer size, 10 the packing and 11 the fix-up flags. Flag 1 covers byte order only, so it
    // does not help a file with foreign packing. Byte 30 lies inside the section count at 28, and
    // on a little-endian machine setting it to 1 adds 65536 sections.
    struct Case {
        const char *name;
        std::function<void(Bytes &)> damage;
        const char *text;
    } cases[] = {
        {"short header", [](Bytes &f) { f.resize(20); }, "incorrect header (corrupt or wrong type of file)"},
        {"version", [](Bytes &f) { f[5] = 0x0A; }, "unsupported version"},
        {"old version", [](Bytes &f) { f[5] = 0x08; }, "unsupported version"},
        {"pointer size", [](Bytes &f) { f[9] = 32; }, "pointer size in file does not match platform"},
        {"byte order without fix-ups", [](Bytes &f) { f[8] = 2, f[11] = 0; },
         "wrong endianness or bitfield packing and no fixup data in file"},
        {"packing without fix-ups", [](Bytes &f) { f[10] = 2, f[11] = 1; },
         "wrong endianness or bitfield packing and no fixup data in file"},
        {"section table", [](Bytes &f) { f[30] = 1; }, "corrupt file"},
        {"a program's opcode",
         [](Bytes &f) {
             // The first opcode after the templates (the writer's opening skip) becomes one of 224-251.
             size_t at = lumofile::layout_of(f).programs[0].first;
             // A program opens with a byte holding its number of templates. Each template has two
             // bytes, the second of which counts the two byte pairs after it. One template with
             // three pairs moves op from at + 1 by 2 + 6 to at + 9, the first opcode.
             size_t op = at + 1;
             for (int t = 0; t < f[at]; t++) op += 2 + 2 * (size_t)f[op + 1];
             f[op] = 0xF0;
         },
         "corrupt file"},
        {"first section of another kind", [](Bytes &f) { f[LUMO_FILE_HEADER_SIZE] = LUMO_SECTION_TEXTURE_METADATA; },
         "corrupt file"},
        {"movie section under 180 bytes",
         [](Bytes &f) {
             // The whole file is replaced by one with a well formed header and a single movie
             // section of 179 bytes, one short of the minimum.
             FileBuilder small;
             small.sections.push_back(FileSection{LUMO_SECTION_MOVIE, 0, 0, 0, Bytes(179, 0)});
             f = small.bytes();
         },
         "corrupt file"},
        {"a movie of zeros", [](Bytes &f) {
             // At 4096 bytes this section passes the size check, so its contents have to be what
             // gets it refused.
             FileBuilder zeros;
             zeros.sections.push_back(FileSection{LUMO_SECTION_MOVIE, 0, 0, 0, Bytes(4096, 0)});
             f = zeros.bytes();
         },
         "corrupt file"},
    };
    for (const Case &c : cases) {
        log->clear();
        Bytes file = good;
        c.damage(file);
        EXPECT_EQ(create_converted(file), nullptr) << c.name;
        EXPECT_EQ(texts(LUMO_ERROR_LOAD), std::vector<std::string>{std::string("Lumo Error: creating from .lumo: ") + c.text})
            << c.name;
    }
}

// The counterpart to the packing case above: the file has fix-up data, but flag 2 does not cover
// byte order, so the creation must refuse rather than read swapped values.
TEST_F(ConvertedTest, AForeignFileWithoutItsByteOrderFlagIsRefused) {
    WriteOptions options;
    options.foreign_byte_order = true;
    options.fixup_flags = 2;
    EXPECT_EQ(create_converted(lumofile::convert_swf(showing_movie().bytes(), options)), nullptr);
    EXPECT_EQ(texts(LUMO_ERROR_LOAD), std::vector<std::string>{"Lumo Error: creating from .lumo: wrong endianness or "
                                                               "bitfield packing and no fixup data in file"});
}

// The 39 extra sections and the movie's own make forty, which checks that the reader has no
// smaller fixed limit and still finds the movie among them.
TEST_F(ConvertedTest, FortyDataSectionsLoadAndTheMovieStillPlays) {
    WriteOptions options;
    options.extra_data_sections = 39;
    Lumo *player = create_converted(lumofile::convert_swf(showing_movie().bytes(), options));
    ASSERT_NE(player, nullptr) << error_text();
    EXPECT_EQ(play_frames(player, 2).dumps.size(), 2u);
}

// A converted library must look like any other: it sits in the slot its handle names, carries the
// URL it was opened with, and has no script machine of its own.
TEST_F(ConvertedTest, ALibraryFromAConvertedFileTakesASlotAndItsUrl) {
    Bytes file = lumofile::convert_swf(library_movie().bytes());
    LumoLibrary handle = converted_library("converted.lumo", file);
    ASSERT_GE(handle, 0);
    Lumo *record = lumo_library_from_slot(handle);
    EXPECT_EQ(narrow(record->library_url), "converted.lumo");
    EXPECT_EQ(record->library_slot, handle);
    // Ids may have gaps, so null entries are skipped. Each definition present must carry the
    // library's slot.
    for (uint32_t id = 0; id < record->dictionary_size; id++)
        if (record->dictionary[id] != nullptr) EXPECT_EQ(record->dictionary[id]->library_slot, handle) << id;
    EXPECT_EQ(record->vm, nullptr);
}

// One set of bytes serves every creation because none of them asks for in place.
TEST_F(ConvertedTest, TheLibraryLimitHoldsForConvertedLibrariesToo) {
    Bytes file = lumofile::convert_swf(library_movie().bytes());
    for (int i = 0; i < LUMO_LIBRARY_SLOTS; i++) ASSERT_GE(converted_library("lib" + std::to_string(i), file), 0) << i;
    log->clear();
    // The failed creation returns -1, not a slot, so the handle must not be passed on to
    // lumo_library_from_slot.
    EXPECT_EQ(converted_library("one.more", file), -1);
    EXPECT_EQ(texts(LUMO_ERROR_LIBRARY), std::vector<std::string>{"Lumo Error: Can't create Library since the limit for "
                                                                  "open libraries (32) has been reached"});
    // Freeing a single slot is enough for the next creation to succeed, so slots are reused and
    // not merely counted up.
    destroy_library(libraries.back());
    EXPECT_GE(converted_library("one.more", file), 0) << "a freed slot takes the next";
}

// Global because the callback receives only the leak and has no argument through which a test
// could pass its own list.
std::vector<std::string> g_leaks;
void record_leak(const LumoLeakResult *leak) { g_leaks.push_back(std::string(leak->file) + ":" + std::to_string(leak->line)); }

// Players and a library are created, used and destroyed with the callback set, and then a refused
// creation is tried. The list must stay empty after both.
TEST_F(ConvertedTest, DestructionWithALeakCallbackFindsNothingLeft) {
    LumoDebugSetLeakResultCallback(record_leak);
    g_leaks.clear();
    Bytes library_file = lumofile::convert_swf(library_movie().bytes());
    LumoLibrary handle = converted_library("lib.swf", library_file, true);
    ASSERT_GE(handle, 0);
    Bytes player_file = lumofile::convert_swf(every_family().bytes());
    Lumo *player = create_converted(player_file);
    ASSERT_NE(player, nullptr);
    play_frames(player, 3);
    // The order of destruction matters below: the importer links the library, so the library goes
    // last.
    destroy(player);
    Lumo *importer = create_converted(lumofile::convert_swf(importing_movie("lib.swf").bytes()));
    ASSERT_NE(importer, nullptr);
    destroy(importer);
    destroy_library(handle);
    EXPECT_EQ(g_leaks, std::vector<std::string>{});
    // A refused file leaves nothing either.
    Bytes damaged = player_file;
    // One flipped bit makes the creation fail after it has started on the movie section, so the
    // next check covers the cleanup of a half finished player.
    damaged[lumofile::layout_of(damaged).movie_offset + 4] ^= 0x40;  // the header's dictionary pointer
    EXPECT_EQ(create_converted(damaged), nullptr);
    EXPECT_EQ(g_leaks, std::vector<std::string>{});
    // Unset so that later tests do not keep reporting into this list.
    LumoDebugSetLeakResultCallback(nullptr);
}

// ---- damaged records ----------------------------------------------------------------------------------------

template <typename T>
T *def(Lumo *r, uint32_t id) {
    // Looks up by id with no demand on the kind and casts unchecked, so the caller must name the
    // type that the id really has in the family's tags. A missing id gives null.
    return (T *)(void *)lumo_dictionary_lookup(r, id, LUMO_KIND_NONE);
}

// Counts from zero among the commands of one type. With nth at 3, the first three matches only
// lower the counter and the fourth is returned. The counter is untouched by other types because
// the comparison comes first. Null means the list has too few.
FrameCommand *command_of(FrameCommandList *list, uint8_t type, int nth = 0) {
    for (FrameCommand *c = list->head; c != nullptr; c = c->next)
        if (c->type == type && nth-- == 0) return c;
    return nullptr;
}

// An edit changes the records themselves while the file is being converted. The written file is
// therefore well formed as a container, and only the checks on the records can refuse it.
struct Damage {
    const char *name;
    std::function<void(Lumo *)> edit;
};

std::vector<Damage> damages() {
    // Read as a little-endian float this is 0x7FC00000, a quiet NaN. The lambdas capture the value
    // by copy because they run after this function has returned.
    static uint8_t nan_bytes[4] = {0, 0, 0xC0, 0x7F};
    float nan;
    memcpy(&nan, nan_bytes, 4);
    // Each edit breaks one rule and leaves its surroundings plausible. Most name their record by
    // the id its family gives it, so changing a family's ids means changing this list. The limits
    // are exceeded on purpose: 70000 frames do not fit 16 bits, and a stage from INT32_MIN to
    // INT32_MAX is 4294967295 wide, too much for a signed 32-bit width.
    return {
        {"a vertex type outside move, line and curve", [](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertices[1].type = 9; }},
        {"a run that starts without a move", [](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertices[0].type = LUMO_PATH_LINE; }},
        {"a fill index beyond the run's fills", [](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertices[2].fill0 = 9; }},
        {"a line index beyond the run's lines", [](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertices[2].line = 3; }},
        {"a run without vertices", [](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertex_count = 0; }},
        {"a NaN vertex", [nan](Lumo *r) { def<ShapeDef>(r, 11)->info.outlines[0].vertices[1].x = nan; }},
        {"an unknown fill type", [](Lumo *r) { lumo_fill_styles(def<ShapeDef>(r, 11)->info.outlines[0].fill_styles)[0].type = 0x20; }},
        {"a gradient of sixteen stops", [](Lumo *r) { lumo_fill_styles(def<ShapeDef>(r, 11)->info.outlines[0].fill_styles)[1].gradient->count = 16; }},
        {"a cap style the strokes do not have", [](Lumo *r) { lumo_line_styles(def<ShapeDef>(r, 14)->info.outlines[0].line_styles)[0].start_cap = 3; }},
        {"a bitmap fill naming a shape", [](Lumo *r) {
             // The pointer leads to a real record of the dictionary, but one of another kind, so
             // checking that it points at a definition is not enough.
             lumo_fill_styles(def<ShapeDef>(r, 38)->info.outlines[0].fill_styles)[0].bitmap = (BitmapDef *)(void *)def<ShapeDef>(r, 11);
         }},
        {"a morph whose end edges run out", [](Lumo *r) { def<ShapeDef>(r, 21)->end_outlines[0].vertex_count = 2; }},
        {"a morph edge paired with another type", [](Lumo *r) { def<ShapeDef>(r, 21)->end_outlines[0].vertices[1].type = LUMO_PATH_CURVE; }},
        {"two shapes sharing their outlines", [](Lumo *r) {
             // Pointer and count are copied together, so each shape is consistent on its own and
             // only the sharing is wrong.
             def<ShapeDef>(r, 12)->info.outlines = def<ShapeDef>(r, 11)->info.outlines;
             def<ShapeDef>(r, 12)->info.outline_count = def<ShapeDef>(r, 11)->info.outline_count;
         }},
        {"a placement below the timeline's depths", [](Lumo *r) { r->root_deepest_depth = 1; }},
        {"a sprite placement below its depths", [](Lumo *r) { def<MovieClipDef>(r, 62)->depth_count = 1; }},
        {"a placement naming no definition of the dictionary", [](Lumo *r) {
             ((PlaceCommand *)command_of(&r->root_timeline, LUMO_COMMAND_PLACE))->definition = &def<ShapeDef>(r, 11)->head + 0;
             // Shape 11 keeps its place in the dictionary but now calls itself 99, so looking the
             // placed definition up by its own id does not lead back to it.
             def<ShapeDef>(r, 11)->head.id = 99;
         }},
        {"a command of an unknown type", [](Lumo *r) { command_of(&r->root_timeline, LUMO_COMMAND_END_FRAME)->type = 9; }},
        {"a list whose tail is not its last command", [](Lumo *r) { r->root_timeline.tail = r->root_timeline.head; }},
        {"a loop in a command list", [](Lumo *r) {
             // With the tail linked back to the head, following next never meets null. A check
             // that walks the list without a bound would hang here instead of failing.
             MovieClipDef *clip = def<MovieClipDef>(r, 62);
             clip->commands.tail->next = clip->commands.head;
         }},
        {"an unknown blend mode", [](Lumo *r) { ((PlaceCommand *)command_of(&r->root_timeline, LUMO_COMMAND_PLACE, 3))->blend_mode = 16; }},
        {"an unknown filter", [](Lumo *r) { ((PlaceCommand *)command_of(&r->root_timeline, LUMO_COMMAND_PLACE, 3))->filters[1].head.id = 8; }},
        {"a colour matrix without its values", [](Lumo *r) {
             ((PlaceCommand *)command_of(&r->root_timeline, LUMO_COMMAND_PLACE, 3))->filters[6].color_matrix.matrix = nullptr;
         }},
        {"a glow with colours", [](Lumo *r) { ((PlaceCommand *)command_of(&r->root_timeline, LUMO_COMMAND_PLACE, 3))->filters[2].glow.color_count = 2; }},
        {"a label without its text", [](Lumo *r) { ((LabelCommand *)command_of(&r->root_timeline, LUMO_COMMAND_LABEL))->label = nullptr; }},
        {"a glyph beyond its font", [](Lumo *r) { lumo_text_record_glyphs(def<SimpleTextDef>(r, 45)->records)[0].index = 200; }},
        {"a text naming a shape as its font", [](Lumo *r) { def<SimpleTextDef>(r, 45)->records->font = (FontDef *)(void *)def<ShapeDef>(r, 11); }},
        {"a text field naming a shape as its font", [](Lumo *r) { def<EditTextDef>(r, 47)->font_id = 11; }},
        {"a text field aligned 4", [](Lumo *r) { def<EditTextDef>(r, 47)->alignment = 4; }},
        {"button records out of depth order", [](Lumo *r) { def<SimpleButtonDef>(r, 51)->records[0].depth = 9; }},
        {"a sound of 12-bit samples", [](Lumo *r) { def<SoundDef>(r, 53)->bits = 12; }},
        {"a sound at 8000 Hz", [](Lumo *r) { def<SoundDef>(r, 53)->sample_rate = 8000; }},
        {"a bitmap of a tag code no bitmap has", [](Lumo *r) { def<BitmapDef>(r, 33)->tag_code = 7; }},
        {"a font of version 4", [](Lumo *r) { def<FontDef>(r, 42)->version = 4; }},
        {"a font with layout but no advances", [](Lumo *r) { def<FontDef>(r, 43)->advances = nullptr; }},
        {"a definition under another id", [](Lumo *r) { def<ShapeDef>(r, 12)->head.id = 13; }},
        {"a definition of an unknown kind", [](Lumo *r) { def<ShapeDef>(r, 12)->head.kind = 9; }},
        {"a frame rate of zero", [](Lumo *r) { r->properties.frame_rate = 0.0f; }},
        {"a NaN frame rate", [nan](Lumo *r) { r->properties.frame_rate = nan; }},
        {"a frame count beyond 65535", [](Lumo *r) { r->frame_count = 70000; }},
        {"a stage wider than 32 bits", [](Lumo *r) { r->frame_rect[0] = INT32_MIN, r->frame_rect[2] = INT32_MAX; }},
    };
}

// Every damage is written in native order and loaded by copying, then in the foreign order and
// loaded in place, so the checks are shown to work on records after their fix-up as well.
TEST_F(ConvertedTest, RecordsThatBreakWhatThePlayerReliesOnAreRefused) {
    w::Bytes swf = every_family().bytes();
    // The undamaged movie must load first, otherwise every refusal below could have a cause other
    // than the damage.
    ASSERT_NE(create_converted(lumofile::convert_swf(swf)), nullptr) << error_text();
    for (const Damage &d : damages()) {
        for (bool foreign : {false, true}) {
            log->clear();
            WriteOptions options;
            options.foreign_byte_order = foreign;
            Bytes file = lumofile::convert_swf(swf, options, d.edit);
            // An edit that changed nothing in the written file would make its case meaningless, so
            // the damaged bytes are compared with a clean conversion using the same options.
            ASSERT_NE(file, lumofile::convert_swf(swf, options)) << d.name << ": the damage took no effect";
            EXPECT_EQ(create_converted(file, foreign), nullptr) << d.name;
            EXPECT_EQ(texts(LUMO_ERROR_LOAD), std::vector<std::string>{"Lumo Error: creating from .lumo: corrupt file"}) << d.name;
        }
    }
}

// A start time is a frame number for the mixer: one below 0 or beyond the latest a voice can start at is
// held to that range, and the movie plays.
TEST_F(ConvertedTest, AStartSoundsStartTimeIsHeldToTheRangeAVoiceCanStartIn) {
    // Stored values and what the player must hold after loading: -0.5 becomes 0, 1500 stays, the
    // limit itself is still allowed, and 1e30 comes down to the limit.
    const float limit = (float)LUMO_SOUND_START_TIME_LIMIT_MS;
    struct Case {
        float stored, loaded;
    } cases[] = {{-1e30f, 0.0f}, {-0.5f, 0.0f}, {0.0f, 0.0f}, {1500.0f, 1500.0f}, {limit, limit}, {1e30f, limit}};
    w::Bytes swf = every_family().bytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        log->clear();
        // Capturing the case by reference is fine because the edit runs inside this call and is
        // not kept.
        Bytes file = lumofile::convert_swf(swf, WriteOptions(), [&c](Lumo *r) {
            ((SoundCommand *)command_of(&r->root_timeline, LUMO_COMMAND_START_SOUND))->info.start_time = c.stored;
        });
        Lumo *player = create_converted(file);
        ASSERT_NE(player, nullptr) << error_text();
        const SoundCommand *command = (const SoundCommand *)command_of(&player->root_timeline, LUMO_COMMAND_START_SOUND);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->info.start_time, c.loaded);
        // Plays on with the corrected value, since the records being right does not show that
        // starting the sound works.
        play_frames(player, 2);
        destroy(player);
    }
}

// Creates from damaged bytes: refused with one 406, or a player that plays and draws a few frames.
void create_or_refuse(ConvertedFixture &fixture, const Bytes &file, bool in_place, const std::string &what) {
    // The log is emptied first so that the errors read below belong to this creation.
    fixture.log->clear();
    Lumo *player = fixture.create_converted(file, in_place);
    if (player == nullptr) {
        std::vector<std::string> errors = fixture.errors();
        // Checked before front() is used. An assertion here leaves only this helper, so the
        // caller's loop goes on to the next damaged file.
        ASSERT_FALSE(errors.empty()) << what;
        EXPECT_EQ(errors.front().substr(0, 4), "406 ") << what;
        return;
    }
    // A changed byte may be harmless or alter a value within its range, so being accepted is no
    // failure, but the player must then survive being played and destroyed.
    play_frames(player, 3);
    fixture.destroy(player);
}

TEST_F(ConvertedTest, EverySingleDamagedByteOfASmallFileIsRefusedOrPlayed) {
    // A small movie on purpose: each byte is tried with two values in two byte orders, so the work
    // is four creations for every byte of the file.
    w::Movie movie = movie_with(timeline_tags());
    for (bool foreign : {false, true}) {
        WriteOptions options;
        options.foreign_byte_order = foreign;
        Bytes file = lumofile::convert_swf(movie.bytes(), options);
        for (size_t at = 0; at < file.size(); at++) {
            // Flipping the lowest bit always changes the byte and gives a near miss. 0xFF gives an
            // extreme value, and where the byte is 0xFF already the file is simply loaded
            // undamaged.
            for (uint8_t value : {(uint8_t)(file[at] ^ 0x01), (uint8_t)0xFF}) {
                Bytes damaged = file;
                damaged[at] = value;
                // Even offsets load in place and odd ones by copying, which covers both paths
                // without doubling the run.
                create_or_refuse(*this, damaged, at % 2 == 0, "byte " + std::to_string(at));
                // The buffers can go because the helper has already destroyed any player that used
                // them. Without this, a copy of the file could pile up for each attempt.
                kept.clear();
            }
        }
    }
}

TEST_F(ConvertedTest, EveryCutOfAFileIsRefused) {
    Bytes file = lumofile::convert_swf(movie_with(timeline_tags()).bytes());
    // Runs from the empty file to one byte short of the whole. The full length is left out because
    // that file loads.
    for (size_t n = 0; n < file.size(); n++) {
        log->clear();
        Bytes cut = lumofile::Bytes(file.begin(), file.begin() + (long)n);
        EXPECT_EQ(create_converted(cut), nullptr) << n;
        // One error exactly, not a chain of them, and the count is asserted before front() is
        // read.
        ASSERT_EQ(errors().size(), 1u) << n;
        EXPECT_EQ(errors().front().substr(0, 4), "406 ") << n;
    }
}

}  // namespace
