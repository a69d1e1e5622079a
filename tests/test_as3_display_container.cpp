// InteractiveObject, DisplayObjectContainer and SimpleButton through the native-call interface: the tab
// switches and their change events, index errors, reordering (the timeline's depth table let go),
// adding and removing, names, the objects under a point (skipped subtrees, script drawing, deep trees),
// the button's state lists, and LumoFunctions' hit-test properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "as3_event_test.h"
#include "as3vm_interp.h"
#include "hittest_support.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"
#include "swf_bitmap.h"
#include "swf_draw.h"

#define NATIVES(X)                                                                                            \
    X(as3_DisplayObjectContainer_getChildAt) X(as3_DisplayObjectContainer_get_numChildren)                   \
    X(as3_DisplayObjectContainer_setChildIndex) X(as3_DisplayObjectContainer_getChildIndex)                  \
    X(as3_DisplayObjectContainer_swapChildrenAt) X(as3_DisplayObjectContainer_swapChildren)                  \
    X(as3_DisplayObjectContainer_addChild) X(as3_DisplayObjectContainer_addChildAt)                          \
    X(as3_DisplayObjectContainer_removeChild) X(as3_DisplayObjectContainer_removeChildAt)                    \
    X(as3_DisplayObjectContainer_getChildByName) X(as3_DisplayObjectContainer_contains)                      \
    X(as3_DisplayObjectContainer_getObjectsUnderPoint) X(as3_InteractiveObject_set_tabIndex)                 \
    X(as3_InteractiveObject_set_tabEnabled) X(as3_DisplayObjectContainer_set_tabChildren)                    \
    X(as3_DisplayObject_get_name) X(as3_SimpleButton_get_upState) X(as3_SimpleButton_set_upState)            \
    X(as3_SimpleButton_get_overState) X(as3_SimpleButton_get_downState) X(as3_SimpleButton_get_hitTestState) \
    X(as3_LumoFunctions_setHittestProperties) X(as3_LumoFunctions_getHittestProperties)                      \
    X(as3_LumoFunctions_lumoGetObjectsUnderPoint) X(as3_LumoFunctions_setObjectAntialiasingEnable)           \
    X(as3_SimpleButton_get_enabled) X(as3_SimpleButton_set_enabled) X(as3_SimpleButton_set_downState)
#define DECLARE(n) AS3_NATIVE(n);
NATIVES(DECLARE)

namespace {

using Log = std::vector<std::string>;

class ContainerTest : public As3EventTest {
protected:
    // A container with n sprite children; index of the container.
    size_t container(int n) {
        size_t c = sprite_under_root();
        for (int i = 0; i < n; i++) kids.push_back(sprite_under(c));
        return c;
    }
    // The children of a container by their held index, in list order.
    std::string order(size_t c) {
        std::string s;
        for (DisplayNode *n = node(c)->first_child; n; n = n->next_sibling) {
            As3Value o = n->script_handle ? *n->script_handle : AS3_NONE;
            s += (s.empty() ? "" : " ") + name_of(o);
        }
        return s;
    }
    size_t square(float x, float y, float side) {
        shapes.emplace_back();
        shapes.back().rectangle(0, 0, side, side, 1, 0);
        size_t s = make("Shape");
        node(s)->definition = &shapes.back().def()->head;
        node(s)->matrix[4] = x;
        node(s)->matrix[5] = y;
        return s;
    }
    std::string under(As3NativeFunction native, std::vector<Arg> args, Arg self = Arg(AS3_UNDEFINED)) {
        size_t r = keep(native, self, args);
        if (at(r) == AS3_NONE) return "!";
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(at(r)))->storage);
        std::string s;
        for (int32_t i = 0; i < storage->count; i++) s += (i ? " " : "") + name_of(as3_array_values(storage)[i]);
        return s;
    }
    std::vector<size_t> kids;
    std::deque<hittest::HandShape> shapes;
};

TEST_F(ContainerTest, IndexesOutOfRangeAreTypeErrors) {
    size_t c = container(2);
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_get_numChildren, held(c))), "2");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildAt, held(c), {Arg(2)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildAt, held(c), {Arg(-1)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_removeChildAt, held(c), {Arg(2)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_swapChildrenAt, held(c), {Arg(0), Arg(2)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_swapChildrenAt, held(c), {Arg(5), Arg(5)})), "undefined")
        << "equal indexes do nothing, even out of range";
    size_t stranger = make("Sprite");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildIndex, held(c), {held(stranger)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_removeChild, held(c), {held(stranger)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildIndex, held(c), {held(kids[1])})), "1");
}

TEST_F(ContainerTest, SetChildIndexMovesAChildAndTakesItOutOfTheDepthTable) {
    size_t c = container(3);
    std::string k0 = "o" + std::to_string(kids[0]), k1 = "o" + std::to_string(kids[1]),
                k2 = "o" + std::to_string(kids[2]);
    // kids[0] stands in the timeline's depth table at depth 2.
    DisplayNode *parent = node(c);
    ASSERT_TRUE(lumo_dispobj_reserve_depth(player, parent, 2));
    parent->depth_table[2] = node(kids[0]);
    node(kids[0])->depth = 2;
    call(as3_DisplayObjectContainer_setChildIndex, held(c), {held(kids[0]), Arg(2)});
    EXPECT_EQ(order(c), k1 + " " + k2 + " " + k0) << "n - 1 moves it to the front";
    EXPECT_EQ(parent->depth_table[2], nullptr);
    EXPECT_EQ(node(kids[0])->depth, -1);
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_setChildIndex, held(c), {held(kids[0]), Arg(3)})), "!TypeError");
    call(as3_DisplayObjectContainer_setChildIndex, held(c), {held(kids[0]), Arg(0)});
    EXPECT_EQ(order(c), k0 + " " + k1 + " " + k2);
    call(as3_DisplayObjectContainer_setChildIndex, held(c), {held(kids[0]), Arg(1)});
    EXPECT_EQ(order(c), k1 + " " + k0 + " " + k2);
    // Swaps of neighbours in both orders and of distant children keep the list whole.
    call(as3_DisplayObjectContainer_swapChildren, held(c), {held(kids[0]), held(kids[1])});
    EXPECT_EQ(order(c), k0 + " " + k1 + " " + k2);
    call(as3_DisplayObjectContainer_swapChildren, held(c), {held(kids[1]), held(kids[0])});
    EXPECT_EQ(order(c), k1 + " " + k0 + " " + k2);
    call(as3_DisplayObjectContainer_swapChildrenAt, held(c), {Arg(2), Arg(0)});
    EXPECT_EQ(order(c), k2 + " " + k0 + " " + k1);
    EXPECT_EQ(parent->first_child, node(kids[2]));
    EXPECT_EQ(parent->last_child, node(kids[1]));
    EXPECT_EQ(node(kids[1])->prev_sibling, node(kids[0]));
}

// ---- counts and positions ----

// The children of a node by a walk of its list.
std::vector<DisplayNode *> walk(const DisplayNode *parent) {
    std::vector<DisplayNode *> out;
    for (DisplayNode *n = parent->first_child; n; n = n->next_sibling) out.push_back(n);
    return out;
}

// What the parent's count and cursor say against a walk of its list: "" when both hold.
std::string kept_state(const DisplayNode *parent) {
    std::vector<DisplayNode *> children = walk(parent);
    std::string out;
    if (parent->child_count != children.size())
        out += "count " + std::to_string(parent->child_count) + " of " + std::to_string(children.size()) + "; ";
    if (parent->child_cursor != nullptr) {
        auto found = std::find(children.begin(), children.end(), parent->child_cursor);
        if (found == children.end()) out += "the cursor is no child; ";
        else if (found - children.begin() != parent->child_cursor_index)
            out += "the cursor says " + std::to_string(parent->child_cursor_index) + " at " +
                   std::to_string(found - children.begin()) + "; ";
    }
    return out;
}

class ChildPositions : public ContainerTest {
protected:
    // The script object of the container's child at the position, taken when the call is made.
    Arg child(size_t c, int position) {
        return Arg(std::function<As3Value(As3Vm *)>([this, c, position](As3Vm *) {
            std::vector<DisplayNode *> children = walk(node(c));
            return position < (int)children.size() ? *children[(size_t)position]->script_handle : AS3_UNDEFINED;
        }));
    }
    DisplayNode *child_node(size_t c, int position) { return walk(node(c))[(size_t)position]; }
    int count(size_t c) { return (int)walk(node(c)).size(); }
    // The node getChildAt answers (the answer is not kept).
    DisplayNode *child_at(size_t c, int position) {
        size_t r = keep(as3_DisplayObjectContainer_getChildAt, held(c), {Arg(position)});
        DisplayNode *n = node(r);
        vm->root_top = held_base + r;
        return n;
    }
    // numChildren, getChildAt and getChildIndex against the walk: "" when every answer agrees.
    std::string reads_agree(size_t c) {
        std::vector<DisplayNode *> children = walk(node(c));
        std::string out;
        int n = (int)children.size();
        if (call(as3_DisplayObjectContainer_get_numChildren, held(c)).number != n) out += "numChildren; ";
        for (int i = 0; i < n; i++)
            if (child_at(c, i) != children[(size_t)i]) out += "getChildAt(" + std::to_string(i) + "); ";
        for (int i = n - 1; i >= 0; i--) {
            Outcome o = call(as3_DisplayObjectContainer_getChildIndex, held(c),
                             {Arg(*children[(size_t)i]->script_handle)});
            if (!o.error.empty() || o.number != i) out += "getChildIndex of " + std::to_string(i) + "; ";
        }
        // Reads that jump about, from either end and from the cursor.
        for (int i : {n / 2, 0, n - 1, n / 3, n - 2, 1})
            if (i >= 0 && i < n && child_at(c, i) != children[(size_t)i]) out += "getChildAt(" + std::to_string(i) + ") by a jump; ";
        if (n > 0 && child_at(c, n) != nullptr) out += "getChildAt past the end; ";
        return out + kept_state(node(c));
    }
    // Leaves the container's cursor at one place: 0 none, 1 the first child, 2 the second, 3 the middle,
    // 4 the second last, 5 the last.
    void put_cursor(size_t c, int where) {
        int n = count(c);
        if (where == 0 || n == 0) {
            node(c)->child_cursor = nullptr;
            return;
        }
        const int positions[] = {0, 0, 1, n / 2, n - 2, n - 1};
        child_at(c, std::max(0, std::min(n - 1, positions[where])));
    }
    Outcome run(As3NativeFunction native, size_t c, std::vector<Arg> args) { return call(native, held(c), std::move(args)); }
};

TEST_F(ChildPositions, CountsAndPositionsStayTrueThroughEveryChangeOfAChildList) {
    for (int where = 0; where < 6; where++) {
        size_t a = container(6), b = container(3);
        struct Change {
            const char *what;
            std::function<void()> run;
        };
        auto fresh = [&]() { return held(make("Sprite")); };
        // A new sprite placed by the timeline at a depth of the container.
        auto placed = [&](size_t c, int32_t depth) {
            size_t s = make("Sprite");
            lumo_place_at_depth(player, node(s), node(c), depth, 0);
        };
        const std::vector<Change> changes = {
            {"addChild appends", [&] { run(as3_DisplayObjectContainer_addChild, a, {fresh()}); }},
            {"addChildAt 0", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {fresh(), Arg(0)}); }},
            {"addChildAt in the middle", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {fresh(), Arg(3)}); }},
            {"addChildAt the count", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {fresh(), Arg(count(a))}); }},
            {"removeChildAt 0", [&] { run(as3_DisplayObjectContainer_removeChildAt, a, {Arg(0)}); }},
            {"removeChildAt the last", [&] { run(as3_DisplayObjectContainer_removeChildAt, a, {Arg(count(a) - 1)}); }},
            {"removeChildAt in the middle", [&] { run(as3_DisplayObjectContainer_removeChildAt, a, {Arg(3)}); }},
            {"removeChild in the middle", [&] { run(as3_DisplayObjectContainer_removeChild, a, {child(a, 2)}); }},
            {"setChildIndex to the back", [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 3), Arg(0)}); }},
            {"setChildIndex to the front",
             [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 0), Arg(count(a) - 1)}); }},
            {"setChildIndex two forward", [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 1), Arg(3)}); }},
            {"setChildIndex two back", [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 4), Arg(2)}); }},
            {"setChildIndex one forward", [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 2), Arg(3)}); }},
            {"setChildIndex past the end", [&] { run(as3_DisplayObjectContainer_setChildIndex, a, {child(a, 2), Arg(count(a))}); }},
            {"swapChildrenAt apart", [&] { run(as3_DisplayObjectContainer_swapChildrenAt, a, {Arg(1), Arg(4)}); }},
            {"swapChildrenAt neighbours", [&] { run(as3_DisplayObjectContainer_swapChildrenAt, a, {Arg(3), Arg(2)}); }},
            {"swapChildren of the ends",
             [&] { run(as3_DisplayObjectContainer_swapChildren, a, {child(a, count(a) - 1), child(a, 0)}); }},
            {"addChild of its own child", [&] { run(as3_DisplayObjectContainer_addChild, a, {child(a, 1)}); }},
            {"addChildAt 0 of its own last child",
             [&] { run(as3_DisplayObjectContainer_addChildAt, a, {child(a, count(a) - 1), Arg(0)}); }},
            {"addChildAt the count of its own child",
             [&] { run(as3_DisplayObjectContainer_addChildAt, a, {child(a, 2), Arg(count(a))}); }},
            {"a child moves to another container", [&] { run(as3_DisplayObjectContainer_addChild, b, {child(a, 2)}); }},
            {"a child comes back at an index", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {child(b, 0), Arg(1)}); }},
            {"the timeline places above every depth", [&] { placed(a, 5); }},
            {"addChild appends after a timeline depth", [&] { run(as3_DisplayObjectContainer_addChild, a, {fresh()}); }},
            {"the timeline places below a depth", [&] { placed(a, 1); }},
            {"the timeline replaces the object at a depth", [&] { placed(a, 5); }},
            {"the timeline removes", [&] { lumo_remove_dispobj(player, node(a)->depth_table[1], 0, 0, 1); }},
            {"a child in the middle is destroyed", [&] { lumo_destroy_dispobj(player, child_node(a, 3)); }},
            {"the first child of the other is destroyed", [&] { lumo_destroy_dispobj(player, child_node(b, 0)); }},
            {"everything goes from the front",
             [&] {
                 while (count(a) > 0) run(as3_DisplayObjectContainer_removeChildAt, a, {Arg(0)});
             }},
            {"a child into the empty list", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {fresh(), Arg(0)}); }},
            {"a second child before it", [&] { run(as3_DisplayObjectContainer_addChildAt, a, {fresh(), Arg(0)}); }},
        };
        for (const Change &change : changes) {
            SCOPED_TRACE(std::string(change.what) + ", cursor at place " + std::to_string(where));
            put_cursor(a, where);
            put_cursor(b, where);
            change.run();
            EXPECT_EQ(kept_state(node(a)), "") << "before a read";
            EXPECT_EQ(kept_state(node(b)), "") << "before a read";
            EXPECT_EQ(reads_agree(a), "");
            EXPECT_EQ(reads_agree(b), "");
        }
        EXPECT_EQ(count(a), 2);
        EXPECT_EQ(count(b), 2);
    }
}

TEST_F(ContainerTest, AddingAndRemoving) {
    size_t c = container(1);
    size_t s = make("Sprite");
    Outcome o = call(as3_DisplayObjectContainer_addChild, held(c), {held(s)});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(node(s)->parent, node(c));
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChild, held(s), {held(c)})), "!ArgumentError") << "an ancestor";
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChildAt, held(c), {held(s), Arg(-1)})), "!ArgumentError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChildAt, held(c), {held(s), Arg(9)})), "!ArgumentError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChild, held(c), {Arg(3)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChild, held(c), {held(make("EventDispatcher"))})), "!TypeError");
    // An object the timeline removed is answered and left where it is.
    size_t gone = make("Sprite");
    node(gone)->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    EXPECT_EQ(call(as3_DisplayObjectContainer_addChild, held(c), {held(gone)}).error, "");
    EXPECT_EQ(node(gone)->parent, nullptr);
    // removeChild and removeChildAt answer the removed child.
    size_t removed = keep(as3_DisplayObjectContainer_removeChild, held(c), {held(s)});
    EXPECT_EQ(at(removed), at(s));
    EXPECT_EQ(node(s)->parent, nullptr);
    size_t r = keep(as3_DisplayObjectContainer_removeChildAt, held(c), {Arg(0)});
    EXPECT_EQ(at(r), at(kids[0]));
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_contains, held(c), {held(kids[0])})), "false");
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_contains, held(c), {held(c)})), "true");
}

TEST_F(ContainerTest, GetChildByNameFindsAGeneratedNameOnlyOnceItWasRead) {
    size_t c = container(2);
    size_t name = keep(as3_DisplayObject_get_name, held(kids[1]));
    std::string text = as3_test_show(at(name));
    std::string next = "instance" + std::to_string(std::stoi(text.substr(8)) + 1);
    EXPECT_EQ(at(keep(as3_DisplayObjectContainer_getChildByName, held(c), {held(name)})), at(kids[1]));
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildByName, held(c), {Arg(next.c_str())})), "null")
        << "kids[0] has no name yet";
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_getChildByName, held(c), {Arg("instance")})), "null");
}

TEST_F(ContainerTest, TabSwitchesSendAChangeEventOnlyWhenTheValueChanges) {
    size_t c = container(1);
    add(c, "tabIndexChange", 0);
    add(c, "tabEnabledChange", 1);
    add(c, "tabChildrenChange", 2);
    size_t k = kids[0];
    call(as3_InteractiveObject_set_tabIndex, held(k), {Arg(-1)});  // the value it has
    call(as3_InteractiveObject_set_tabEnabled, held(k), {Arg(AS3_FALSE)});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(node(k)->flags_a & LUMO_NODE_A_TAB_ENABLED_SET) << "set by script even when unchanged";
    call(as3_InteractiveObject_set_tabIndex, held(k), {Arg(4)});
    call(as3_InteractiveObject_set_tabEnabled, held(k), {Arg(AS3_TRUE)});
    call(as3_DisplayObjectContainer_set_tabChildren, held(c), {Arg(AS3_FALSE)});
    std::string ck = "o" + std::to_string(c);
    EXPECT_EQ(log, (Log{"A:" + ck + ":3", "B:" + ck + ":3", "C:" + ck + ":2"})) << "the first two bubble up to c";
}

TEST_F(ContainerTest, ObjectsUnderAPointParentsFirstBackToFront) {
    size_t c = container(0);
    size_t a = square(0, 0, 10), b = square(5, 5, 10);
    add_child(node(c), node(a));
    size_t inner = sprite_under(c);
    add_child(node(inner), node(b));
    size_t p = hold(lumo_as3_new_point(vm, 7, 7));
    EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)),
              "o" + std::to_string(a) + " o" + std::to_string(b)) << "the container itself is never reported";
    // Hit-test property 2 skips the whole subtree of getObjectsUnderPoint, property 4 of the LumoFunctions
    // variant; the stored value keeps the low three bits.
    call(as3_LumoFunctions_setHittestProperties, Arg(AS3_UNDEFINED), {held(inner), Arg(13)});
    EXPECT_EQ(shown(call(as3_LumoFunctions_getHittestProperties, Arg(AS3_UNDEFINED), {held(inner)})), "5");
    std::string both = "o" + std::to_string(a) + " o" + std::to_string(b), first = "o" + std::to_string(a);
    EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)), both);
    EXPECT_EQ(under(as3_LumoFunctions_lumoGetObjectsUnderPoint, {held(c), held(p)}), first);
    call(as3_LumoFunctions_setHittestProperties, Arg(AS3_UNDEFINED), {held(inner), Arg(2)});
    EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)), first);
    EXPECT_EQ(under(as3_LumoFunctions_lumoGetObjectsUnderPoint, {held(c), held(p)}), both);
    // A sprite is reported through its own drawing.
    shapes.emplace_back();
    shapes.back().rectangle(0, 0, 20, 20, 1, 0);
    node(inner)->runtime_shape = shapes.back().def();
    call(as3_LumoFunctions_setHittestProperties, Arg(AS3_UNDEFINED), {held(inner), Arg(0)});
    EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)),
              "o" + std::to_string(a) + " o" + std::to_string(inner) + " o" + std::to_string(b));
    node(inner)->runtime_shape = nullptr;
}

// A bitmap is hit over the image it shows, wherever that comes from: the BitmapData a script gave it, a
// substituted texture, or its own definition; edges included.
TEST_F(ContainerTest, ObjectsUnderAPointFindBitmapsByTheImageTheyShow) {
    size_t c = container(0);
    size_t data = make("BitmapData", {20, 10});
    size_t scripted = make("Bitmap", {held(data)});
    size_t substituted = make("Bitmap");
    TextureSubstitutionRecord record;
    memset(&record, 0, sizeof record);
    record.width = 8;
    record.height = 6;
    node(substituted)->texture_substitution = &record;
    size_t defined = make("Bitmap");
    BitmapDef definition;
    memset(&definition, 0, sizeof definition);
    definition.head.kind = LUMO_KIND_BITMAP;
    definition.head.id = 3;
    definition.width = 5;
    definition.height = 4;
    node(defined)->definition = &definition.head;
    size_t bitmaps[] = {scripted, substituted, defined};
    for (size_t i = 0; i < 3; i++) {
        node(bitmaps[i])->matrix[4] = 100.0f * (float)i;
        add_child(node(c), node(bitmaps[i]));
    }
    struct Case {
        float x, y;
        std::string expected;
    } cases[] = {
        {10, 5, "o" + std::to_string(scripted)},     {20, 10, "o" + std::to_string(scripted)},
        {21, 5, ""},                                 {104, 3, "o" + std::to_string(substituted)},
        {108, 6, "o" + std::to_string(substituted)}, {104, 7, ""},
        {205, 4, "o" + std::to_string(defined)},     {206, 2, ""},
        {-1, 5, ""},
    };
    for (const Case &k : cases) {
        size_t p = hold(lumo_as3_new_point(vm, k.x, k.y));
        EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)), k.expected) << k.x << ", " << k.y;
        EXPECT_EQ(under(as3_LumoFunctions_lumoGetObjectsUnderPoint, {held(c), held(p)}), k.expected) << k.x << ", " << k.y;
    }
    node(substituted)->texture_substitution = nullptr;
    node(defined)->definition = nullptr;
}

TEST_F(ContainerTest, ObjectsUnderAPointWalkTreesAsDeepAsAllowed) {
    size_t c = container(0);
    size_t leaf = square(0, 0, 10);
    // Built from the leaf up to the deepest tree the display list takes, then hung under the container;
    // the tree holds the objects.
    DisplayNode *top = node(leaf);
    vm->root_top = held_base + leaf + 1;
    while (lumo_dispobj_level(node(c)) + lumo_dispobj_height(top) < (uint32_t)LUMO_MAX_TREE_DEPTH) {
        size_t s = make("Sprite");
        add_child(node(s), top);
        top = node(s);
        vm->root_top--;
    }
    add_child(node(c), top);
    size_t p = hold(lumo_as3_new_point(vm, 1, 1));
    EXPECT_EQ(under(as3_DisplayObjectContainer_getObjectsUnderPoint, {held(p)}, held(c)), "o" + std::to_string(leaf));
}

// Script-made state objects keep their own parents: the depth check of an added button reaches them through
// the button's slots and counts a state shown twice once.
TEST_F(ContainerTest, ButtonsWithScriptStatesJoinTrees) {
    size_t c = container(0);
    size_t inner = make("Sprite");
    size_t shape = make("Shape");
    add_child(node(inner), node(shape));
    size_t b = make("SimpleButton", {held(inner), held(inner), held(shape)});
    EXPECT_EQ(lumo_dispobj_height(node(b)), 3u) << "button, the sprite state, its shape";
    EXPECT_TRUE(lumo_add_child_at(player, node(c), -1, node(b)));
    EXPECT_EQ(node(b)->parent, node(c));
    EXPECT_EQ(node(inner)->parent, nullptr);
}

// A button's states count as its children for the depth limit, though they keep their own parents: a
// state shown elsewhere too, the same object in two states, and a state that holds its own button.
TEST_F(ContainerTest, ButtonStatesCountTowardsTheDepthOfATree) {
    size_t c = container(0), elsewhere = container(0);
    size_t holder = make("Sprite"), inner = make("Shape"), shared = make("Shape");
    add_child(node(holder), node(inner));
    add_child(node(elsewhere), node(shared));
    // up: the sprite with its child; over: the same sprite; down: a shape that is a child elsewhere
    size_t b = make("SimpleButton", {held(holder), held(holder), held(shared)});
    EXPECT_EQ(lumo_dispobj_height(node(b)), 3u);
    add_child(node(c), node(b));
    EXPECT_EQ(lumo_dispobj_height(node(c)), 4u);
    EXPECT_EQ(node(shared)->parent, node(elsewhere));
    // A state that holds its button would make a loop: refused, as is a child that holds its parent through
    // a state.
    EXPECT_EQ(shown(call(as3_SimpleButton_set_upState, held(b), {held(c)})), "!ArgumentError");
    EXPECT_EQ(at(keep(as3_SimpleButton_get_upState, held(b))), at(holder));
    size_t outer = make("Sprite");
    add_child(node(outer), node(c));
    EXPECT_EQ(shown(call(as3_SimpleButton_set_downState, held(b), {held(outer)})), "!ArgumentError");
    call(as3_SimpleButton_set_downState, held(b), {Arg(AS3_NULL)});
    size_t b2 = make("SimpleButton", {held(c)});  // not inside c: fine
    EXPECT_FALSE(lumo_add_child_at(player, node(inner), -1, node(b2))) << "b2 shows c, which holds inner";
    EXPECT_EQ(node(b2)->parent, nullptr);
}

TEST_F(ContainerTest, SimpleButtonStatesAndEnabled) {
    size_t shape_a = make("Shape");
    size_t b = make("SimpleButton", {Arg(AS3_NULL), held(shape_a)});
    EXPECT_EQ(at(keep(as3_SimpleButton_get_overState, held(b))), at(shape_a));
    EXPECT_EQ(shown(call(as3_SimpleButton_get_upState, held(b))), "object") << "the empty up state of a new button";
    call(as3_SimpleButton_set_upState, held(b), {Arg(AS3_NULL)});
    EXPECT_EQ(shown(call(as3_SimpleButton_get_upState, held(b))), "null");
    EXPECT_EQ(shown(call(as3_SimpleButton_set_upState, held(b), {Arg(5)})), "!TypeError");
    EXPECT_EQ(node(shape_a)->parent, nullptr) << "a state object is not re-parented";
    call(as3_SimpleButton_set_enabled, held(b), {Arg(AS3_FALSE)});
    EXPECT_EQ(shown(call(as3_SimpleButton_get_enabled, held(b))), "false");
    // A wrong state argument refuses the construction before anything changes.
    As3Class *button = cls("SimpleButton");
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    as3vm_root_push(vm, as3_from_small_int(3));
    As3Value made = AS3_NONE;
    as3vm_construct(vm, &made, button->class_object, argv, 1);
    EXPECT_EQ(as3_test_error_name(vm->pending_exception), "TypeError");
    vm->pending_exception = 0;
    vm->root_top = argv;
    call(as3_LumoFunctions_setObjectAntialiasingEnable, Arg(AS3_UNDEFINED), {held(shape_a), Arg(AS3_FALSE)});
    EXPECT_TRUE(node(shape_a)->flags_f & LUMO_NODE_F_ANTIALIAS_OFF);
    call(as3_LumoFunctions_setObjectAntialiasingEnable, Arg(AS3_UNDEFINED), {held(shape_a), Arg(AS3_TRUE)});
    EXPECT_FALSE(node(shape_a)->flags_f & LUMO_NODE_F_ANTIALIAS_OFF);
}

TEST_F(ContainerTest, ButtonStatesNeverCloseALoopOrNestTooDeep) {
    // A button whose states script set (they keep their own parents) goes into a container like any child.
    size_t c = container(0);
    size_t face = make("Sprite");
    sprite_under(face);
    size_t b = make("SimpleButton", {held(face), held(face)});
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChild, held(c), {held(b)})), "object");
    EXPECT_EQ(lumo_dispobj_height(node(c)), 4u) << "the container, the button, its state and the state's child";

    // Each way of making the button reach itself is refused as addChild refuses an ancestor, and the states
    // stay as they were.
    size_t loose = make("Sprite");
    call(as3_SimpleButton_set_upState, held(b), {held(loose)});
    struct Case {
        const char *what;
        size_t state;
    } cases[] = {{"the button itself", b}, {"its parent", c}, {"the stage above it", stage()}};
    for (const Case &k : cases) {
        EXPECT_EQ(shown(call(as3_SimpleButton_set_upState, held(b), {held(k.state)})), "!ArgumentError") << k.what;
        EXPECT_EQ(at(keep(as3_SimpleButton_get_upState, held(b))), at(loose)) << k.what;
    }
    // ... and so is a child added under a state when it would hang the button under itself.
    EXPECT_EQ(shown(call(as3_DisplayObjectContainer_addChild, held(loose), {held(c)})), "!ArgumentError");
    EXPECT_EQ(node(c)->parent, &player->root_node);

    // A chain of buttons through their states stops at the depth limit. Each new button takes the held
    // slot of the one it shows, which its state keeps.
    size_t top = b;
    for (uint32_t i = 0; i < (uint32_t)LUMO_MAX_TREE_DEPTH; i++) {
        size_t next = make("SimpleButton");
        bool taken = shown(call(as3_SimpleButton_set_upState, held(next), {held(top)})) == "undefined";
        EXPECT_EQ(node(next)->depth_table[LUMO_BUTTON_SLOT_UP] == node(top), taken);
        if (taken && top != b) held_base[top] = at(next);
        if (taken && top == b) top = next;
        else vm->root_top--;
        if (!taken) break;
    }
    EXPECT_EQ(lumo_dispobj_height(node(top)), (uint32_t)LUMO_MAX_TREE_DEPTH);

    // Buttons that show the one below both straight and through a helper button: the ways down double at
    // each level, and the walk gives up (refusing the construction) long before the depth limit instead of
    // running on.
    // A refused construction answers its error's name.
    std::string refusal;
    auto button_of = [&](std::vector<size_t> states) -> size_t {
        As3Value *argv = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        for (size_t state : states) as3vm_root_push(vm, at(state));
        As3Value made = AS3_NONE;
        as3vm_construct(vm, &made, cls("SimpleButton")->class_object, argv, (uint32_t)states.size());
        refusal = vm->pending_exception ? as3_test_error_name(vm->pending_exception) : "";
        vm->pending_exception = 0;
        vm->root_top = argv;
        return refusal.empty() ? hold(made) : SIZE_MAX;
    };
    size_t below = make("Sprite");
    int levels = 0;
    for (; levels < 60; levels++) {
        As3Value *mark = vm->root_top;
        size_t helper = button_of({below});
        size_t next = helper == SIZE_MAX ? SIZE_MAX : button_of({below, helper});
        if (next != SIZE_MAX) held_base[below] = at(next);
        vm->root_top = mark;
        if (next == SIZE_MAX) break;
    }
    EXPECT_EQ(refusal, "ArgumentError");
    EXPECT_LT(levels, 60);
    EXPECT_GT(levels, 5);
}

}  // namespace
