// Libraries of shared assets: the 32 slots, slot reuse, URLs, imports resolved against open libraries and
// their messages, dependency counts and destruction, fonts made global, and the leak report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "lumo_alloc.h"
#include "lumo_font.h"
#include "swf_font.h"
#include "player_support.h"

using namespace swfw;

namespace {

struct LibraryTest : PlayerFixture {};

// A library exporting binary-data definitions under the names given (ids 1, 2, ...).
Movie exporting(const std::vector<std::string> &names) {
    Movie movie;
    std::vector<Asset> assets;
    for (size_t i = 0; i < names.size(); i++) {
        // Ids start at 1 because 0 is refused as a dictionary id. The payload is the single byte
        // i, which later checks rely on when they expect a length of 1.
        movie.add(define_binary_data((uint16_t)(i + 1), {(uint8_t)i}));
        assets.push_back({(uint16_t)(i + 1), names[i]});
    }
    movie.add(export_assets(assets));
    return movie;
}

// Pairs an id in the importing movie with a name exported by the library at url. The two sides'
// ids are independent: {7, "Beta"} can bind a definition that has id 2 in its library.
Movie importing(const std::string &url, const std::vector<Asset> &assets) {
    Movie movie;
    movie.add(import_assets2(url, assets));
    return movie;
}

// The leak callback is a plain function with no argument for user data, so results collect at
// namespace scope and a test has to clear them first.
std::vector<std::string> leaks;
void record_leak(const LumoLeakResult *result) {
    leaks.push_back(std::string(result->file ? result->file : "?") + ":" + std::to_string(result->line) + " " +
                    std::to_string(result->size));
}

}  // namespace

// ---- slots ----

TEST_F(LibraryTest, ThirtyTwoLibrariesTakeTheSlotsInOrderAndTheThirtyThirdIsRefused) {
    Bytes file = exporting({"a"}).bytes();
    for (int i = 0; i < 32; i++) {
        LumoLibrary handle = library("lib" + std::to_string(i) + ".swf", file);
        // Later tests rely on this order too: the first library opened gets slot 0 and the next
        // one slot 1.
        ASSERT_EQ(handle, i);
        Lumo *record = lumo_library_from_slot(handle);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->library_slot, i);
        EXPECT_EQ(LumoLibraryGetGeneric(handle), record);
    }
    // The mask has one bit per slot, so 32 open libraries set all 32 bits.
    EXPECT_EQ(lumo_library_mask, 0xFFFFFFFFu);
    log->clear();
    EXPECT_EQ(library("one_too_many.swf", file), -1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_LIBRARY);
    EXPECT_EQ(log->reports[0].text,
              "Lumo Error: Can't create Library since the limit for open libraries (32) has been reached");

    // A destroyed library frees its slot for the next one.
    destroy_library(5);
    EXPECT_EQ(lumo_library_from_slot(5), nullptr);
    // Slot 5 is the only free one at this point, so the new library must land there; the URL then
    // shows that the slot holds the new record and not the old one.
    EXPECT_EQ(library("reused.swf", file), 5);
    EXPECT_EQ(narrow(lumo_library_from_slot(5)->library_url), "reused.swf");
}

TEST_F(LibraryTest, AFailedLibraryCreationReleasesItsSlot) {
    // The data ends one byte after the 8-byte start of an SWF header, and the length it declares
    // is 0, so creation fails before any tag is reached.
    Bytes broken = {'F', 'W', 'S', 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(library("broken.swf", broken), -1);
    EXPECT_EQ(lumo_library_mask, 0u);
    EXPECT_EQ(library("good.swf", exporting({"x"})), 0);
    // Here the header and the first tags are good, and the added last tag makes creation fail. The
    // slot must be given back on this path as well.
    Movie failing = exporting({"y"});
    failing.add(Tag(200, {}));
    EXPECT_EQ(library("failing.swf", failing), -1);
    // Only bit 0, for good.swf, remains. The failed library did not hold on to slot 1, which the
    // next one receives.
    EXPECT_EQ(lumo_library_mask, 1u);
    EXPECT_EQ(library("next.swf", exporting({"z"})), 1);
}

TEST_F(LibraryTest, URLsMustBeValidUTF8) {
    Bytes file = exporting({"a"}).bytes();
    // Four different faults: bytes that cannot occur in UTF-8, a two-byte sequence cut off by the
    // end of the string, an overlong encoding of '/', and a continuation byte with no lead byte.
    for (const char *url : {"\xff\xfe", "bad\xc3", "\xc0\xaf", "x\x80y"}) {
        log->clear();
        EXPECT_EQ(LumoLibraryCreateFromMemory(url, file.data(), file.size(), nullptr), -1);
        ASSERT_EQ(log->size(), 1u);
        EXPECT_EQ(log->reports[0].code, LUMO_ERROR_LIBRARY);
        EXPECT_EQ(log->reports[0].text, "Lumo Error: Library URL contained invalid UTF8 so library was not loaded");
    }
    EXPECT_EQ(LumoLibraryCreateFromMemory(nullptr, file.data(), file.size(), nullptr), -1);
    EXPECT_EQ(lumo_library_mask, 0u);
    // UTF-8 and UTF-16 URLs name the same library.
    LumoLibrary handle = library("caf\xc3\xa9.swf", file);
    ASSERT_EQ(handle, 0);
    // The bytes C3 A9 decode to the single unit 0xE9: the low five bits of C3 shifted left by six
    // give 0xC0, and A9 adds 0x29.
    std::vector<lumo_char16> expected = {'c', 'a', 'f', 0xE9, '.', 's', 'w', 'f', 0};
    EXPECT_EQ(lumo_library_find_by_name(expected.data()), 0);
    std::vector<lumo_char16> url16 = wide("other.swf");
    LumoLibrary other = LumoLibraryCreateFromMemoryUTF16(url16.data(), file.data(), file.size(), nullptr);
    ASSERT_EQ(other, 1);
    // This library was created without the library() helper, so its handle is entered in the
    // fixture's list by hand.
    libraries.push_back(other);
    EXPECT_EQ(lumo_library_find_by_name(url16.data()), 1);
    // Names are compared exactly, so a difference in case alone makes a different library.
    EXPECT_EQ(lumo_library_find_by_name(wide("OTHER.swf").data()), -1);
}

TEST_F(LibraryTest, ALibraryWithoutExportsOrSymbolsWarns) {
    // Having no exports is worth a warning but is no failure: the library still opens and takes
    // slot 0.
    EXPECT_EQ(library("empty.swf", plain_movie()), 0);
    EXPECT_EQ(texts(LUMO_WARNING_NO_EXPORTS), std::vector<std::string>{"Lumo Warning: Library 'empty.swf' defines no exports"});
    log->clear();
    Movie symbols;
    // A symbol class tag is enough to keep the warning away, even with no export tag in the movie.
    symbols.add(symbol_class({{0, "Main"}}));
    EXPECT_EQ(library("symbols.swf", symbols), 1);
    EXPECT_TRUE(log->reports.empty());
}

TEST_F(LibraryTest, HandlesOutsideTheTableOrOfEmptySlotsAreRefused) {
    // No library is open here, so 0 and 31 are valid but empty slots, while 32 is the first handle
    // past the table. The extremes check that the range test comes before any use as an index.
    for (LumoLibrary handle : {-1, 0, 31, 32, 33, 1000, -1000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(handle);
        log->clear();
        LumoLibraryDestroy(handle);
        // The log is checked before the other calls are made, so this one entry is known to come
        // from LumoLibraryDestroy.
        ASSERT_EQ(log->size(), 1u);
        EXPECT_EQ(log->reports[0].code, LUMO_ERROR_INVALID_PLAYER);
        EXPECT_EQ(log->reports[0].text, "Lumo Error: Invalid library in LumoLibraryDestroy");
        // Nothing is checked after this call; it just has to return without touching a record that
        // does not exist.
        LumoLibraryMakeFontsGlobal(handle, 1);
        EXPECT_EQ(LumoLibraryGetGeneric(handle), nullptr);
        EXPECT_EQ(lumo_library_from_slot(handle), nullptr);
    }
}

TEST_F(LibraryTest, MakeFontsGlobalSetsTheLibrarysFlag) {
    LumoLibrary handle = library("fonts.swf", exporting({"f"}));
    ASSERT_EQ(handle, 0);
    Lumo *record = lumo_library_from_slot(handle);
    EXPECT_EQ(record->fonts_global, 0);
    // The flag is stored as 0 or 1, so a non-zero argument such as 5 reads back as 1.
    LumoLibraryMakeFontsGlobal(handle, 5);
    EXPECT_EQ(record->fonts_global, 1);
    LumoLibraryMakeFontsGlobal(handle, 0);
    EXPECT_EQ(record->fonts_global, 0);
}

// ---- imports ----

TEST_F(LibraryTest, ImportsEnterTheLibrarysDefinitionsInThePlayersDictionary) {
    LumoLibrary handle = library("assets/shared.swf", exporting({"Alpha", "Beta"}));
    ASSERT_EQ(handle, 0);
    Lumo *shared = lumo_library_from_slot(handle);
    Lumo *player = create(importing("assets/shared.swf", {{7, "Beta"}, {3, "Alpha"}}));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(errors().empty());
    // Ids index the dictionary directly, so the highest imported id, 7, needs at least 8 entries.
    ASSERT_GT(player->dictionary_size, 7u);
    // The pointers are equal because an import shares the library's definition instead of copying
    // it. Beta is the second export, id 2 in the library and id 7 here.
    EXPECT_EQ(player->dictionary[7], shared->dictionary[2]);
    EXPECT_EQ(player->dictionary[3], shared->dictionary[1]);
    EXPECT_EQ(player->dictionary[7]->library_slot, handle);
    // Both fields are masks with a bit per library slot; slot 0 gives the value 1.
    EXPECT_EQ(player->loaded_libraries, 1u);
    EXPECT_EQ(player->needed_libraries, 1u);
    // The count goes up once per importing movie, not once per asset: two assets came in and it is
    // 1.
    EXPECT_EQ(shared->dependency_count, 1u);
    Lumo *second = create(importing("assets/shared.swf", {{1, "Alpha"}}));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shared->dependency_count, 2u);
    destroy(second);
    EXPECT_EQ(shared->dependency_count, 1u);
}

TEST_F(LibraryTest, ImportMessagesNameTheLibraryAndTheAsset) {
    ASSERT_EQ(library("lib.swf", exporting({"Known"})), 0);
    struct Case {
        const char *what;
        Movie movie;
        std::string error;
    } cases[] = {
        {"an unknown library", importing("nowhere.swf", {{1, "Known"}}),
         "406 Lumo Error: Attempted to import undefined library nowhere.swf"},
        {"an unknown asset", importing("lib.swf", {{1, "Known"}, {2, "Unknown"}}),
         "406 Lumo Error: Couldn't find import of Unknown from lib.swf"},
        {"id zero", importing("lib.swf", {{0, "Known"}}),
         "406 Lumo Error: Parsing SWF file; corrupt? (invalid dictionary id)"},
        {"an id imported twice", importing("lib.swf", {{4, "Known"}, {4, "Known"}}),
         "406 Lumo Error: Parsing SWF file; corrupt? (redefined SWF dictionary id 4)"},
        {"a URL differing in case", importing("LIB.swf", {{1, "Known"}}),
         "406 Lumo Error: Attempted to import undefined library LIB.swf"},
    };
    // Some cases fail after part of the work is done: "Known" is found in lib.swf before "Unknown"
    // is missed, and id 4 is bound once before it is refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        EXPECT_EQ(create(c.movie), nullptr);
        EXPECT_EQ(errors(), std::vector<std::string>{c.error});
    }
    // None of the failed creations may leave a dependency behind, or the library could not be
    // destroyed later.
    EXPECT_EQ(lumo_library_from_slot(0)->dependency_count, 0u);
}

TEST_F(LibraryTest, OverLongURLsAndNamesAreNeverOverrunAndMatchNothing) {
    std::string long_url(2000, 'u');
    std::string long_name(3000, 'n');
    // The library exports this very 3000-character name, yet the import below must still fail: a
    // name that long does not match even itself.
    ASSERT_EQ(library("lib.swf", exporting({long_name})), 0);
    log->clear();
    EXPECT_EQ(create(importing(long_url, {{1, "x"}})), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    // rfind with position 0 asks whether the text starts with the prefix. Only the start is
    // compared, so the message may be cut at whatever length the report allows.
    EXPECT_EQ(errors()[0].rfind("406 Lumo Error: Attempted to import undefined library uuuu", 0), 0u);
    log->clear();
    EXPECT_EQ(create(importing("lib.swf", {{1, long_name}})), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("406 Lumo Error: Couldn't find import of nnnn", 0), 0u);
}

TEST_F(LibraryTest, ALibraryThatPlayersLinkIsReportedAndKeptWhenDestroyed) {
    LumoLibrary handle = library("kept.swf", exporting({"A"}));
    Lumo *player = create(importing("kept.swf", {{1, "A"}}));
    ASSERT_NE(player, nullptr);
    log->clear();
    // The player's dictionary points into this library's memory, so destruction must refuse and
    // leave the record whole.
    LumoLibraryDestroy(handle);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_REENTRY);
    EXPECT_EQ(log->reports[0].text, "Lumo Error: Destroying library that still has dependencies");
    // The player's imported definition is still the library's and still readable.
    ASSERT_NE(lumo_library_from_slot(handle), nullptr);
    const BinaryDataDef *data = (const BinaryDataDef *)player->dictionary[1];
    EXPECT_EQ(data->head.kind, LUMO_KIND_BINARY_DATA);
    EXPECT_EQ(data->length, 1u);
    // The order matters: destroying the player drops the last dependency, and only then does the
    // library go without a report.
    destroy(player);
    log->clear();
    destroy_library(handle);
    EXPECT_TRUE(log->reports.empty());
    EXPECT_EQ(lumo_library_from_slot(handle), nullptr);
    EXPECT_EQ(lumo_library_mask, 0u);
}

TEST_F(LibraryTest, ALibraryImportingALibraryIsItsDependantAndPassesItsNeedsOn) {
    LumoLibrary base = library("base.swf", exporting({"Base"}));
    Movie middle_movie = importing("base.swf", {{1, "Base"}});
    // The middle library exports its own definition and also passes on "Base", which it imported
    // itself under id 1.
    middle_movie.add(define_binary_data(2, {9})).add(export_assets({{2, "Middle"}, {1, "Base"}}));
    LumoLibrary middle = library("middle.swf", middle_movie);
    ASSERT_EQ(base, 0);
    ASSERT_EQ(middle, 1);
    Lumo *base_record = lumo_library_from_slot(base);
    Lumo *middle_record = lumo_library_from_slot(middle);
    EXPECT_EQ(middle_record->loaded_libraries, 1u);
    EXPECT_EQ(middle_record->needed_libraries, 1u);
    EXPECT_EQ(base_record->dependency_count, 1u);

    Lumo *player = create(importing("middle.swf", {{5, "Middle"}, {6, "Base"}}));
    ASSERT_NE(player, nullptr);
    // The two masks differ here. Only middle.swf in slot 1 is imported directly, giving 2, while
    // base.swf in slot 0 is needed through it, giving 1 | 2 = 3.
    EXPECT_EQ(player->loaded_libraries, 2u);
    EXPECT_EQ(player->needed_libraries, 3u);
    // Passed through two imports, the entry is still the base library's own definition.
    EXPECT_EQ(player->dictionary[6], base_record->dictionary[1]);
    EXPECT_EQ(middle_record->dependency_count, 1u);
    // The player adds nothing to the base library's count. The base is held by the middle library,
    // which the player holds in turn.
    EXPECT_EQ(base_record->dependency_count, 1u);

    // The base library is kept while the middle one lives, even with no player left.
    destroy(player);
    log->clear();
    LumoLibraryDestroy(base);
    EXPECT_EQ(texts(LUMO_ERROR_REENTRY), std::vector<std::string>{"Lumo Error: Destroying library that still has dependencies"});
    destroy_library(middle);
    // Destroying the middle library gives its link back. The base record can still be read here,
    // as it is destroyed on the next line.
    EXPECT_EQ(base_record->dependency_count, 0u);
    destroy_library(base);
    EXPECT_EQ(lumo_library_mask, 0u);
}

// Every library a player imports from is counted, however many ImportAssets2 tags come first.
TEST_F(LibraryTest, ManyImportTagsStillCountEveryLibrary) {
    LumoLibrary a = library("a.swf", exporting({"A"}));
    LumoLibrary b = library("b.swf", exporting({"B"}));
    Movie movie;
    // Seventy tags bind the same asset under ids 1 to 70, so id 100 in the last tag is still free.
    for (uint16_t i = 0; i < 70; i++) movie.add(import_assets2("a.swf", {{(uint16_t)(i + 1), "A"}}));
    movie.add(import_assets2("b.swf", {{100, "B"}}));
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loaded_libraries, 3u);
    // All 70 tags together count as one dependency on the first library, and the second one,
    // reached last, is counted as well.
    EXPECT_EQ(lumo_library_from_slot(a)->dependency_count, 1u);
    EXPECT_EQ(lumo_library_from_slot(b)->dependency_count, 1u);
    log->clear();
    LumoLibraryDestroy(b);
    EXPECT_EQ(log->count(LUMO_ERROR_REENTRY), 1u);
    EXPECT_NE(lumo_library_from_slot(b), nullptr);
}

// ---- memory ----

TEST_F(LibraryTest, DestructionWithALeakCallbackFindsNothingLeft) {
    LumoDebugSetLeakResultCallback(record_leak);
    leaks.clear();
    Movie lib_movie = exporting({"One", "Two"});
    lib_movie.add(file_attributes()).add(do_abc(placeholder_abc())).add(symbol_class({{1, "One"}}));
    // CWS is the zlib-compressed form of an SWF file, so the memory used for inflating is also
    // among what must be returned.
    lib_movie.signature = "CWS";
    LumoLibrary handle = library("leak.swf", lib_movie);
    ASSERT_GE(handle, 0);
    Movie movie = importing("leak.swf", {{1, "One"}, {300, "Two"}});
    movie.add(define_scene_and_frame_label_data({{0, "s"}}, {{0, "l"}}));
    movie.add(file_attributes()).add(do_abc2(0, "x", placeholder_abc())).add(show_frame());
    movie.signature = "CWS";
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr);
    // The player goes first because it holds a dependency on the library, which would otherwise
    // refuse to be destroyed.
    destroy(player);
    destroy_library(handle);
    EXPECT_EQ(leaks, std::vector<std::string>{});
    // A failed creation leaves nothing either.
    Movie failing = movie;
    // The bad tag is put last, after the imports, labels and scripts, so that a creation with
    // plenty to clean up is the one that fails.
    failing.add(Tag(200, {}));
    EXPECT_EQ(create(failing), nullptr);
    EXPECT_EQ(leaks, std::vector<std::string>{});
    // The callback is global and would otherwise stay in force for the tests that follow.
    LumoDebugSetLeakResultCallback(nullptr);
}

TEST_F(LibraryTest, ALibraryHeapFromTheConfigurationIsReturnedWhole) {
    CountingAllocator allocator;
    LumoPlayerConfig config = {};
    config.allocator = *allocator.table();
    Bytes file = exporting({"a", "b", "c"}).bytes();
    LumoLibrary handle = LumoLibraryCreateFromMemory("counted.swf", file.data(), file.size(), &config);
    ASSERT_EQ(handle, 0);
    // Shows that the configured allocator is really in use; without this, the zero after
    // destruction would prove nothing.
    EXPECT_GT(allocator.live_blocks(), 0u);
    LumoLibraryDestroy(handle);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST_F(LibraryTest, DestroyingALibraryForgetsTheFallbackFontWhenItIsOneOfItsFonts) {
    DefineFont2 font;
    font.id = 1;
    font.name = "Fallback";
    Movie movie;
    movie.add(font.tag()).add(export_assets({{1, "F"}}));
    LumoLibrary handle = library("fallback.swf", movie);
    ASSERT_GE(handle, 0);
    FontDef *definition = (FontDef *)lumo_dictionary_lookup(lumo_library_from_slot(handle), 1, LUMO_KIND_FONT);
    ASSERT_NE(definition, nullptr);
    // A record that belongs to no library, so destroying an unrelated library must leave the
    // global pointer to it alone.
    FontRecord other = {};
    lumo_fallback_font = &other;
    LumoLibrary unrelated = library("unrelated.swf", exporting({"x"}));
    destroy_library(unrelated);
    EXPECT_EQ(lumo_fallback_font, &other);
    // This record is part of a definition owned by the library. Once the library is gone the
    // pointer would dangle, so destruction must reset it to null.
    lumo_fallback_font = &definition->record;
    destroy_library(handle);
    EXPECT_EQ(lumo_fallback_font, nullptr);
}

// Out of memory at any point of a creation leaves the libraries' dependency counts as they were. The
// many fonts make the font index, built after linking, large enough to ask the allocator for memory.
TEST_F(LibraryTest, AFailedCreationGivesItsLinksBack) {
    LumoLibrary handle = library("linked.swf", exporting({"A", "B"}));
    ASSERT_GE(handle, 0);
    Lumo *shared = lumo_library_from_slot(handle);
    Movie movie = importing("linked.swf", {{1, "A"}, {2, "B"}});
    for (uint16_t id = 3; id < 3003; id++) {
        DefineFont2 font;
        font.id = id;
        font.name = "Font " + std::to_string(id);
        movie.add(font.tag());
    }
    movie.add(symbol_class({{1, "pkg.A"}})).add(show_frame());
    Bytes file = movie.bytes();
    // A first creation that succeeds measures how many requests the allocator gets. The loop below
    // then repeats it once for each of them, failing a different one every time.
    int requests = 0;
    {
        CountingAllocator allocator;
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(shared->dependency_count, 1u);
        // Read before the player is destroyed, so the number covers creation alone.
        requests = allocator.requests();
        LumoPlayerDestroy(player);
        EXPECT_EQ(shared->dependency_count, 0u);
    }
    // Requests are numbered from 1. The same bytes are loaded on every pass, so the range from the
    // measuring run reaches each request of the creation.
    for (int n = 1; n <= requests; n++) {
        SCOPED_TRACE(n);
        CountingAllocator allocator;
        allocator.fail_nth(n);
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
        // No request is optional: whichever one is refused, creation must fail as a whole, return
        // its links and leave no block allocated.
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(shared->dependency_count, 0u);
        EXPECT_EQ(allocator.live_blocks(), 0u);
        // Reached only if the expectation of null has failed; the player is then destroyed while
        // its allocator still exists.
        if (player != nullptr) LumoPlayerDestroy(player);
    }
}

TEST_F(LibraryTest, DestroyingALibrarysRecordAsAPlayerFreesItsSlotOrKeepsItLikeLibraryDestroy) {
    LumoLibrary handle = library("generic.swf", exporting({"A"}));
    Lumo *player = create(importing("generic.swf", {{1, "A"}}));
    ASSERT_NE(player, nullptr);
    log->clear();
    // A library's record has the same type as a player, so the player's destroy function accepts
    // it and has to apply the same dependency check.
    LumoPlayerDestroy(LumoLibraryGetGeneric(handle));
    EXPECT_EQ(texts(LUMO_ERROR_REENTRY), std::vector<std::string>{"Lumo Error: Destroying library that still has dependencies"});
    EXPECT_NE(lumo_library_from_slot(handle), nullptr);
    destroy(player);
    // With the importing player gone, the same call now succeeds and frees the slot as well as the
    // record.
    LumoPlayerDestroy(LumoLibraryGetGeneric(handle));
    EXPECT_EQ(lumo_library_from_slot(handle), nullptr);
    EXPECT_EQ(lumo_library_mask, 0u);
}
