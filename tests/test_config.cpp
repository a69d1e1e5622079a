// Process-wide configuration: boolean options, versioned behaviours, smoothing and text switches, the
// font-caching calculation buffer, the audio device of a player, the exports that do nothing and the two
// random generators.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"
#include "lumo_config.h"
#include "lumo_heap.h"
#include "lumo_player.h"
#include "report_capture.h"

namespace {

// The size test has to come first: with a text shorter than the tail, the unsigned subtraction
// would wrap round. Comparing only the end leaves out whatever prefix a report carries.
bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every switch, so that each test can start from the defaults and leave them behind.
struct Switches {
    uint32_t bools[LUMO_CONFIG_BOOL_COUNT];
    // Indexed from the first behaviour id: entry i belongs to id 128 + i.
    uint32_t behaviors[8];
    uint32_t smoothing, fast_text;
    // Only the pointer is saved, not the memory it points to.
    void *calc_buffer;
    int32_t calc_chars;
    float cursor;
};

// Gives null for ids outside 128 to 135. The callers dereference the result unchecked, so they
// must keep to that range.
uint32_t *behavior_word(int32_t id) {
    switch (id) {
    case 128: return &lumo_behavior_timeline;
    case 129: return &lumo_behavior_text_layout;
    case 130: return &lumo_behavior_draw;
    case 131: return &lumo_behavior_caret_scroll;
    case 132: return &lumo_behavior_text_effects;
    case 133: return &lumo_behavior_paragraphs;
    case 134: return &lumo_behavior_autosize;
    case 135: return &lumo_behavior_event_dispatch;
    default: return nullptr;
    }
}

Switches save_switches() {
    Switches s;
    memcpy(s.bools, lumo_config_bool, sizeof(s.bools));
    for (int i = 0; i < 8; i++) s.behaviors[i] = *behavior_word(128 + i);
    s.smoothing = lumo_force_bitmap_smoothing;
    s.fast_text = lumo_fast_text_filter_effects;
    s.calc_buffer = lumo_font_calc_buffer;
    s.calc_chars = lumo_font_calc_chars;
    s.cursor = lumo_text_cursor_width;
    return s;
}

// Writes the variables directly instead of calling the setters, which interpret what they are
// given. A saved flag of 1 for id 130, for instance, would be read as version 1 and stored as 0.
void restore_switches(const Switches &s) {
    memcpy(lumo_config_bool, s.bools, sizeof(s.bools));
    for (int i = 0; i < 8; i++) *behavior_word(128 + i) = s.behaviors[i];
    lumo_force_bitmap_smoothing = s.smoothing;
    lumo_fast_text_filter_effects = s.fast_text;
    lumo_font_calc_buffer = s.calc_buffer;
    lumo_font_calc_chars = s.calc_chars;
    lumo_text_cursor_width = s.cursor;
}

// The order is nested: switches saved, library started, log created, and in TearDown all of it
// undone in reverse. The log is a pointer because a plain member would exist before LumoInit and
// after LumoShutdown.
class Config : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the start-up, so that anything LumoInit itself changes is undone as well.
        saved_ = save_switches();
        LumoInit(nullptr);
        log_ = new WarningLog();
    }
    void TearDown() override {
        delete log_;
        LumoShutdown();
        restore_switches(saved_);
    }
    WarningLog &log() { return *log_; }
    Switches saved_;
    WarningLog *log_ = nullptr;
};

// A second start-up without a shutdown between is refused with its report: the global heap and the
// host's callbacks stay as they were (the first heap is not left behind), and after a shutdown the next
// start-up goes ahead.
TEST_F(Config, LumoInitTwiceIsRefusedAndKeepsTheFirstStartUp) {
    LumoHeap *heap = lumo_global_heap;
    // A block from the first heap, held across the refused call. Freeing it afterwards works only
    // if that heap is still the current one, and it has to happen before the shutdown.
    void *block = lumo_global_alloc(64);
    ASSERT_NE(block, nullptr);
    LumoInit(nullptr);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log().last().code, LUMO_ERROR_REENTRY);
    EXPECT_EQ(log().last().text, "Lumo Error: Called LumoInit multiple times without LumoShutdown");
    EXPECT_EQ(lumo_global_heap, heap);
    lumo_global_free(block);
    // This ends the fixture's own start-up, and the LumoInit after it leaves one running for
    // TearDown to shut down.
    LumoShutdown();
    LumoInit(nullptr);
    EXPECT_NE(lumo_global_heap, nullptr);
    EXPECT_EQ(log().size(), 1u) << "the start-up after a shutdown is no second one";
}

TEST_F(Config, DefaultsBeforeTheHostChangesAnything) {
    for (int i = 0; i < LUMO_CONFIG_BOOL_COUNT; i++) EXPECT_EQ(lumo_config_bool[i], 0u) << i;
    // Ids 128 and 129 hold a version and start at the largest int32 value. The other six hold
    // flags, of which only 131 starts at 0.
    const uint32_t defaults[8] = {0x7FFFFFFF, 0x7FFFFFFF, 1, 0, 1, 1, 1, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(*behavior_word(128 + i), defaults[i]) << 128 + i;
    EXPECT_EQ(lumo_force_bitmap_smoothing, 0u);
    EXPECT_EQ(lumo_fast_text_filter_effects, 0u);
    // The capacity has a default even though no buffer is set.
    EXPECT_EQ(lumo_font_calc_chars, 2000);
    EXPECT_EQ(lumo_font_calc_buffer, nullptr);
    EXPECT_EQ(lumo_text_cursor_width, 2.0f);
}

TEST_F(Config, ConfigureBoolStoresKnownIdsAndIgnoresOthers) {
    for (int id = 0; id < LUMO_CONFIG_BOOL_COUNT; id++) {
        LumoConfigureBool(id, 1);
        EXPECT_EQ(lumo_config_bool[id], 1u) << id;
    }
    LumoConfigureBool(3, 0);
    EXPECT_EQ(lumo_config_bool[3], 0u);

    uint32_t before[LUMO_CONFIG_BOOL_COUNT];
    memcpy(before, lumo_config_bool, sizeof(before));
    // The behaviour words are compared as well because 128 is a valid id there: the boolean setter
    // must not pass it on to them.
    Switches all = save_switches();
    for (int id : {7, 5, -1, 128, 1000}) LumoConfigureBool(id, 1);
    EXPECT_EQ(memcmp(before, lumo_config_bool, sizeof(before)), 0);
    Switches after = save_switches();
    EXPECT_EQ(memcmp(all.behaviors, after.behaviors, sizeof(all.behaviors)), 0);
    // Unknown boolean ids are ignored silently, unlike unknown behaviours, which are reported.
    EXPECT_EQ(log().size(), 0u);
}

struct BehaviorCase {
    int32_t id;
    int32_t version;
    uint32_t stored;
};

// Ids 128 and 129 keep the version itself. The others keep 1 or 0 for whether the version reaches
// a threshold of their own: 6 for 130, 8 for 131, 10 for 132, 12 for 133, 14 for 134 and 16 for
// 135. The comparison is signed, so -7 counts as old.
TEST_F(Config, VersionedBehaviorsStoreTheVersionOrTheComparison) {
    const BehaviorCase cases[] = {
        {135, 16, 1}, {135, 15, 0}, {130, 5, 0},  {130, 6, 1},  {128, 1, 1},        {128, 900, 900},
        {129, 3, 3},  {131, 7, 0},  {131, 8, 1},  {132, 9, 0},  {132, 10, 1},       {133, 11, 0},
        {133, 12, 1}, {134, 13, 0}, {134, 14, 1}, {130, -7, 0}, {129, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const BehaviorCase &c : cases) {
        *behavior_word(c.id) = c.stored ^ 0x55;  // anything but the expected value
        LumoConfigureVersionedBehavior(c.id, c.version);
        EXPECT_EQ(*behavior_word(c.id), c.stored) << c.id << "/" << c.version;
    }
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(Config, UnknownBehaviorReports502AndChangesNothing) {
    Switches before = save_switches();
    // 127 and 136 are the direct neighbours of the valid range. Each of the four calls makes its
    // own report.
    for (int32_t id : {136, 127, 0, -1}) LumoConfigureVersionedBehavior(id, 1);
    ASSERT_EQ(log().size(), 4u);
    for (const CapturedReport &report : log().reports) {
        EXPECT_EQ(report.code, 502);
        EXPECT_EQ(report.player, nullptr);
        EXPECT_TRUE(ends_with(report.text, "Unrecognized behavior in LumoConfigureVersionedBehavior")) << report.text;
    }
    Switches after = save_switches();
    EXPECT_EQ(memcmp(before.behaviors, after.behaviors, sizeof(before.behaviors)), 0);
}

TEST_F(Config, SmoothingTextFiltersAndCaretWidth) {
    LumoForceBitmapSmoothing(3);
    // The number is stored as given, not reduced to 0 or 1.
    EXPECT_EQ(lumo_force_bitmap_smoothing, 3u);
    LumoForceBitmapSmoothing(0);
    EXPECT_EQ(lumo_force_bitmap_smoothing, 0u);
    LumoFastTextFilterEffects(1);
    EXPECT_EQ(lumo_fast_text_filter_effects, 1u);
    LumoSetTextCursorPixelWidth(3);
    EXPECT_EQ(lumo_text_cursor_width, 3.0f);
    LumoSetTextCursorPixelWidth(0);
    EXPECT_EQ(lumo_text_cursor_width, 0.0f);
    EXPECT_EQ(log().size(), 0u);
}

// ---- font-caching calculation buffer ----

TEST_F(Config, CalculationBufferLargeEnoughIsTakenAsIs) {
    static char buffer[2400];
    // Each character needs 24 bytes, so 100 characters fit 2400 bytes exactly and no warning is
    // due.
    LumoSetFontCachingCalculationBuffer(100, buffer, 2400);
    EXPECT_EQ(lumo_font_calc_chars, 100);
    EXPECT_EQ(lumo_font_calc_buffer, buffer);
    EXPECT_EQ(log().size(), 0u);
    // Without a buffer the byte count is not looked at.
    LumoSetFontCachingCalculationBuffer(5000, nullptr, 0);
    EXPECT_EQ(lumo_font_calc_chars, 5000);
    EXPECT_EQ(lumo_font_calc_buffer, nullptr);
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(Config, CalculationBufferTooSmallWarns104AndKeepsItsCapacity) {
    static char buffer[2376];
    LumoSetFontCachingCalculationBuffer(100, buffer, 2376);
    // 2376 / 24 = 99. The buffer is still used, with the capacity cut down to what it holds.
    EXPECT_EQ(lumo_font_calc_chars, 99);
    EXPECT_EQ(lumo_font_calc_buffer, buffer);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log().last().code, 104);
    EXPECT_EQ(log().last().player, nullptr);
    EXPECT_TRUE(ends_with(log().last().text,
                          "LumoSetFontCachingCalculationBuffer of 2376 bytes can only store 99 chars, not 100."))
        << log().last().text;

    log().clear();
    // A buffer of 0 bytes is a short buffer too, not a missing one: the capacity drops to 0 and
    // the warning is given.
    LumoSetFontCachingCalculationBuffer(10, buffer, 0);
    EXPECT_EQ(lumo_font_calc_chars, 0);
    EXPECT_EQ(log().count(104), 1u);
}

TEST_F(Config, CalculationBufferNegativeSizesAreRefused) {
    static char buffer[240];
    // A valid setting first, 10 characters in 240 bytes, so that a refused call can be seen to
    // leave both values alone.
    LumoSetFontCachingCalculationBuffer(10, buffer, 240);
    ASSERT_EQ(lumo_font_calc_chars, 10);
    struct {
        int32_t chars;
        void *buffer;
        int32_t bytes;
    } cases[] = {{-1, buffer, 240}, {-100000, nullptr, 0}, {10, buffer, -24}, {INT32_MIN, buffer, INT32_MIN}};
    for (const auto &c : cases) {
        log().clear();
        LumoSetFontCachingCalculationBuffer(c.chars, c.buffer, c.bytes);
        EXPECT_EQ(lumo_font_calc_chars, 10) << c.chars << " " << c.bytes;
        EXPECT_EQ(lumo_font_calc_buffer, buffer);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log().last().code, 502);
    }
}

// ---- players ----

TEST_F(Config, AudioDeviceZeroOrOneSetsTheBusMaskOthersAreIgnored) {
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    struct {
        int32_t device;
        uint16_t before, after;
    } cases[] = {{0, 6, 1}, {1, 0, 1}, {2, 6, 6}, {-1, 6, 6}, {16, 4, 4}};
    for (const auto &c : cases) {
        player->output_buses = c.before;
        LumoPlayerSetAudioDevice(player, c.device);
        EXPECT_EQ(player->output_buses, c.after) << c.device;
    }
    LumoPlayerSetAudioDevice(nullptr, 0);
    destroy_test_player(player);
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(Config, ExportsThatDoNothingAcceptAnything) {
    Lumo *player = make_test_player();
    int fence = 0;
    LumoWaitOnFence(&fence);
    LumoWaitOnFence(nullptr);
    LumoDebugBreakOnAS3Exception(1);
    // The cast gives both list elements the same type, which the braced list needs. Every call is
    // made with a live player and with null.
    for (Lumo *p : {player, (Lumo *)nullptr}) {
        LumoPlayerDebugBatchInit(p);
        LumoPlayerDebugBatchStartFrame(p);
        LumoPlayerDebugBatchMove(p, -5);
        LumoPlayerDebugBatchSplit(p);
        LumoPlayerDebugBatchChooseEnd(p, 3);
    }
    lumo_sync_check_end();
    lumo_sync_check_todisk(&fence, 7);
    lumo_sync_check_fromdisk(nullptr, 9);
    // The fence was passed by address to two of the calls, and neither may write to it.
    EXPECT_EQ(fence, 0);
    EXPECT_EQ(log().size(), 0u);
    destroy_test_player(player);
}

// ---- random generators ----

TEST(Random, ProcessGeneratorStartsWithMarsagliasXorshift128Sequence) {
    // xorshift128 from x, y, z, w = 123456789, 362436069, 521288629, 88675123.
    EXPECT_EQ(lumo_random(), 3701687786u);
    // The generator is shared by the process and each draw advances it. These values hold only in
    // this order and if nothing in the process has drawn a number before.
    EXPECT_EQ(lumo_random(), 458299110u);
    EXPECT_EQ(lumo_random(), 2500872618u);
}

TEST(Random, PlayerGeneratorIsPerPlayerFromStateZero) {
    // This test has no fixture, so it starts and stops the library itself, and both players are
    // destroyed before the shutdown.
    LumoInit(nullptr);
    Lumo *a = make_test_player();
    Lumo *b = make_test_player();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->random_state = 0;
    b->random_state = 0;
    EXPECT_EQ(lumo_player_random(a), 0x2C707386u);
    EXPECT_EQ(lumo_player_random(a), 0x67CF70CFu);
    // The first draw from b repeats the first from a, although a has advanced twice, and the next
    // draw from a goes on with its own third value.
    EXPECT_EQ(lumo_player_random(b), 0x2C707386u);
    EXPECT_EQ(lumo_player_random(a), 0x99E68C77u);
    // Each draw replaces the state s by s * 2147001325 + 715136305 modulo 2^32. Three steps from 0
    // give the sum written here, and unsigned arithmetic wraps the same way. The returned numbers
    // are derived from the state, not equal to it.
    EXPECT_EQ(a->random_state, 715136305u * 2147001325u * 2147001325u + 715136305u * 2147001325u + 715136305u);
    destroy_test_player(a);
    destroy_test_player(b);
    LumoShutdown();
}

}  // namespace
