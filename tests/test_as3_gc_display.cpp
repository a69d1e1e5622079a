// Minor collections and the display list: a minor collection visits only the display nodes whose
// references changed since the last one (the collector list), so its work follows what changed, not the
// size of the stage tree. Every way a node comes to hold a heap value lists it (the stores movie,
// tests/movies/stores, makes each kind of store on objects that are old by then, and the value must be
// whole after the next minor collection, with the heap checker finding every young value on a listed
// node); timeline objects placed, replaced and removed under the checker at every allocation; a node the
// timeline removed keeps the 3D transform it gets afterwards; the statistics still count the stage tree;
// and the heap checker reports a node that holds a young value off the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abc_writer.h"
#include "as3vm_gc.h"
#include "lumo_player.h"
#include "player_support.h"
#include "swf_as3vm_flash_events.h"
#include "swf_blocks.h"
#include "swf_display.h"

namespace {

// The heap checker's report, empty when the heap is sound.
std::string heap_fault(Lumo *p) {
    char message[4096];
    return lumo_gc_check_heap(p->vm, message, sizeof message) ? message : "";
}

// The nodes of a tree (each once: children and the button states the button owns), as the counts give them.
uint32_t tree_nodes(const DisplayNode *node) {
    uint32_t n = 1;
    for (const DisplayNode *c = node->first_child; c; c = c->next_sibling) n += tree_nodes(c);
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON)
        for (int32_t s = 0; s < LUMO_BUTTON_SLOTS && s < node->depth_table_size; s++) {
            const DisplayNode *state = node->depth_table[s];
            bool again = false;
            for (int32_t t = 0; t < s; t++) again = again || node->depth_table[t] == state;
            if (state && state->parent == node && !again) n += tree_nodes(state);
        }
    return n;
}

// What the last minor collection reported of the trees, and what a walk found at that moment.
struct TenureCounts {
    uint32_t stage, detached, stage_walked, detached_walked;
} g_counts;
void record_tenure(Lumo *player, const LumoGCStats *stats) {
    if (stats->phase != AS3_GC_PHASE_TENURE) return;
    g_counts.stage = stats->count_a;
    g_counts.detached = stats->count_b;
    g_counts.stage_walked = tree_nodes(&player->stage_node);
    g_counts.detached_walked = 0;
    for (const DisplayNode *d = player->detached_list; d; d = d->next_sibling) g_counts.detached_walked += tree_nodes(d);
}

// ---------------------------------------------------------------------------------------------------------
// The stores movie

struct Stores : PlayerFixture {
    Lumo *p = nullptr;

    void SetUp() override {
        PlayerFixture::SetUp();
        swfw::Bytes movie = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/stores.swf");
        ASSERT_FALSE(movie.empty()) << "the stores movie was not built";
        p = create(movie);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), 0);
    }
    void TearDown() override {
        if (p != nullptr && p->vm != nullptr)
            EXPECT_EQ(p->vm->gc.check_failures, 0u) << p->vm->gc.check_message;  // in the check modes
        PlayerFixture::TearDown();
    }

    double call(const char *name, double argument) {
        LumoDataValue result, arg;
        std::memset(&result, 0, sizeof result);
        std::memset(&arg, 0, sizeof arg);
        arg.type = LUMO_TYPE_NUMBER;
        arg.payload.number = argument;
        EXPECT_EQ(LumoPlayerCallFunctionRS(p, &result, LumoPlayerCreateFastNameUTF8(p, name, -1), 1, &arg), 0)
            << name << ": " << (texts(LUMO_WARNING_UNCAUGHT).empty() ? "" : texts(LUMO_WARNING_UNCAUGHT).back());
        return result.type == LUMO_TYPE_NUMBER ? result.payload.number : -1;
    }
    void minor() { LumoPlayerGarbageCollect(p, 0); }
    // Everything made so far is old and no node is listed.
    void settle() {
        minor();
        minor();
    }
};

struct StoreCase {
    const char *name;
    int kind;
    bool node_value;  // a node comes to hold a heap value (else the store copies into native records)
};

const StoreCase kStores[] = {
    {"a new object on the display list", 0, true},
    {"a listener", 1, true},
    {"a mask", 2, true},
    {"a hit area", 3, true},
    {"a 3D transform made by z", 4, true},
    {"a Matrix3D set through the transform", 5, true},
    {"filters", 6, false},
    {"a bitmap's BitmapData", 7, true},
    {"a text field's format and text", 8, false},
    {"a button's four states", 9, true},
    {"a new object moved to another parent", 10, true},
    {"a new object under a detached sprite, put back later", 11, true},
    {"an object whose constructor makes its children", 12, true},
};

TEST_F(Stores, EveryStoreIntoANodeIsSeenByTheNextMinorCollection) {
    ASSERT_GT(call("setup", 20), 0);
    bool stress = p->vm->gc.stress != 0;
    for (const StoreCase &c : kStores) {
        SCOPED_TRACE(c.name);
        settle();
        ASSERT_EQ(p->collector_list, nullptr);
        ASSERT_GT(call("store", c.kind), 0);
        // Whatever young value a node holds now, the node is listed.
        EXPECT_EQ(heap_fault(p), "");
        if (c.node_value && !stress) EXPECT_NE(p->collector_list, nullptr) << "the node that took a value is listed";
        minor();
        EXPECT_EQ(p->collector_list, nullptr) << "the minor collection empties the list";
        EXPECT_EQ(heap_fault(p), "");
        EXPECT_EQ(call("check", c.kind), 1) << "the value the node holds survived, whole";
        // Marking finds it through the tree as well.
        LumoPlayerGarbageCollect(p, 100);
        LumoPlayerGarbageCollect(p, 100);
        EXPECT_EQ(call("check", c.kind), 1);
        EXPECT_EQ(heap_fault(p), "");
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(Stores, TheDisplayWorkOfAMinorCollectionFollowsWhatChangedNotTheStage) {
    LumoPlayerConfigureGCBehavior(p, record_tenure, nullptr);
    for (int shapes : {100, 5000}) {
        SCOPED_TRACE(shapes);
        ASSERT_GT(call("setup", shapes), 0);
        settle();
        minor();
        EXPECT_EQ(p->tenure_nodes_visited, 0u) << "nothing changed: no node is visited";
        EXPECT_EQ(g_counts.stage, g_counts.stage_walked) << "the statistics still count the stage tree";
        EXPECT_EQ(g_counts.detached, g_counts.detached_walked) << "and the detached trees";
        call("store", 0);
        minor();
        EXPECT_GE(p->tenure_nodes_visited, 1u);
        EXPECT_LE(p->tenure_nodes_visited, 2u) << "the new object and at most its parent";
        call("store", 12);  // a sprite with three children
        minor();
        EXPECT_LE(p->tenure_nodes_visited, 4u);
        EXPECT_EQ(call("check", 12), 1);
    }
    EXPECT_GT(g_counts.stage, 5000u);
    LumoPlayerConfigureGCBehavior(p, nullptr, nullptr);
}

// The checker, over the stores movie's objects: a young value held by a node off the list is reported for
// every place a node holds one, and so are a broken list and a wrong count.
TEST_F(Stores, TheHeapCheckerReportsAYoungValueOnANodeOffTheList) {
    ASSERT_GT(call("setup", 4), 0);
    if (p->vm->gc.stress) GTEST_SKIP() << "every allocation collects: no value stays young";
    struct Case {
        const char *name;
        int kind;
        const char *place;
    } cases[] = {
        {"script object", 0, "script object"},
        {"listener", 1, "listener"},
        {"3D transform", 4, "3D transform"},
        {"BitmapData", 7, "BitmapData"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        call("store", c.kind);
        ASSERT_NE(p->collector_list, nullptr);
        ASSERT_EQ(heap_fault(p), "");
        // Take the listed nodes off the list as if their stores had not listed them.
        std::vector<DisplayNode *> listed;
        for (DisplayNode *n = p->collector_list; n; n = n->collector_next) listed.push_back(n);
        for (DisplayNode *n : listed) lumo_display_root_unlink(p, n);
        std::string fault = heap_fault(p);
        EXPECT_NE(fault.find(std::string("in its ") + c.place + " but is not on the collector list"), std::string::npos)
            << fault;
        for (DisplayNode *n : listed) lumo_display_root_link(p, n);
        EXPECT_EQ(heap_fault(p), "");
    }
    // The list and the counts.
    settle();
    DisplayNode *node = p->root_node.first_child;
    ASSERT_NE(node, nullptr);
    node->flags_a |= LUMO_NODE_A_COLLECTOR_QUEUED;
    EXPECT_NE(heap_fault(p).find("the collector list holds 0 nodes, 1 carry its flag"), std::string::npos);
    node->flags_a &= (uint8_t)~LUMO_NODE_A_COLLECTOR_QUEUED;
    node->tree_nodes++;
    EXPECT_NE(heap_fault(p).find("nodes in its tree, the nodes below it make"), std::string::npos);
    node->tree_nodes--;
    EXPECT_EQ(heap_fault(p), "");
}

// ---------------------------------------------------------------------------------------------------------
// Timeline objects

// A movie whose timeline places, replaces and removes named clips (a sprite holding a square) over five
// frames (the fifth empty), under a dynamic document class: each named clip gets a script object bound to
// its node.
swfw::Bytes timeline_movie() {
    using namespace swfw;
    abc::Block b;
    abc::Code ctor;
    ctor.op(abc::op::getlocal_0).op(abc::op::pushscope).op(abc::op::getlocal_0).op(abc::op::constructsuper, 0);
    ctor.op(abc::op::returnvoid);
    abc::Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.flags = 0;  // dynamic: the timeline's names become properties
    main.iinit = b.method_with_body(ctor, 2, 1, 0, 1);
    b.script_class(main);
    Movie movie;
    movie.add(file_attributes()).add(do_abc(b.bytes())).add(symbol_class({{0, "Main"}}));
    Shape square;
    square.fills = {Fill::solid({200, 40, 40})};
    square.change(StyleChange().move_to(0, 0).set_fill0(1)).line(400, 0).line(0, 400).line(-400, 0).line(0, -400);
    movie.add(DefineShape{1, 1, Rect::twips(0, 0, 400, 400), square});
    DefineSprite clip(2);
    clip.add(PlaceObject(1, 1).tag()).add(show_frame());
    movie.add(clip.tag());
    auto place = [](uint16_t depth, const char *name, bool move) {
        PlaceObject2 p;
        p.depth = depth;
        p.id = 2;
        p.move = move;
        p.name = name;
        p.matrix = Matrix::translate(twips(depth * 10), twips(depth * 5));
        return p.tag();
    };
    movie.add(place(1, "a", false)).add(place(2, "b", false)).add(show_frame());
    movie.add(place(3, "c", false)).add(place(2, "b2", true)).add(show_frame());  // b is replaced
    movie.add(remove_object2(1)).add(show_frame());                               // a is removed
    movie.add(place(1, "a2", false)).add(remove_object2(3)).add(show_frame());
    movie.add(show_frame());
    return movie.bytes();
}

struct Timeline : PlayerFixture {
    Lumo *p = nullptr;
    double now = 1.0;

    void SetUp() override {
        PlayerFixture::SetUp();
        p = create(timeline_movie());
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->vm, nullptr);
        LumoPlayerDebugSetTime(p, now);
    }
    void TearDown() override {
        if (p != nullptr && p->vm != nullptr) EXPECT_EQ(p->vm->gc.check_failures, 0u) << p->vm->gc.check_message;
        PlayerFixture::TearDown();
    }
    void tick() {
        now += p->frame_period;
        LumoPlayerDebugSetTime(p, now);
        LumoPlayerTickRS(p);
    }
    DisplayNode *child_named(const char *name) {
        for (DisplayNode *c = p->root_node.first_child; c; c = c->next_sibling)
            if (narrow(c->name) == name) return c;
        return nullptr;
    }
};

TEST_F(Timeline, PlacedReplacedAndRemovedObjectsUnderTheCheckerAtEveryAllocation) {
    lumo_gc_set_checking_every(p->vm, 1);
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), 0);
    for (int frame = 2; frame <= 5; frame++) {
        SCOPED_TRACE(frame);
        tick();
        ASSERT_EQ(p->vm->gc.check_failures, 0u) << p->vm->gc.check_message;
        LumoPlayerGarbageCollect(p, 0);
        EXPECT_EQ(heap_fault(p), "");
        // Each named clip on the display list keeps the object bound to its node.
        for (DisplayNode *c = p->root_node.first_child; c; c = c->next_sibling) {
            ASSERT_NE(c->script_handle, nullptr) << narrow(c->name);
            EXPECT_TRUE(as3_is_object(*c->script_handle) && *c->script_handle != AS3_NONE) << narrow(c->name);
        }
    }
    EXPECT_NE(child_named("a2"), nullptr);
    EXPECT_NE(child_named("b2"), nullptr);
    EXPECT_EQ(child_named("a"), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The timeline removes a clip that the host holds; a 3D transform the clip gets afterwards (z) is held by
// the node alone, and survives the minor collection that follows with its value.
TEST_F(Timeline, AClipTheTimelineRemovedKeepsTheTransformItGetsAfterwards) {
    lumo_gc_set_checking(p->vm, 1);  // the evacuated nursery is poisoned: a lost transform reads garbage
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), 0);
    tick();  // frame 2
    LumoValuePath a;
    ASSERT_TRUE(LumoValuePathMakeNameRef(&a, LumoPlayerRootPath(p), "a"));
    LumoValueRef held = LumoValueRefFromPath(&a, 0);
    ASSERT_TRUE(LumoValueRefCheck(held));
    tick();  // frame 3: a is removed
    DisplayNode *removed = p->detached_list;
    while (removed && narrow(removed->name) != "a") removed = removed->next_sibling;
    ASSERT_NE(removed, nullptr);
    ASSERT_TRUE(removed->flags_b & LUMO_NODE_B_TIMELINE_REMOVED);
    LumoPlayerGarbageCollect(p, 0);
    LumoPlayerGarbageCollect(p, 0);  // the clip's object is old and off the remembered set
    LumoValuePath ref;
    LumoValuePathFromRef(&ref, p, held);
    ASSERT_EQ(LumoValueSetF64RS(&ref, 0, "z", 7.5), 1);
    ASSERT_NE(removed->transform_3d, nullptr);
    EXPECT_EQ(heap_fault(p), "");
    LumoPlayerGarbageCollect(p, 0);
    EXPECT_EQ(heap_fault(p), "");
    double z = 0;
    EXPECT_EQ(LumoValueGetF64RS(&ref, 0, "z", &z), 0);
    EXPECT_EQ(z, 7.5);
    LumoValueRefFree(p, held);
}

}  // namespace
