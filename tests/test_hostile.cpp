// Hostile movies: small files built to hurt the player. Definition cycles that span ticks, nesting that
// would overflow a game's 1 MB main-thread stack, action bytes that run past their tag, tags that claim
// far more memory than their size, headers cut short, arithmetic that a bad movie overflows, and a script
// that doubles a String for ever. Each is
// refused with a report, or played in bounded time and memory.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "abc_writer.h"
#include "counting_allocator.h"
#include "display_dump.h"
#include "lumo_player.h"
#include "player_support.h"
#include "swf_defs.h"
#include "swf_display.h"
#include "swf_font.h"

using namespace swfw;

namespace {

// Runs the body on a thread whose stack is that of a game's main thread on Windows.
const size_t k_game_stack = 1u << 20;

void run_on_small_stack(const std::function<void()> &body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, k_game_stack), 0);
    pthread_t thread;
    auto entry = [](void *argument) -> void * {
        (*(const std::function<void()> *)argument)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, (void *)&body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

Tag square_shape(uint16_t id) {
    Shape s;
    s.fills = {Fill::solid({255, 0, 0})};
    s.rectangle(0, 0, 200, 200, 1);
    return DefineShape{1, id, Rect::pixels(0, 0, 10, 10), s}.tag();
}

Tag place(uint16_t depth, uint16_t id) {
    PlaceObject2 p;
    p.depth = depth;
    p.id = id;
    return p.tag();
}

Tag button_showing(uint16_t id, uint16_t inner) {
    DefineButton2 b;
    b.id = id;
    ButtonEntry entry;
    entry.id = inner;
    b.records.push_back(entry);
    return b.tag();
}

struct Hostile : PlayerFixture {
    Lumo *player = nullptr;
    double now = 1.0;

    Lumo *start(const Movie &movie) {
        player = create(movie);
        if (player == nullptr) return nullptr;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        return player;
    }
    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            now += 1.0 / 24;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerTickRS(player);
        }
    }
    size_t count_reports(int code, const char *text) const {
        size_t n = 0;
        for (const CapturedReport &report : log->reports)
            if (report.code == code && report.text.find(text) != std::string::npos) n++;
        return n;
    }
};

// ---- definition cycles and nesting ----

TEST_F(Hostile, ADefinitionCycleAcrossTicksIsRefusedAndTheTreeStaysSmall) {
    // Button 2 shows sprite 3, defined after it; sprite 3's second frame places button 2. Every tick
    // would nest one more button and sprite inside the last.
    DefineSprite sprite(3);
    sprite.add(place(2, 1)).add(show_frame()).add(place(1, 2)).add(show_frame());
    Movie movie;
    movie.add(square_shape(1)).add(button_showing(2, 3)).add(sprite);
    movie.add(place(1, 2)).add(show_frame());
    ASSERT_NE(start(movie), nullptr) << ::testing::PrintToString(errors());
    uint32_t first = player->live_nodes;
    tick(12);
    EXPECT_LE(player->live_nodes, first + 4) << dump_tree(player);
    EXPECT_GE(count_reports(LUMO_WARNING_UNSUPPORTED, "contains itself"), 1u);
    EXPECT_EQ(check_display_lists(player), "");
}

TEST_F(Hostile, SpritesPlacingThemselvesOrEachOtherByLaterIdsStaySmall) {
    // Placements of ids defined later resolve after the body: sprite 5 places itself twice, sprites 6
    // and 7 place each other. Each would double or deepen the tree without end.
    DefineSprite self(5);
    self.add(place(1, 5)).add(place(2, 5)).add(place(3, 1)).add(show_frame());
    DefineSprite first(6);
    first.add(place(1, 7)).add(show_frame());
    DefineSprite second(7);
    second.add(place(1, 6)).add(place(2, 1)).add(show_frame());
    Movie movie;
    movie.add(self).add(first).add(square_shape(1)).add(second);
    movie.add(place(1, 5)).add(place(2, 6)).add(show_frame()).add(show_frame());
    ASSERT_NE(start(movie), nullptr) << ::testing::PrintToString(errors());
    tick(4);
    EXPECT_LE(player->live_nodes, 16u) << dump_tree(player);
    EXPECT_GE(count_reports(LUMO_WARNING_UNSUPPORTED, "contains itself"), 2u);
    EXPECT_EQ(check_display_lists(player), "");
}

// A chain of sprites, each placing the next in its first frame: sprite `first` holds first + 1 ... up
// to the last, which is empty. Defined deepest first, so that every placement names a known id.
Movie sprite_chain(uint16_t first, uint16_t count) {
    Movie movie;
    for (int i = count - 1; i >= 0; i--) {
        DefineSprite sprite((uint16_t)(first + i));
        if (i + 1 < count) sprite.add(place(1, (uint16_t)(first + i + 1)));
        sprite.add(show_frame());
        movie.add(sprite);
    }
    movie.add(place(1, first)).add(show_frame()).add(show_frame());
    return movie;
}

TEST_F(Hostile, TwentyThousandNestedSpritesPlayWithinAOneMegabyteStack) {
    Movie movie = sprite_chain(1, 20000);
    movie.compressed();
    Bytes file = movie.bytes();
    EXPECT_LT(file.size(), 100u * 1024u);
    run_on_small_stack([&] {
        Lumo *deep = LumoPlayerCreateFromMemory(file.data(), file.size(), nullptr);
        ASSERT_NE(deep, nullptr);
        LumoPlayerDebugSetTime(deep, 1.0);
        LumoPlayerInitializeAndTickRS(deep);
        for (int i = 1; i <= 3; i++) {
            LumoPlayerDebugSetTime(deep, 1.0 + i / 24.0);
            LumoPlayerTickRS(deep);
        }
        EXPECT_LE(lumo_dispobj_height(&deep->stage_node), (uint32_t)LUMO_MAX_TREE_DEPTH);
        EXPECT_GT(LumoPlayerDebugDumpDisplayList(deep, nullptr, 0), 0);
        LumoPlayerDestroy(deep);
    });
    EXPECT_GE(count_reports(LUMO_WARNING_UNSUPPORTED, "nested too deep"), 1u);
}

TEST_F(Hostile, ScriptAddsBeyondTheDepthLimitAreRefused) {
    Movie movie;
    movie.add(show_frame());
    ASSERT_NE(start(movie), nullptr);
    // A chain one short of the limit below the root (stage 1, root 2) takes one more node, then no more.
    DisplayNode *top = lumo_create_dynamic_sprite(player);
    DisplayNode *bottom = top;
    for (int i = 3; i < LUMO_MAX_TREE_DEPTH; i++) {
        DisplayNode *next = lumo_create_dynamic_sprite(player);
        ASSERT_EQ(lumo_add_child_at(player, bottom, -1, next), 1);
        bottom = next;
    }
    ASSERT_EQ(lumo_add_child_at(player, &player->root_node, -1, top), 1);
    EXPECT_EQ(lumo_dispobj_level(bottom), (uint32_t)LUMO_MAX_TREE_DEPTH);
    DisplayNode *extra = lumo_create_dynamic_sprite(player);
    EXPECT_EQ(lumo_add_child_at(player, bottom, -1, extra), 0);
    EXPECT_EQ(extra->parent, nullptr);
    EXPECT_EQ(count_reports(LUMO_WARNING_UNSUPPORTED, "nested too deep"), 1u);
    // Moving the whole chain one level down is refused the same way; a shallow move is not.
    DisplayNode *holder = lumo_create_dynamic_sprite(player);
    ASSERT_EQ(lumo_add_child_at(player, &player->root_node, -1, holder), 1);
    EXPECT_EQ(lumo_add_child_at(player, holder, -1, top), 0);
    EXPECT_EQ(top->parent, &player->root_node);
    EXPECT_EQ(lumo_add_child_at(player, holder, -1, extra), 1);
    EXPECT_EQ(check_display_lists(player), "");
}

// ---- action bytes stay inside their tag ----

TEST_F(Hostile, ActionListsCutShortEndAtTheirTagAndTheMoviePlays) {
    DefineButton plain(7, {ButtonEntry{}});
    plain.records[0].id = 1;
    Tag no_actions = plain.tag();
    no_actions.body.pop_back();  // the records and their end flag, but not one action byte
    struct Case {
        const char *name;
        Tag tag;
    } cases[] = {
        {"an empty DoAction", Tag(12, {})},
        {"a DoAction without its end action", Tag(12, {0x07, 0x06})},
        {"an action record longer than its tag", Tag(12, {0x96, 0x40, 0x00, 0x01})},
        {"an action record cut in its length", Tag(12, {0x96, 0x40})},
        {"a DefineButton without action bytes", no_actions},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        Movie movie;
        movie.add(square_shape(1)).add(c.tag).add(place(1, 1)).add(show_frame());
        Lumo *p = create(movie);
        ASSERT_NE(p, nullptr) << ::testing::PrintToString(errors());
        EXPECT_EQ(errors(), std::vector<std::string>{});
        LumoPlayerDebugSetTime(p, 1.0);
        LumoPlayerInitializeAndTickRS(p);
        ASSERT_NE(lumo_dispobj_at_depth(&p->root_node, 1), nullptr);
        EXPECT_EQ(lumo_dispobj_at_depth(&p->root_node, 1)->definition->id, 1);
        destroy(p);
    }
}

// ---- small files that claim large memory ----

TEST_F(Hostile, StaticTextRecordsOfZeroBitGlyphsAreBoundedPerMovie) {
    // Two bytes per record of 255 glyphs whose fields take no bits: a kilobyte of memory each.
    DefineText empty;
    empty.id = 1;
    empty.bounds = Rect::pixels(0, 0, 10, 10);
    empty.glyph_bits = 0;
    empty.advance_bits = 0;
    Tag text = empty.tag();
    ASSERT_EQ(text.body.back(), 0);
    text.body.pop_back();
    for (int i = 0; i < 70000; i++) {
        text.body.push_back(0x80);
        text.body.push_back(0xFF);
    }
    text.body.push_back(0);
    Movie movie;
    movie.add(text).add(show_frame());
    movie.compressed();
    Bytes file = movie.bytes();
    EXPECT_LT(file.size(), 2000u);
    EXPECT_EQ(create(file), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (text records too large)"});

    // A text of the same records within the bound loads.
    log->clear();
    text.body.resize(text.body.size() - 1 - 2 * 60000);
    text.body.push_back(0);
    Movie fewer;
    fewer.add(text).add(show_frame());
    ASSERT_NE(create(fewer), nullptr) << ::testing::PrintToString(errors());
}

TEST_F(Hostile, TextRecordsEndAtTheirTagAndAdvancesSaturate) {
    DefineText big;
    big.version = 2;
    big.id = 1;
    big.bounds = Rect::pixels(0, 0, 10, 10);
    swfw::TextRun run;
    run.glyphs = {GlyphEntry{0, 0x7FFFFFF0}, GlyphEntry{0, 0x7FFFFFF0}, GlyphEntry{0, 0x7FFFFFF0}};
    big.records = {run, swfw::TextRun{}};
    big.records[1].glyphs = {GlyphEntry{0, 1}};
    Tag tag = big.tag();
    tag.body.pop_back();  // the records end with the tag, without their end flag
    Movie movie;
    movie.add(tag).add(show_frame());
    Lumo *p = create(movie);
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(errors());
    const SimpleTextDef *text = (const SimpleTextDef *)lumo_dictionary_lookup(p, 1, LUMO_KIND_SIMPLE_TEXT);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->records, nullptr);
    ASSERT_NE(text->records->next, nullptr);
    EXPECT_EQ(text->records->next->next, nullptr);
}

TEST_F(Hostile, PaddingOfShortSoundsIsBoundedPerMovie) {
    // Each sound states a megabyte of 16-bit samples and holds none: within the bound of one sound, far
    // beyond what a movie of a few kilobytes may claim together.
    Movie movie;
    for (uint16_t id = 1; id <= 100; id++) {
        DefineSound sound;
        sound.id = id;
        sound.format = 0;
        sound.sample_count = 500000;
        movie.add(sound.tag());
    }
    movie.add(show_frame());
    movie.compressed();
    EXPECT_LT(movie.bytes().size(), 2000u);
    EXPECT_EQ(create(movie), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (invalid sound sample count)"});
    // A few such sounds are still padded.
    log->clear();
    Movie few;
    for (uint16_t id = 1; id <= 3; id++) {
        DefineSound sound;
        sound.id = id;
        sound.format = 0;
        sound.sample_count = 500000;
        few.add(sound.tag());
    }
    few.add(show_frame());
    ASSERT_NE(create(few), nullptr) << ::testing::PrintToString(errors());
}

TEST_F(Hostile, DepthTablesAreSizedByWhatIsUsedAndBoundedPerPlayer) {
    // 1,500 instances of a sprite whose only object sits at depth 65,535.
    DefineSprite high(2);
    high.add(place(65535, 1)).add(show_frame());
    Movie movie;
    movie.add(square_shape(1)).add(high);
    for (uint16_t depth = 1; depth <= 1500; depth++) movie.add(place(depth, 2));
    movie.add(show_frame());
    movie.compressed();
    EXPECT_LT(movie.bytes().size(), 20000u);
    ASSERT_NE(start(movie), nullptr) << ::testing::PrintToString(errors());
    tick(2);
    EXPECT_LE(player->depth_table_entries, (uint32_t)LUMO_MAX_DEPTH_TABLE_ENTRIES);
    EXPECT_EQ(count_reports(LUMO_WARNING_UNSUPPORTED, "depth tables too large"), 1u);
    EXPECT_NE(lumo_dispobj_at_depth(&player->root_node, 1500), nullptr);
    EXPECT_NE(lumo_dispobj_at_depth(lumo_dispobj_at_depth(&player->root_node, 1), 65535), nullptr);
    EXPECT_EQ(check_display_lists(player), "");

    // A sprite whose definition names a high depth but uses a low one gets a small table.
    DefineSprite low(3);
    low.add(place(1, 1)).add(show_frame()).add(place(1000, 1)).add(show_frame());
    Movie second;
    second.add(square_shape(1)).add(low).add(place(1, 3)).add(show_frame());
    Hostile::start(second);
    ASSERT_NE(player, nullptr);
    DisplayNode *clip = lumo_dispobj_at_depth(&player->root_node, 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(clip->depth_table_size, 1000) << "the second frame has not run yet";
}

// ---- out of memory while decoding ----

TEST_F(Hostile, OutOfMemoryWhileDecodingIsNoCorruptFile) {
    // A morph shape, a shape and a button, each with enough edges or records that their arrays grow into
    // host blocks of their own; every host request in turn fails.
    DefineMorphShape morph;
    morph.id = 1;
    morph.start_bounds = morph.end_bounds = Rect::pixels(0, 0, 100, 100);
    morph.fills = {Fill::solid({10, 20, 30})};
    morph.start_edges.change(StyleChange().move_to(0, 0).set_fill0(1));
    morph.end_edges.move_to(0, 0);
    for (int i = 0; i < 6000; i++) {
        morph.start_edges.line(20, i % 2 ? 20 : -20);
        morph.end_edges.line(20, i % 2 ? 30 : -30);
    }
    Shape edges;
    edges.fills = {Fill::solid({1, 2, 3})};
    edges.change(StyleChange().move_to(0, 0).set_fill0(1));
    for (int i = 0; i < 8000; i++) edges.line(20, i % 2 ? 20 : -20);
    DefineButton2 button;
    button.id = 3;
    for (uint16_t depth = 1; depth <= 3000; depth++) {
        ButtonEntry entry;
        entry.id = 1;
        entry.depth = depth;
        button.records.push_back(entry);
    }
    Movie movie;
    movie.add(morph.tag()).add(DefineShape{1, 2, Rect::pixels(0, 0, 100, 100), edges}.tag()).add(button.tag());
    movie.add(place(1, 1)).add(place(2, 2)).add(show_frame());
    Bytes file = movie.bytes();
    CountingAllocator probe;
    LumoPlayerConfig config = {};
    config.allocator = *probe.table();
    Lumo *whole = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
    ASSERT_NE(whole, nullptr) << ::testing::PrintToString(errors());
    LumoPlayerDestroy(whole);
    int steps = probe.requests();
    ASSERT_GT(steps, 4);
    for (int failing = 1; failing <= steps; failing++) {
        SCOPED_TRACE(failing);
        log->clear();
        CountingAllocator host;
        host.fail_nth(failing);
        config.allocator = *host.table();
        Lumo *p = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
        if (p != nullptr) LumoPlayerDestroy(p);
        for (const CapturedReport &report : log->reports) {
            EXPECT_EQ(report.text.find("corrupt"), std::string::npos) << report.text;
            EXPECT_NE(report.code, LUMO_ERROR_LOAD) << report.text;
        }
        EXPECT_EQ(host.live_blocks(), 0u);
    }
}

// A document class whose constructor doubles a String for ever (`s = "x"; while (true) s += s;`): 24
// steps would be 32 MB, 30 steps 2 GB.
TEST_F(Hostile, AStringDoubledForEverIsRefusedBeforeItGrowsLarge) {
    using namespace abc;
    Block b;
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::pushstring, b.string("x")).op(op::setlocal_1);
    ctor.label("top").op(op::label).op(op::getlocal_1).op(op::getlocal_1).op(op::add).op(op::setlocal_1)
        .branch(op::jump, "top");
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 4, 2, 0, 1);
    b.script_class(main);
    Movie movie;
    movie.add(file_attributes()).add(do_abc(b.bytes())).add(symbol_class({{0, "Main"}})).add(show_frame());
    Bytes file = movie.bytes();
    CountingAllocator host;
    LumoPlayerConfig config = {};
    config.allocator = *host.table();
    player = create(file, &config);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_ERROR_STARTUP);
    EXPECT_EQ(count_reports(LUMO_ERROR_STARTUP, "uncaught exception during startup"), 1u);
    size_t largest = 0;
    for (size_t size : host.sizes()) largest = std::max(largest, size);
    EXPECT_LT(largest, (size_t)80 << 20);
    destroy(player);
    EXPECT_EQ(host.live_blocks(), 0u);
}

}  // namespace

// A script's button may hold a state object whose parent is another node or none: the height walk stays
// within what it can reach instead of following a null parent.
TEST(HostileTrees, AButtonStateWithoutTheButtonAsParentEndsTheHeightWalk) {
    DisplayNode button, state, child;
    lumo_dispobj_init_record(&button);
    lumo_dispobj_init_record(&state);
    lumo_dispobj_init_record(&child);
    button.kind = LUMO_KIND_SIMPLE_BUTTON;
    DisplayNode *slots[LUMO_BUTTON_SLOTS] = {&state, nullptr, nullptr, nullptr};
    button.depth_table = slots;
    button.depth_table_size = LUMO_BUTTON_SLOTS;
    state.first_child = &child;
    child.parent = &state;
    EXPECT_EQ(lumo_dispobj_height(&button), 3u) << "the state's parent is null";
    button.depth_table = nullptr;
    button.depth_table_size = 0;
}
