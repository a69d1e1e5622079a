// Reclaiming dropped display objects, end to end on the drops movie (tests/movies/drops), drawn through
// the software back end: an object of every kind that a script drops goes with its data and its host
// vertex buffers after one collection; one still reachable from script, pinned or held strongly stays
// until that ends; a detached object hands its vertex buffers back at the end of the tick; native memory
// brings collections on without the host asking; and the tick's and the minor collections' work on
// detached nodes follows what changed, not how many nodes wait detached.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "as3vm_gc.h"
#include "backend_software.h"
#include "lumo_player.h"
#include "player_support.h"
#include "swf_blocks.h"
#include "swf_display.h"

namespace {

// The kinds of the movie's make().
enum Kind {
    SPRITE_DRAWN = 0,
    SHAPE_STROKED = 1,
    BITMAP = 2,
    TEXT_FIELD = 3,
    SPRITE_LISTENING = 4,
    SPRITE_FILTERED = 5,
    BUTTON = 6,
    SPRITE_TREE = 7
};

struct KindCase {
    const char *name;
    int kind;
    bool on_list;     // put on the display list (and drawn) before it is dropped
    const char *data; // the memory group that holds the kind's own data
    bool node_data;   // that data is the node's (else a script object's: the BitmapData, the dispatcher)
    int nodes;        // display nodes the object is made of
    int pin_keeps;    // of those, the ones a pin on the object keeps (a button's states are objects apart)
};

const KindCase kKinds[] = {
    {"sprite with a circle", SPRITE_DRAWN, true, "/dyngraph", true, 1, 1},
    {"shape with a stroked rectangle", SHAPE_STROKED, true, "/dyngraph", true, 1, 1},
    {"bitmap of its own pixels", BITMAP, true, "/as3/misc/bitmapdata", false, 1, 1},
    {"text field", TEXT_FIELD, true, "/dispobj/textfield", true, 1, 1},
    {"sprite with a listener", SPRITE_LISTENING, true, "/as3/event/listener", false, 1, 1},
    {"sprite with filters", SPRITE_FILTERED, true, "/as3/filters", true, 1, 1},
    {"button with drawn states", BUTTON, true, "/dyngraph", false, 5, 1},
    {"sprite with children", SPRITE_TREE, true, "/dispobj/textfield", true, 3, 3},
    {"sprite never on the display list", SPRITE_DRAWN, false, "/dyngraph", true, 1, 1},
};

struct Reclaim : PlayerFixture {
    std::unique_ptr<SoftwareBackend> sw;
    Lumo *p = nullptr;
    double now = 1.0;

    void SetUp() override {
        PlayerFixture::SetUp();
        sw.reset(new SoftwareBackend());
        LumoSetPixa(SoftwareBackend::table());
        swfw::Bytes movie = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/drops.swf");
        ASSERT_FALSE(movie.empty()) << "the drops movie was not built";
        p = create(movie);
        ASSERT_NE(p, nullptr);
        LumoPlayerDebugSetTime(p, now);
        ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), 0);
        LumoPlayerSetDisplaySize(p, 200, 150);
        sw->set_player(p);
        // Whatever the first frame and the first draw make for good comes first.
        frame();
        collect();
    }
    void TearDown() override {
        if (p != nullptr && p->vm != nullptr)
            EXPECT_EQ(p->vm->gc.check_failures, 0u) << p->vm->gc.check_message;  // in the check mode
        PlayerFixture::TearDown();
        sw.reset();
    }

    LumoResult call(const char *name, std::vector<LumoDataValue> arguments = {}) {
        LumoDataValue result = value(LUMO_TYPE_UNDEFINED);
        return LumoPlayerCallFunctionRS(p, &result, LumoPlayerCreateFastNameUTF8(p, name, -1),
                                        (int32_t)arguments.size(), arguments.data());
    }
    static LumoDataValue number(double x) {
        LumoDataValue v = value(LUMO_TYPE_NUMBER);
        v.payload.number = x;
        return v;
    }
    static LumoDataValue truth(bool b) {
        LumoDataValue v = value(LUMO_TYPE_BOOLEAN);
        v.payload.truth = b;
        return v;
    }
    static LumoDataValue value(LumoDatatype type) {
        LumoDataValue v;
        std::memset(&v, 0, sizeof v);
        v.type = type;
        return v;
    }
    void make(const KindCase &c) { ASSERT_EQ(call("make", {number(c.kind), truth(c.on_list)}), 0); }
    void drop(bool keep) { ASSERT_EQ(call("drop", {truth(keep)}), 0); }

    // One tick and one draw, as a host's frame.
    void frame() {
        now += p->frame_period;
        LumoPlayerDebugSetTime(p, now);
        LumoPlayerTickRS(p);
        LumoPlayerDraw(p);
    }
    void collect() { LumoPlayerGarbageCollect(p, 100); }
    // The collection after an object was dropped. Stress mode keeps a marking under way at every
    // allocation, and what it promoted meanwhile outlives the collection that ends it: a second decides.
    void collect_dropped() {
        collect();
        if (p->vm->gc.stress) collect();
    }

    // Bytes of the categories that script objects own.
    uint64_t owned_bytes() const {
        uint64_t bytes = 0;
        for (uint32_t c = 0; c < LUMO_MEMORY_COUNTED; c++)
            if (lumo_category_owned_by_script(c)) bytes += p->category_bytes[c];
        return bytes;
    }
    // Bytes of a memory group (a category name prefix), through the host's view of the categories.
    uint64_t group_bytes(const char *prefix) const {
        uint64_t bytes = 0;
        LumoMemoryUseInfo info;
        std::string wanted(prefix);
        size_t cut = wanted.rfind('/');
        std::string parent = wanted.substr(0, cut);
        for (int32_t i = 0; LumoDebugGetMemoryUseInfo(p, 0, parent.c_str(), -1, i, &info); i++)
            if (std::string(info.name, info.name_length) == wanted) bytes += (uint64_t)info.bytes + info.other_bytes;
        return bytes;
    }
    // The node the movie made last: the root's last child, or for an object never put on the list the
    // newest detached node.
    DisplayNode *made(const KindCase &c) const { return c.on_list ? p->root_node.last_child : p->detached_list; }

    struct Level {
        uint32_t nodes;
        uint64_t owned, data;
        size_t buffers;
    };
    Level level(const KindCase &c) const {
        return {p->live_nodes, owned_bytes(), group_bytes(c.data), sw->live_vertex_buffers()};
    }
};

TEST_F(Reclaim, ADroppedObjectOfEveryKindGoesWithItsDataAfterOneCollection) {
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.name);
        Level before = level(c);
        make(c);
        frame();
        Level shown = level(c);
        EXPECT_EQ(shown.nodes, before.nodes + (uint32_t)c.nodes);
        EXPECT_GT(shown.data, before.data) << c.data << " holds the object's data";
        EXPECT_GT(shown.owned, before.owned);
        drop(false);
        collect_dropped();
        frame();
        Level after = level(c);
        EXPECT_EQ(after.nodes, before.nodes) << "the nodes are destroyed";
        EXPECT_EQ(after.data, before.data) << c.data << " is freed";
        EXPECT_EQ(after.owned, before.owned) << "all the native memory the object owned is freed";
        EXPECT_EQ(after.buffers, before.buffers) << "its vertex buffers are handed back";
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// How an object is kept after it leaves the display list, and how that ends.
enum Hold { REACHABLE, PINNED, STRONG };

TEST_F(Reclaim, AnObjectStillReachablePinnedOrHeldStronglyStaysUntilThatEnds) {
    const Hold holds[] = {REACHABLE, PINNED, STRONG};
    const char *const hold_names[] = {"reachable from script", "pinned", "held strongly"};
    for (Hold hold : holds) {
        for (const KindCase &c : kKinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + hold_names[hold]);
            Level before = level(c);
            make(c);
            frame();
            DisplayNode *node = made(c);
            ASSERT_NE(node, nullptr);
            if (hold == PINNED) node->pin_count++;
            if (hold == STRONG) {
                // As a node made for the timeline holds its object until it is constructed.
                As3Value object = *node->script_handle;
                as3vm_handle_release(p->vm, node->script_handle);
                node->script_handle = as3vm_handle_alloc(p->vm, object, 0);
                node->flags_b |= LUMO_NODE_B_STRONG;
            }
            drop(hold == REACHABLE);
            for (int i = 0; i < 2; i++) {
                collect();
                frame();
            }
            Level kept = level(c);
            // A pin keeps the node, not the script objects that have no other hold: the ones a button
            // shows as states, the BitmapData and the dispatcher's listeners go.
            bool pinned_only = hold == PINNED;
            EXPECT_EQ(kept.nodes, before.nodes + (uint32_t)(pinned_only ? c.pin_keeps : c.nodes)) << "the object stays";
            if (!pinned_only || c.node_data) EXPECT_GT(kept.data, before.data) << "and so does its data";
            if (hold == REACHABLE) {
                ASSERT_EQ(call("show"), 0);
                frame();
                EXPECT_EQ(level(c).nodes, kept.nodes) << "it can be shown again";
                ASSERT_EQ(call("forget"), 0);
                for (DisplayNode *top = p->root_node.first_child; top != nullptr;) {
                    DisplayNode *next = top->next_sibling;
                    lumo_remove_dispobj(p, top, 0, 0, 0);
                    top = next;
                }
            }
            if (hold == PINNED) node->pin_count--;
            if (hold == STRONG) lumo_dispobj_release_strong_hold(p, node);
            collect_dropped();
            frame();
            Level after = level(c);
            EXPECT_EQ(after.nodes, before.nodes) << "once nothing holds it, it goes";
            EXPECT_EQ(after.owned, before.owned);
            EXPECT_EQ(after.buffers, before.buffers);
        }
    }
}

TEST_F(Reclaim, AnObjectOffTheDisplayListHandsItsVertexBuffersBackAtTheEndOfTheTick) {
    const KindCase &c = kKinds[0];
    size_t before = sw->live_vertex_buffers();
    make(c);
    frame();
    size_t shown = sw->live_vertex_buffers();
    ASSERT_GT(shown, before);
    drop(true);  // kept by the script: no collection can take it
    frame();
    EXPECT_EQ(sw->live_vertex_buffers(), before) << "nothing draws it while it is off the display list";
    ASSERT_EQ(call("show"), 0);
    frame();
    EXPECT_EQ(sw->live_vertex_buffers(), shown) << "shown again, it is drawn with new ones";
}

TEST_F(Reclaim, NativeMemoryBringsCollectionsOnWithoutTheHost) {
    // Each call makes and drops sprites with large drawings and little script memory; no collection is
    // asked for. The nodes waiting for their objects' collection stay within what one cycle leaves.
    uint32_t before = p->live_nodes;
    uint32_t cycles = p->vm->gc.marking_cycles;
    uint32_t most = 0;
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(call("churn", {number(4)}), 0);
        frame();
        most = std::max(most, p->live_nodes - before);
    }
    EXPECT_GT(p->vm->gc.marking_cycles, cycles);
    EXPECT_LT(most, 400u) << "1,200 sprites were dropped";
}

TEST_F(Reclaim, TheTickAndTheMinorCollectionsLookOnlyAtWhatChanged) {
    // 200 objects wait detached, kept by the script; each frame one more object is made and dropped.
    const KindCase &off_list = kKinds[8];
    for (int i = 0; i < 200; i++) {
        make(off_list);
        drop(true);
    }
    frame();
    collect();
    frame();
    for (int i = 0; i < 20; i++) {
        make(kKinds[0]);
        drop(false);
        LumoPlayerGarbageCollect(p, 0);  // a minor collection: it visits the trees of the changed nodes
        EXPECT_LE(p->tenure_nodes_visited, 2u) << "the dropped sprite and what changed beside it";
        frame();
        EXPECT_LE(p->reclaim_looked, 2u) << "the dropped sprite, not the 200 that wait";
    }
    // Those found dead are looked at once more, by the reclaim of the collection that finds them. The
    // first collection ends the cycle that the frames started, which keeps what it marked.
    collect();
    ASSERT_EQ(call("forget"), 0);
    collect();
    uint32_t looked = p->reclaim_looked;
    if (p->vm->gc.stress) {
        collect();
        looked += p->reclaim_looked;
    }
    EXPECT_GE(looked, 200u);
    frame();
    EXPECT_LE(p->reclaim_looked, 2u);
    EXPECT_EQ(p->detached_list, nullptr);
}

}  // namespace
