// Display objects: node defaults by kind, placing at depths (order, replacement and what the new object
// inherits, depth tables that grow), place commands, script adds and their refusals, removal to the
// detached list, destruction and the references it clears, reclaiming, button state objects, text field
// state, unknown classes, the readable dump, and movies played tick by tick (objects created, moved,
// replaced, removed across frames, nested sprites, clip layers), with every node on exactly one list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_dump.h"
#include "lumo_alloc.h"
#include "lumo_frame.h"
#include "swf_display.h"
#include "swf_bitmap.h"
#include "swf_font.h"
#include "swf_timeline.h"

using namespace swfw;

namespace {

// A place command as the decoder leaves it: nothing stated.
PlaceCommand blank_place(uint16_t depth, CharacterDef *definition = nullptr) {
    // Zeroed memory alone would not mean nothing stated, because zero is a real value for some
    // fields: a filter count of 0 is an empty list that clears the node's filters, and a blend
    // mode of 0 would count as given. The three unset markers below are therefore written after
    // the memset, which would otherwise wipe them.
    PlaceCommand c;
    memset(&c, 0, sizeof c);
    c.type = LUMO_COMMAND_PLACE;
    c.depth = depth;
    c.definition = definition;
    c.filter_count = LUMO_PLACE_FILTERS_UNSET;
    c.blend_mode = LUMO_BLEND_UNSET;
    c.end_frame = LUMO_END_FRAME_UNSET;
    // The flags stay zero, so this matrix does not count as stated. It is there so that a test
    // which only sets LUMO_PLACE_HAS_MATRIX states an identity matrix, or can change one element
    // such as matrix[4], instead of collapsing the object with an all-zero one.
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    memcpy(c.matrix, identity, sizeof identity);
    return c;
}

std::vector<const DisplayNode *> children(const DisplayNode *node) {
    // Follows first_child and next_sibling only, so the result is the drawing order from back to
    // front. It does not look at last_child or at the depth table; tests compare those separately
    // where they matter.
    std::vector<const DisplayNode *> out;
    for (const DisplayNode *c = node->first_child; c != nullptr; c = c->next_sibling) out.push_back(c);
    return out;
}

bool on_detached_list(Lumo *player, const DisplayNode *node) {
    // Detached nodes are chained through next_sibling, the same link that orders children under a
    // parent. A node can therefore be on one of the two kinds of list but not on both, which is
    // why moving a node has to unlink it first.
    for (const DisplayNode *d = player->detached_list; d != nullptr; d = d->next_sibling)
        if (d == node) return true;
    return false;
}

struct Display : DisplayFixture {
    // The invariant check has to come before the fixture's own teardown, while the player and its
    // lists can still be read. Tests that free the trees themselves set player_ to null, and the
    // check is then skipped.
    void TearDown() override {
        if (player_ != nullptr) {
            EXPECT_EQ(check_display_lists(player_), "");
        }
        DisplayFixture::TearDown();
    }
};

// ---- records and defaults ----

TEST_F(Display, NewNodesTakeTheirKindsDefaults) {
    // Nodes are made straight from definitions, without placing them, so what is compared is the
    // state that creation alone gives. One table row per kind keeps the expected differences side
    // by side, and each failure prints the row's name.
    Lumo *p = player();
    EditTextDef text{};
    text.head.kind = LUMO_KIND_EDIT_TEXT;
    text.head.library_slot = -1;
    text.head.id = 7;
    // The copy is taken before the read-only flag is set on the original, so the two definitions
    // differ only in that flag. The tab-enabled bit expected in the table then depends on nothing
    // else.
    EditTextDef input = text;
    input.flags = 0;                                          // editable
    text.flags = LUMO_EDIT_READ_ONLY;
    SimpleTextDef label{};
    label.head.kind = LUMO_KIND_SIMPLE_TEXT;
    label.head.id = 8;
    struct Expect {
        const char *what;
        CharacterDef *definition;
        uint8_t flags_d;  // mouseChildren, tabChildren, mouseEnabled, tabEnabled
        bool enabled;
        // A node that is not a button carries -1 here, while a new button starts at 1, the index
        // of its up state.
        int8_t button_state;
    };
    const uint8_t mc = LUMO_NODE_D_MOUSE_CHILDREN, tc = LUMO_NODE_D_TAB_CHILDREN, me = LUMO_NODE_D_MOUSE_ENABLED,
                  te = LUMO_NODE_D_TAB_ENABLED;
    SimpleButtonDef button{};
    button.head.kind = LUMO_KIND_SIMPLE_BUTTON;
    button.head.id = 9;
    const Expect table[] = {
        {"shape", &shape_def(0, 0, 1, 1)->head, 0, false, -1},
        {"static text", &label.head, 0, false, -1},
        {"sprite", &clip_def()->head, (uint8_t)(mc | tc | me), true, -1},
        {"read-only text field", &text.head, (uint8_t)(mc | tc | me), false, -1},
        {"input text field", &input.head, (uint8_t)(mc | tc | me | te), false, -1},
        {"button", &button.head, (uint8_t)(mc | tc | me | te), true, 1},
    };
    for (const Expect &e : table) {
        DisplayNode *node = lumo_create_dispobj_record(p, e.definition, nullptr);
        EXPECT_EQ(node->kind, e.definition->kind) << e.what;
        // The mask limits the comparison to the four input bits, so other bits that share flags_d
        // do not affect the result.
        EXPECT_EQ(node->flags_d & (mc | tc | me | te), e.flags_d) << e.what;
        EXPECT_EQ((node->flags_a & LUMO_NODE_A_ENABLED) != 0, e.enabled) << e.what;
        EXPECT_EQ(node->button_state, e.button_state) << e.what;
        EXPECT_EQ(node->current_frame, 1u) << e.what;
        EXPECT_EQ(node->scripts_due, 1u) << e.what;
        EXPECT_TRUE(node->flags_b & LUMO_NODE_B_STRONG) << e.what << ": made for the timeline";
        EXPECT_TRUE(node->flags_b & LUMO_NODE_B_FIRST_FRAME) << e.what;
        EXPECT_TRUE(node->flags_c & LUMO_NODE_C_PLAYING) << e.what;
        EXPECT_TRUE(node->flags_c & LUMO_NODE_C_VISIBLE) << e.what;
        // Depth -1 means that the node occupies no slot in a parent's depth table. It is the same
        // value that children added by script keep while they have a parent.
        EXPECT_EQ(node->depth, -1) << e.what;
        EXPECT_EQ(node->clip_depth, -1) << e.what;
        EXPECT_EQ(node->tab_index, -1) << e.what;
        EXPECT_EQ(node->last_frame_run, -1) << e.what;
        // Each new node goes to the front of the detached list, so the head must be the node just
        // made, although the earlier rows of the table are still on the list behind it.
        EXPECT_EQ(p->detached_list, node) << e.what << ": new nodes start detached";
    }
    // Bitmaps: mouse off, smoothing from the library-wide switch.
    BitmapDef bitmap{};
    bitmap.head.kind = LUMO_KIND_BITMAP;
    bitmap.head.id = 10;
    // The switch is read when a node is created and the answer is stored in the node. The first
    // bitmap must keep its smoothing flag after the switch is turned off again. As the switch is
    // library-wide, it is also left at 0 for whatever runs next.
    LumoForceBitmapSmoothing(1);
    DisplayNode *smooth = lumo_create_dispobj_record(p, &bitmap.head, nullptr);
    LumoForceBitmapSmoothing(0);
    DisplayNode *rough = lumo_create_dispobj_record(p, &bitmap.head, nullptr);
    EXPECT_FALSE(smooth->flags_d & LUMO_NODE_D_MOUSE_ENABLED);
    EXPECT_TRUE(smooth->flags_e & LUMO_NODE_E_SMOOTHING);
    EXPECT_FALSE(rough->flags_e & LUMO_NODE_E_SMOOTHING);
    // Six table rows, two bitmaps and the four sprites made for the button's states give 12. The
    // stage and root nodes are part of the player record and are not counted.
    EXPECT_EQ(p->live_nodes, (uint32_t)(LUMO_ARRAY_COUNT(table) + 2 + 4 /* the button's state sprites */));
    lumo_dispobj_free_tree(p);
    EXPECT_EQ(p->live_nodes, 0u);
    player_ = nullptr;  // its trees are gone
}

TEST_F(Display, DynamicNodesStartAtFrameZeroWithPlaceholders) {
    // Nodes made by script have no timeline definition behind them. Sprites, shapes and bitmaps
    // get a placeholder definition instead, so code that reads node->definition finds one of the
    // right kind.
    Lumo *p = player();
    DisplayNode *sprite = lumo_create_dynamic_sprite(p);
    DisplayNode *shape = lumo_create_dynamic_shape(p);
    DisplayNode *bitmap = lumo_create_dynamic_bitmap(p, nullptr);
    DisplayNode *field = lumo_create_dynamic_textfield(p);
    DisplayNode *button = lumo_create_dynamic_button(p);
    // Frame 0 means that no frame has been shown yet. Nodes made from a timeline definition start
    // at frame 1 instead.
    EXPECT_EQ(sprite->current_frame, 0u);
    EXPECT_EQ(shape->current_frame, 0u);
    ASSERT_NE(sprite->definition, nullptr);
    EXPECT_EQ(sprite->definition->kind, LUMO_KIND_MOVIE_CLIP);
    EXPECT_EQ(((const MovieClipDef *)sprite->definition)->frame_count, 1u);
    EXPECT_FALSE(sprite->flags_b & LUMO_NODE_B_STRONG) << "only nodes made for the timeline hold strongly";
    EXPECT_EQ(shape->definition->kind, LUMO_KIND_SHAPE);
    EXPECT_EQ(bitmap->definition->kind, LUMO_KIND_BITMAP);
    ASSERT_NE(field->text_field, nullptr);
    // Elements 4 and 5 of the bounds are the width and height, so a field made by script starts as
    // a 100 by 100 box.
    EXPECT_EQ(field->text_field->bounds[4], 100.0f);
    EXPECT_EQ(field->text_field->bounds[5], 100.0f);
    EXPECT_EQ(field->text_field->selectable, 1);
    // A button keeps its state objects in its depth table, indexed by state, rather than in the
    // child list. All the slots must be filled even without a definition, so that switching state
    // finds an object to show.
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
        ASSERT_NE(button->depth_table[slot], nullptr) << slot;
        EXPECT_EQ(button->depth_table[slot]->kind, LUMO_KIND_MOVIE_CLIP) << "an empty container per state";
    }
    // Memory is booked by purpose: a button's slot table and a sprite's placeholder definition
    // each have a category of their own, which the heap's accounting can tell apart.
    EXPECT_EQ(lumo_heap_category(button->depth_table), (uint32_t)LUMO_MEM_DISPOBJ_CHILDREN_BUTTON);
    EXPECT_EQ(lumo_heap_category(sprite->definition), (uint32_t)LUMO_MEM_DISPOBJ_DUMMYPLACE);
    // The count is taken with all five objects alive. The four simple ones bring it down by 4, and
    // the button brings it down by 5 more, itself and its four state objects, which makes 9 in
    // all.
    uint32_t live = p->live_nodes;
    for (DisplayNode *node : {sprite, shape, bitmap, field}) lumo_destroy_dispobj(p, node);
    EXPECT_EQ(p->live_nodes, live - 4);
    lumo_destroy_dispobj(p, button);
    EXPECT_EQ(p->live_nodes, live - 9) << "a button goes with its four state objects";
}

// The main timeline is a movie clip from the start: without the flag it would never run its frames.
TEST_F(Display, RootIsAMovieClipUnderTheStage) {
    // The root and stage nodes are embedded in the player, so they exist before anything is
    // placed. The tests below rely on these links whenever they add to root_node.
    Lumo *p = player();
    EXPECT_EQ(p->root_node.kind, LUMO_KIND_MOVIE_CLIP);
    EXPECT_TRUE(p->root_node.flags_e & LUMO_NODE_E_MOVIE_CLIP);
    EXPECT_EQ(p->root_node.parent, &p->stage_node);
    EXPECT_EQ(p->stage_node.first_child, &p->root_node);
    EXPECT_EQ(p->stage_node.last_child, &p->root_node);
    // The root's first command is the head of the main timeline, so playing starts from the first
    // frame's commands.
    EXPECT_EQ(p->root_node.first_command, p->root_timeline.head);
    EXPECT_TRUE(lumo_dispobj_on_stage(p, &p->root_node));
    // A second call must leave the links as they are. If it linked the root again, the stage's
    // child list would hold the root twice or point back to itself.
    lumo_init_display_nodes(p);  // once only
    EXPECT_EQ(p->stage_node.first_child, &p->root_node);
    EXPECT_EQ(dump_tree(p), "stage\n  root MovieClip frame 1/1 playing\n");
}

// ---- placing at depths ----

TEST_F(Display, TimelineDepthsKeepDrawingOrderAroundScriptChildren) {
    // The depths are placed out of order on purpose. The child list goes from 3 to 1,3 to
    // 1,3,script to 1,2,3,script and ends as 1,2,3,script,5. The scripted child has depth -1, so
    // the place for a new object is found through the occupied depths and not by comparing with
    // whichever neighbour comes next.
    Lumo *p = player();
    DisplayNode *root = &p->root_node;
    DisplayNode *three = add_shape(root, 3, 0, 0, 1, 1);
    DisplayNode *one = add_shape(root, 1, 0, 0, 1, 1);
    DisplayNode *script = make_shape(0, 0, 1, 1);
    // Index -1 appends to the end of the child list and uses no depth slot.
    ASSERT_EQ(lumo_add_child_at(p, root, -1, script), 1);  // after depth 3
    DisplayNode *two = add_shape(root, 2, 0, 0, 1, 1);
    DisplayNode *five = add_shape(root, 5, 0, 0, 1, 1);
    // Depth 2 goes before the next higher occupied depth (3); 5 has none above it and goes last.
    EXPECT_EQ(children(root), (std::vector<const DisplayNode *>{one, two, three, script, five}));
    EXPECT_EQ(lumo_dispobj_at_depth(root, 2), two);
    // A depth with nothing on it and a depth outside the table give the same answer, null. Callers
    // can therefore look up any number, including -1 and 100000, without knowing the size of the
    // table.
    EXPECT_EQ(lumo_dispobj_at_depth(root, 4), nullptr);
    EXPECT_EQ(lumo_dispobj_at_depth(root, -1), nullptr);
    EXPECT_EQ(lumo_dispobj_at_depth(root, 100000), nullptr);
    EXPECT_EQ(script->depth, -1);
}

// A definition's depth count may not cover every depth a table is asked for (a sprite made by script
// placed into, a count short of a depth): the table grows instead of being written past its end.
TEST_F(Display, DepthTablesGrowForDepthsBeyondTheirCount) {
    // The first clip has a table of two entries, so only depths 0 and 1 fit before it grows. The
    // scripted sprite has no table at all, so it also covers growing from nothing.
    Lumo *p = player();
    MovieClipDef *small = clip_def(1, 2);
    DisplayNode *clip = place(&p->root_node, 1, &small->head);
    ASSERT_EQ(clip->depth_table_size, 2);
    DisplayNode *deep = add_shape(clip, 40, 0, 0, 1, 1);
    ASSERT_NE(deep, nullptr);
    // Depth 40 is used as an index, so at least 41 entries are needed. The check is a lower bound
    // because the table may grow by more than the depth asks for.
    EXPECT_GE(clip->depth_table_size, 41);
    EXPECT_EQ(lumo_dispobj_at_depth(clip, 40), deep);
    DisplayNode *dynamic = lumo_create_dynamic_sprite(p);
    EXPECT_EQ(dynamic->depth_table_size, 0);
    // 65535 is the largest depth that the 16-bit field of a place command can hold, so this is the
    // biggest table a movie's command can ask for.
    DisplayNode *inside = add_shape(dynamic, 65535, 0, 0, 1, 1);
    EXPECT_EQ(lumo_dispobj_at_depth(dynamic, 65535), inside);
    EXPECT_EQ(add_shape(clip, -3, 0, 0, 1, 1), nullptr) << "a negative depth is refused";
}

TEST_F(Display, ReplacingInheritsWhatTheCommandDoesNotState) {
    // Three shapes follow one another at depth 4. The first command states everything, the second
    // nothing and the third only some properties, so each value can be traced either to its
    // command or to the object that was replaced.
    Lumo *p = player();
    DisplayNode *root = &p->root_node;
    ShapeDef *first = shape_def(0, 0, 1, 1), *second = shape_def(0, 0, 2, 2), *third = shape_def(0, 0, 3, 3);
    // The node keeps the address of this array and not a copy, as the pointer comparison below
    // shows. The records must therefore stay in place for as long as a node refers to them, and a
    // replacement shares the same array.
    FilterRecord filters[2] = {};
    filters[0].head.id = LUMO_FILTER_BLUR;
    filters[1].head.id = LUMO_FILTER_GLOW;
    Cxform tint;
    memset(&tint, 0, sizeof tint);
    tint.has_mult = 1;
    for (float &m : tint.mult) m = 0.5f;
    PlaceCommand c1 = blank_place(4, &first->head);
    c1.flags = LUMO_PLACE_HAS_MATRIX | LUMO_PLACE_HAS_CXFORM;
    const float m1[6] = {2, 0, 0, 2, 30, 40};
    memcpy(c1.matrix, m1, sizeof m1);
    c1.cxform = &tint;
    c1.blend_mode = LUMO_BLEND_MULTIPLY;
    // The first object gets the full ratio, 65535 / 65535 = 1. The replacing command leaves the
    // ratio at 0, so a result of 0 shows that this property is not inherited.
    c1.ratio = 65535;
    c1.filter_count = 2;
    c1.filters = filters;
    DisplayNode *old = lumo_create_and_place_dispobj(p, root, 4, &first->head, nullptr, nullptr, &c1, 0, 1, 0, 0);
    // Taken after the first placement. A replacement adds one node and destroys one, so the count
    // must come back to the same number.
    uint32_t live = p->live_nodes;

    // The replacing command states nothing: everything comes from the old object.
    PlaceCommand c2 = blank_place(4, &second->head);
    DisplayNode *next = lumo_create_and_place_dispobj(p, root, 4, &second->head, nullptr, nullptr, &c2, 0, 2, 0, 0);
    EXPECT_EQ(std::vector<float>(next->matrix, next->matrix + 6), std::vector<float>(m1, m1 + 6));
    EXPECT_EQ(next->blend_mode, LUMO_BLEND_MULTIPLY) << "a blend mode not stated (15) is inherited";
    EXPECT_EQ(next->cxform.mult[0], 0.5f);
    EXPECT_EQ(next->filters, filters);
    EXPECT_EQ(next->filter_count, 2);
    // The ratio has no unset marker or flag, so a command cannot leave it open. Every command sets
    // it, and a replaced object's morph position does not carry over.
    EXPECT_EQ(next->ratio, 0.0f) << "the ratio is always the command's";
    EXPECT_EQ(next->placed_frame, 2u);
    EXPECT_EQ(children(root), (std::vector<const DisplayNode *>{next}));
    EXPECT_EQ(p->live_nodes, live) << "without a virtual machine the old object is destroyed at once";
    (void)old;

    // A command that states its blend mode, an empty filter list and a matrix overrides them.
    PlaceCommand c3 = blank_place(4, &third->head);
    // The identity matrix is now stated. It has to replace the scale of 2 and the offset of 30,40
    // that the second object had inherited, so an identity value must not be mistaken for a
    // missing one.
    c3.flags = LUMO_PLACE_HAS_MATRIX;
    c3.blend_mode = LUMO_BLEND_ADD;
    // Zero filters is a statement and clears the list, whereas LUMO_PLACE_FILTERS_UNSET keeps the
    // old one. Both the pointer and the count have to be reset.
    c3.filter_count = 0;
    DisplayNode *last = lumo_create_and_place_dispobj(p, root, 4, &third->head, nullptr, nullptr, &c3, 0, 3, 0, 0);
    EXPECT_EQ(last->matrix[0], 1.0f);
    EXPECT_EQ(last->matrix[4], 0.0f);
    EXPECT_EQ(last->blend_mode, LUMO_BLEND_ADD);
    EXPECT_EQ(last->filters, nullptr);
    EXPECT_EQ(last->filter_count, 0);
    // This value has passed through two replacements: the second object inherited it from the
    // first and hands it on, although no command since the first one mentioned it.
    EXPECT_EQ(last->cxform.mult[0], 0.5f) << "no colour transform stated: inherited";
}

TEST_F(Display, PlaceCommandsApplyOnlyWhatTheyState) {
    // This test applies commands to a node that stays in place, so an unstated property means
    // keeping the node's own value, with no older object to inherit from.
    Lumo *p = player();
    DisplayNode *node = add_shape(&p->root_node, 1, 0, 0, 1, 1);
    // Both values differ from a new node's defaults, so a command that wrote defaults over
    // unstated properties would be noticed.
    node->blend_mode = LUMO_BLEND_SCREEN;
    node->clip_depth = 9;
    static const lumo_char16 name[] = {'b', 'o', 'x', 0};
    PlaceCommand c = blank_place(1);
    // The ratio is scaled from 0..65535 to 0..1, so 32768 becomes about 0.500008. It is applied
    // although no flag is set, as the command has no flag for it.
    c.ratio = 32768;
    lumo_apply_place_command(p, node, &c);
    EXPECT_EQ(node->blend_mode, LUMO_BLEND_SCREEN);
    EXPECT_EQ(node->clip_depth, 9);
    EXPECT_NEAR(node->ratio, 32768.0f / 65535.0f, 1e-6);
    EXPECT_EQ(node->name, nullptr);
    EXPECT_FALSE(node->flags_d & LUMO_NODE_D_CACHE_AS_BITMAP);

    // The same command is applied again, now with flags. Only the flags make the clip depth, name
    // and matrix take effect; the fields on their own are ignored.
    c.flags = LUMO_PLACE_HAS_CLIP_DEPTH | LUMO_PLACE_HAS_NAME | LUMO_PLACE_CACHE_AS_BITMAP | LUMO_PLACE_HAS_MATRIX;
    c.clip_depth = 12;
    c.name = name;
    const float m[6] = {1, 0.5f, 0, 1, 3, 4};
    memcpy(c.matrix, m, sizeof m);
    // Set by hand, so that the check after the command can tell that the new matrix cleared it.
    node->render_flag = 1;
    lumo_apply_place_command(p, node, &c);
    EXPECT_EQ(node->clip_depth, 12);
    // Compared by address: the node refers to the command's string instead of holding a copy, so
    // the string must live as long as the node uses it. Here it has static storage.
    EXPECT_EQ(node->name, name);
    EXPECT_TRUE(node->flags_c & LUMO_NODE_C_NAMED);
    EXPECT_TRUE(node->flags_d & LUMO_NODE_D_CACHE_AS_BITMAP);
    EXPECT_EQ(node->matrix[1], 0.5f);
    EXPECT_EQ(node->render_flag, 0) << "a new matrix invalidates the renderer's flag";

    // A creating command never leaves its new object with cacheAsBitmap.
    ShapeDef *shape = shape_def(0, 0, 1, 1);
    // The same flag that took effect on an existing node above is now part of the command that
    // creates the object, and there it must not remain on the node.
    PlaceCommand create = blank_place(2, &shape->head);
    create.flags = LUMO_PLACE_CACHE_AS_BITMAP;
    DisplayNode *fresh = lumo_create_and_place_dispobj(p, &p->root_node, 2, &shape->head, nullptr, nullptr, &create, 0,
                                                       0, 0, 0);
    EXPECT_FALSE(fresh->flags_d & LUMO_NODE_D_CACHE_AS_BITMAP);
}

TEST_F(Display, AutoSizedTextFieldsKeepTheirAnchorWhenMoved) {
    // The anchor comes from the width in the definition, 50, and the position is then worked out
    // from the current width, 80. Right: 100 + 50 = 150, then 150 - 80 = 70. Centre: 100 + 25 =
    // 125, then 125 - 40 = 85. Taking the current width in both steps would cancel out and let the
    // field drift away from its edge or middle.
    Lumo *p = player();
    EditTextDef def{};
    def.head.kind = LUMO_KIND_EDIT_TEXT;
    def.head.library_slot = -1;
    def.head.id = 3;
    def.bounds[2] = 50;
    def.bounds[3] = 10;
    def.flags = LUMO_EDIT_AUTO_SIZE;
    for (uint8_t mode : {LUMO_AUTOSIZE_RIGHT, LUMO_AUTOSIZE_CENTER}) {
        // The second pass places at the same depth, so it replaces the field of the first pass and
        // starts again with fresh text state.
        DisplayNode *field = place(&p->root_node, 1, &def.head);
        ASSERT_NE(field->text_field, nullptr);
        // The mode is set by hand because the definition's auto-size flag only selects left
        // alignment, where the left edge stays put and no shift is needed.
        field->text_field->auto_size = mode;
        field->text_field->bounds[4] = 80;  // the text grew wider than at creation
        PlaceCommand c = blank_place(1);
        c.flags = LUMO_PLACE_HAS_MATRIX;
        c.matrix[4] = 100;
        lumo_apply_place_command(p, field, &c);
        if (mode == LUMO_AUTOSIZE_RIGHT) {
            EXPECT_EQ(field->text_field->anchor_x, 150.0f);
            EXPECT_EQ(field->matrix[4], 70.0f);
        } else {
            EXPECT_EQ(field->text_field->anchor_x, 125.0f);
            EXPECT_EQ(field->matrix[4], 85.0f);
        }
    }
}

TEST_F(Display, TextFieldStateComesFromItsDefinition) {
    // Lengths in the text format are in twips, 20 to a pixel, while the bounds are already in
    // pixels. Thus a font height of 240 becomes 12, margins of 40 and 60 become 2 and 3, and a
    // leading of -20 becomes -1.
    Lumo *p = player();
    EditTextDef def{};
    def.head.kind = LUMO_KIND_EDIT_TEXT;
    def.head.library_slot = -1;
    def.head.id = 3;
    def.bounds[0] = 2;
    def.bounds[1] = 4;
    def.bounds[2] = 102;
    def.bounds[3] = 24;
    def.flags = LUMO_EDIT_WORD_WRAP | LUMO_EDIT_MULTILINE | LUMO_EDIT_BORDER | LUMO_EDIT_NO_SELECT |
                LUMO_EDIT_USE_OUTLINES | LUMO_EDIT_AUTO_SIZE;
    def.font_height = 240;
    def.color[0] = 0x12;
    def.color[1] = 0x34;
    def.color[2] = 0x56;
    def.left_margin = 40;
    def.right_margin = 60;
    def.leading = -20;
    def.alignment = 2;
    def.max_length = 30;
    DisplayNode *node = place(&p->root_node, 1, &def.head);
    const TextFieldState *s = node->text_field;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->node, node);
    // One border flag in the definition turns on both the border and the background, and using
    // outlines means embedded fonts.
    EXPECT_TRUE(s->word_wrap && s->multiline && s->border && s->background && s->embed_fonts);
    EXPECT_FALSE(s->selectable);
    EXPECT_TRUE(s->editable) << "not read-only";
    EXPECT_FALSE(s->single_line);
    EXPECT_EQ(s->auto_size, LUMO_AUTOSIZE_LEFT);
    EXPECT_EQ(s->max_chars, 30);
    EXPECT_FLOAT_EQ(s->format.size, 12.0f);
    // The three colour bytes are packed with red highest: 0x12, 0x34 and 0x56 give 0x123456.
    EXPECT_EQ(s->format.color, 0x123456u);
    EXPECT_FLOAT_EQ(s->format.left_margin, 2.0f);
    EXPECT_FLOAT_EQ(s->format.right_margin, 3.0f);
    EXPECT_FLOAT_EQ(s->format.leading, -1.0f);
    EXPECT_EQ(s->format.align, 2);
    EXPECT_EQ(s->bounds[0], 2.0f);
    EXPECT_EQ(s->bounds[1], 4.0f);
    // The size is the difference of the definition's edges: 102 - 2 = 100 wide and 24 - 4 = 20
    // high. The layout width starts out equal to that width.
    EXPECT_EQ(s->bounds[4], 100.0f);
    EXPECT_EQ(s->bounds[5], 20.0f);
    EXPECT_EQ(s->layout_width, 100.0f);
    EXPECT_EQ(s->anchor_x, 0.0f);
    EXPECT_EQ(s->from_definition, 1);
    EXPECT_EQ(s->background_color, 0xFFFFFFu);
    EXPECT_EQ(s->border_color, 0u);
    EXPECT_TRUE(node->flags_d & LUMO_NODE_D_TAB_ENABLED) << "an editable field takes part in tabbing";
}

// ---- script adds ----

TEST_F(Display, AddChildAtRefusesCyclesRemovedNodesAndBadIndexes) {
    // Adding returns 1 on success and 0 on refusal, and a refusal must be decided before anything
    // is unlinked. Otherwise the child would be lost from its old list without arriving in a new
    // one.
    Lumo *p = player();
    DisplayNode *outer = add_sprite(&p->root_node, 1);
    DisplayNode *inner = add_sprite(outer, 1);
    DisplayNode *loose = make_shape(0, 0, 1, 1);
    EXPECT_EQ(lumo_add_child_at(p, outer, 0, outer), 0) << "itself";
    // A cycle would make every walk down the children or up the parents endless. The check
    // therefore has to follow the whole parent chain: the root is two levels above the inner
    // sprite and is refused just like the direct parent.
    EXPECT_EQ(lumo_add_child_at(p, inner, 0, outer), 0) << "an ancestor";
    EXPECT_EQ(lumo_add_child_at(p, inner, 0, &p->root_node), 0) << "the root below its own descendant";
    // The outer sprite has one child, so 0 and 1 are valid and 2 is too high. An index equal to
    // the number of children appends, as the last call of this test shows.
    EXPECT_EQ(lumo_add_child_at(p, outer, 2, loose), 0) << "past the end";
    EXPECT_TRUE(on_detached_list(p, loose)) << "a refusal changes nothing";
    loose->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    EXPECT_EQ(lumo_add_child_at(p, outer, 0, loose), 0) << "removed by the timeline";
    // With only this flag cleared, the same node is accepted. That shows that the flag was the
    // reason for the refusal above.
    loose->flags_b &= (uint8_t)~LUMO_NODE_B_TIMELINE_REMOVED;
    EXPECT_EQ(lumo_add_child_at(p, outer, 1, loose), 1) << "at the end";
    EXPECT_EQ(children(outer), (std::vector<const DisplayNode *>{inner, loose}));
}

TEST_F(Display, AddChildAtIndexesAndMovesBetweenParents) {
    // The child list of the first sprite goes from x to y,x to y,z,x. Adding y again at index 3
    // then gives z,x,y.
    Lumo *p = player();
    DisplayNode *a = add_sprite(&p->root_node, 1);
    DisplayNode *b = add_sprite(&p->root_node, 2);
    DisplayNode *x = make_shape(0, 0, 1, 1), *y = make_shape(0, 0, 1, 1), *z = make_shape(0, 0, 1, 1);
    ASSERT_EQ(lumo_add_child_at(p, a, -1, x), 1);
    ASSERT_EQ(lumo_add_child_at(p, a, 0, y), 1);   // head
    ASSERT_EQ(lumo_add_child_at(p, a, 1, z), 1);   // after the first
    EXPECT_EQ(children(a), (std::vector<const DisplayNode *>{y, z, x}));
    // Index 3 is valid only because the range is checked against the three children that are there
    // before y is unlinked. After unlinking, two are left, so y has to end up last and not at a
    // fixed position 3.
    ASSERT_EQ(lumo_add_child_at(p, a, 3, y), 1);   // re-adding to the same parent moves it to the end
    EXPECT_EQ(children(a), (std::vector<const DisplayNode *>{z, x, y}));
    // A timeline child moved by script leaves its depth slot.
    DisplayNode *timeline = add_shape(b, 4, 0, 0, 1, 1);
    ASSERT_EQ(lumo_add_child_at(p, a, 0, timeline), 1);
    // The old parent's slot must be emptied. A later command for depth 4 would otherwise still
    // reach the node, although it now belongs to another parent and is under the script's control.
    EXPECT_EQ(lumo_dispobj_at_depth(b, 4), nullptr);
    EXPECT_EQ(timeline->depth, -1);
    EXPECT_EQ(timeline->parent, a);
    EXPECT_EQ(children(b).size(), 0u);
    EXPECT_EQ(children(a), (std::vector<const DisplayNode *>{timeline, z, x, y}));
}

// ---- removing, destroying, reclaiming ----

TEST_F(Display, RemovalPutsTheNodeOnTheDetachedList) {
    // In these calls the fourth argument destroys the node instead of detaching it, and the last
    // one tells whether the timeline did the removing, which sets or clears the flag that
    // lumo_add_child_at checks.
    Lumo *p = player();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    DisplayNode *a = add_shape(clip, 1, 0, 0, 1, 1);
    DisplayNode *b = add_shape(clip, 2, 0, 0, 1, 1);
    DisplayNode *c = add_shape(clip, 3, 0, 0, 1, 1);
    // The node in the middle is removed first, so both neighbours must be linked to each other.
    // Taking the first and the last away afterwards covers the two ends of the list.
    lumo_remove_dispobj(p, b, 0, 0, 1);
    EXPECT_EQ(children(clip), (std::vector<const DisplayNode *>{a, c}));
    EXPECT_EQ(lumo_dispobj_at_depth(clip, 2), nullptr);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(p->detached_list, b);
    EXPECT_TRUE(b->flags_b & LUMO_NODE_B_TIMELINE_REMOVED);
    EXPECT_TRUE(b->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED) << "its parent link changed";
    lumo_remove_dispobj(p, b, 0, 0, 0);  // again, by script: stays once on the list, flag cleared
    EXPECT_FALSE(b->flags_b & LUMO_NODE_B_TIMELINE_REMOVED);
    lumo_remove_dispobj(p, a, 0, 0, 0);
    lumo_remove_dispobj(p, c, 0, 0, 0);
    EXPECT_EQ(clip->first_child, nullptr);
    EXPECT_EQ(clip->last_child, nullptr);
    uint32_t live = p->live_nodes;
    lumo_remove_dispobj(p, clip, 0, 1, 0);
    // Only the clip itself goes. Its three former children were detached earlier, so they are no
    // longer in its subtree and stay alive on the detached list.
    EXPECT_EQ(p->live_nodes, live - 1);
    EXPECT_EQ(p->root_node.first_child, nullptr);
}

TEST_F(Display, DestructionTakesTheSubtreeAndClearsEveryReference) {
    // The player's references point at different levels of the tree: the clip, its child and its
    // grandchild. Clearing them for the top node only would leave pointers to freed memory, so it
    // has to happen for each node that is destroyed.
    Lumo *p = player();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    DisplayNode *child = add_shape(clip, 1, 0, 0, 1, 1);
    DisplayNode *grandchild_holder = add_sprite(clip, 2);
    DisplayNode *grandchild = add_shape(grandchild_holder, 1, 0, 0, 1, 1);
    DisplayNode *dragged = add_shape(&p->root_node, 2, 0, 0, 1, 1);
    DisplayNode *masked = add_shape(&p->root_node, 3, 0, 0, 1, 1);
    p->focus = child;
    p->under_mouse = clip;
    p->previous_under_mouse = grandchild;
    p->leaf_under_mouse = child;
    p->drag_node = grandchild;
    p->captured_button = clip;
    p->mouse_over_chain[0] = clip;
    p->mouse_over_chain[1] = child;
    // The flag marks a node as being in the mouse-over chain. It is set together with the chain
    // entries and the count, so the state is as consistent as it would be after real mouse
    // handling.
    clip->flags_c |= LUMO_NODE_C_MOUSE_OVER;
    child->flags_c |= LUMO_NODE_C_MOUSE_OVER;
    p->mouse_over_count = 2;
    dragged->drop_target = clip;
    // The back link from a drop target to the nodes dragged over it. It lets the destroyed clip
    // find the survivors whose drop_target must be cleared. The mask pair below works the same
    // way, with a link in each direction.
    clip->drop_chain = dragged;
    masked->mask = child;
    child->masked = masked;
    // The request belongs to the caller, and here it lives on the stack. Destroying the clip only
    // clears its target, so whoever works through the requests later must expect a null target.
    SeekRequest request = {nullptr, clip, 3};
    clip->seek_request = &request;

    uint32_t live = p->live_nodes;
    lumo_remove_dispobj(p, clip, 0, 1, 1);
    // The clip, its shape, the inner sprite and that sprite's shape: four nodes. The dragged and
    // masked shapes are siblings under the root and survive.
    EXPECT_EQ(p->live_nodes, live - 4);
    EXPECT_EQ(p->focus, nullptr);
    EXPECT_EQ(p->under_mouse, nullptr);
    EXPECT_EQ(p->previous_under_mouse, nullptr);
    EXPECT_EQ(p->leaf_under_mouse, nullptr);
    EXPECT_EQ(p->drag_node, nullptr);
    EXPECT_EQ(p->captured_button, nullptr);
    // The entries of destroyed nodes become null in their places, so readers of the chain have to
    // skip null entries.
    EXPECT_EQ(p->mouse_over_chain[0], nullptr);
    EXPECT_EQ(p->mouse_over_chain[1], nullptr);
    EXPECT_EQ(dragged->drop_target, nullptr);
    EXPECT_EQ(masked->mask, nullptr);
    EXPECT_EQ(request.target, nullptr) << "the queued jump loses its target";
    EXPECT_EQ(children(&p->root_node), (std::vector<const DisplayNode *>{dragged, masked}));
}

TEST_F(Display, ReclaimingTakesOnlyDetachedTreesThatNothingHolds) {
    // A detached tree stays if any node in it is held, either by a pin count or by the strong
    // flag. Each tree here differs in one such point, and a last node on the stage shows that the
    // stage needs no hold at all.
    Lumo *p = player();
    DisplayNode *free_tree = lumo_create_dynamic_sprite(p);
    DisplayNode *free_child = make_shape(0, 0, 1, 1);
    // Shapes from make_shape carry the strong flag, which by itself would keep the whole tree. It
    // is cleared so that only the pin counts decide.
    free_child->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
    lumo_add_child_at(p, free_tree, -1, free_child);
    DisplayNode *held = lumo_create_dynamic_sprite(p);
    DisplayNode *pinned_child = make_shape(0, 0, 1, 1);
    pinned_child->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
    lumo_add_child_at(p, held, -1, pinned_child);
    pinned_child->pin_count = 1;
    DisplayNode *strong = make_shape(0, 0, 1, 1);  // made for the timeline, not constructed
    DisplayNode *pinned = lumo_create_dynamic_shape(p);
    pinned->pin_count = 2;
    DisplayNode *on_stage = add_sprite(&p->root_node, 1);
    on_stage->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
    // Seven nodes are alive here: two in the free tree, two in the held tree, the strong shape,
    // the pinned shape and the sprite on the stage. The first pass leaves five and the second one.
    uint32_t live = p->live_nodes;

    lumo_destroy_unreachable_dispobj(p);
    EXPECT_EQ(p->live_nodes, live - 2) << "the free sprite and its child";
    EXPECT_FALSE(on_detached_list(p, free_tree));
    EXPECT_TRUE(on_detached_list(p, held)) << "a pinned child keeps its detached parent";
    EXPECT_TRUE(on_detached_list(p, strong));
    EXPECT_TRUE(on_detached_list(p, pinned));
    EXPECT_EQ(p->root_node.first_child, on_stage);

    pinned_child->pin_count = 0;
    pinned->pin_count = 0;
    // The hold is given up through the library function this time, after which the shape is as
    // free to go as the unpinned ones.
    lumo_dispobj_release_strong_hold(p, strong);
    lumo_destroy_unreachable_dispobj(p);
    EXPECT_EQ(p->detached_list, nullptr);
    EXPECT_EQ(p->live_nodes, 1u);
}

TEST_F(Display, FreeingTheTreesLeavesNoNode) {
    // The nodes are spread over the places where the freeing must look: below the root, in a
    // button's state slots, directly on the stage beside the root, and on the detached list.
    Lumo *p = player();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    add_shape(clip, 1, 0, 0, 1, 1);
    add_button(clip, 2);
    lumo_add_child_at(p, &p->stage_node, -1, lumo_create_dynamic_sprite(p));
    make_shape(0, 0, 1, 1);
    lumo_dispobj_free_tree(p);
    EXPECT_EQ(p->live_nodes, 0u);
    EXPECT_EQ(p->detached_list, nullptr);
    lumo_dispobj_free_tree(p);  // a second time does nothing
    player_ = nullptr;
}

// A script may take the root off the stage (stage.removeChild(root)): the root then waits on the detached
// list, where neither the tick's reclaiming nor the freeing of the trees may free the record's own node.
TEST_F(Display, TheRootTakenOffTheStageIsNeverFreedAsADetachedNode) {
    Lumo *p = player();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    add_shape(clip, 1, 0, 0, 1, 1);
    // Without this the strong flag would already keep the root, and the test would not show that
    // the root is left alone for being the player's own embedded node.
    p->root_node.flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
    lumo_remove_dispobj(p, &p->root_node, 0, 0, 0);
    ASSERT_TRUE(on_detached_list(p, &p->root_node));
    // Counts only the clip and its shape, since the root is not an allocated node. Reclaiming must
    // also spare these two, as they still hang below the root.
    uint32_t live = p->live_nodes;
    lumo_destroy_unreachable_dispobj(p);
    EXPECT_EQ(p->live_nodes, live) << "nothing holds the root, yet it stays";
    EXPECT_TRUE(on_detached_list(p, &p->root_node));
    EXPECT_EQ(p->root_node.first_child, clip);
    EXPECT_EQ(check_display_lists(p), "");
    // The freeing has to take the root off the list without freeing its memory and still go on to
    // free this neighbour. Stopping at the root would leave a node behind.
    make_shape(0, 0, 1, 1);  // a detached node beside the root
    lumo_dispobj_free_tree(p);
    EXPECT_EQ(p->live_nodes, 0u);
    EXPECT_EQ(p->detached_list, nullptr);
    player_ = nullptr;
}

// ---- buttons ----

TEST_F(Display, ButtonStatesAreOneNodeOrAContainer) {
    // Hit has only A and over has only B, so those slots hold the node itself. Up has both, so it
    // gets a container. Down has B and the missing character 99.
    Lumo *p = player();
    // Two shapes in the player's dictionary; records: A in up and hit, B in up, over and down.
    ShapeDef *a = shape_def(0, 0, 10, 10), *b = shape_def(0, 0, 20, 20);
    a->head.id = 1;
    b->head.id = 2;
    // The dictionary is indexed by character id, so ids 1 and 2 need a size of 3. Id 99 lies
    // beyond it and must be treated as missing, not read.
    lumo_dictionary_grow(p, 3);
    p->dictionary[1] = &a->head;
    p->dictionary[2] = &b->head;
    ButtonRecord records[3];
    memset(records, 0, sizeof records);
    // The memset leaves the colour multipliers at zero, which would multiply every colour away.
    // They are set to 1 so that the records carry a neutral colour transform.
    for (ButtonRecord &r : records)
        for (float &m : r.cxform.mult) m = 1.0f;
    records[0].states = LUMO_BUTTON_UP | LUMO_BUTTON_HIT_TEST;
    records[0].character_id = 1;
    records[0].matrix[0] = records[0].matrix[3] = 1;
    records[0].matrix[4] = 5;
    records[1].states = LUMO_BUTTON_UP | LUMO_BUTTON_OVER | LUMO_BUTTON_DOWN;
    records[1].character_id = 2;
    records[1].matrix[0] = records[1].matrix[3] = 1;
    records[2].states = LUMO_BUTTON_DOWN;
    records[2].character_id = 99;  // no such definition: skipped
    SimpleButtonDef def{};
    def.head.kind = LUMO_KIND_SIMPLE_BUTTON;
    def.head.library_slot = -1;
    def.head.id = 3;
    def.records = records;
    def.record_count = 3;
    def.track_as_menu = 1;
    DisplayNode *button = place(&p->root_node, 1, &def.head);
    DisplayNode **slots = button->depth_table;
    ASSERT_EQ(button->depth_table_size, LUMO_BUTTON_SLOTS);
    EXPECT_EQ(slots[LUMO_BUTTON_SLOT_HIT]->definition, &a->head) << "one record: its node itself";
    EXPECT_EQ(slots[LUMO_BUTTON_SLOT_HIT]->matrix[4], 5.0f);
    EXPECT_EQ(slots[LUMO_BUTTON_SLOT_OVER]->definition, &b->head);
    EXPECT_EQ(slots[LUMO_BUTTON_SLOT_UP]->kind, LUMO_KIND_MOVIE_CLIP) << "two records: a container";
    EXPECT_EQ(slots[LUMO_BUTTON_SLOT_UP]->current_frame, 0u);
    EXPECT_EQ(children(slots[LUMO_BUTTON_SLOT_UP]).size(), 2u);
    // The choice of a container depends on the number of records that name the state, two here,
    // and not on how many objects could be made. Down therefore stays a container even with a
    // single child.
    EXPECT_EQ(children(slots[LUMO_BUTTON_SLOT_DOWN]).size(), 1u) << "the missing definition left out";
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
        EXPECT_EQ(slots[slot]->parent, button);
        // State objects use the slot number as their depth, and their parent is the button
        // although they are not in its child list.
        EXPECT_EQ(slots[slot]->depth, slot);
    }
    EXPECT_TRUE(button->flags_e & LUMO_NODE_E_TRACK_AS_MENU);
    EXPECT_EQ(lumo_button_current_state(button), 1);
    // State 3 is the down slot. Showing the container there moves it from frame 0 to frame 1,
    // which is why the dump below gives 1/1 for down but 0/1 for up.
    lumo_button_set_state(p, button, LUMO_TRACK_OVER_DOWN, 3);
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OVER_DOWN);
    EXPECT_EQ(lumo_button_current_state(button), 3);
    button->flags_a &= (uint8_t)~LUMO_NODE_A_ENABLED;
    // The stored state is still 3. The disabled flag only overrides the answer, so the button
    // would report its down state again once it is enabled.
    EXPECT_EQ(lumo_button_current_state(button), 1) << "a disabled button shows up";
    EXPECT_EQ(lumo_button_current_state(slots[1]), 1) << "not a button";
    EXPECT_EQ(dump_tree(p, button),
              "1: Button #3 state up\n"
              "  [hit] Shape #1 at 5,0\n"
              "  [up] Sprite frame 0/1 playing\n"
              "    -: Shape #1 at 5,0\n"
              "    -: Shape #2\n"
              "  [over] Shape #2\n"
              "  [down] Sprite frame 1/1 playing\n"  // shown once: it jumped to its first frame
              "    -: Shape #2\n");
}

// ---- classes ----

TEST_F(Display, UnknownClassesAreReportedAndPlaceNothing) {
    Lumo *p = player();
    // An object already stands at the depth used below. A placement whose class cannot be resolved
    // must fail before it touches the old object, so neither the slot nor the node count may
    // change.
    DisplayNode *kept = add_shape(&p->root_node, 1, 0, 0, 1, 1);
    static const lumo_char16 name[] = {'G', 'h', 'o', 's', 't', 0};
    uint32_t live = p->live_nodes;
    PlaceCommand c = blank_place(1);
    EXPECT_EQ(lumo_create_and_place_dispobj(p, &p->root_node, 1, nullptr, name, nullptr, &c, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED),
              (std::vector<std::string>{"Lumo Warning: Timeline tried to create object of unknown class Ghost"}));
    EXPECT_EQ(lumo_dispobj_at_depth(&p->root_node, 1), kept);
    EXPECT_EQ(p->live_nodes, live);
    // Data definitions are not displayed, without a report.
    BinaryDataDef data{};
    data.head.kind = LUMO_KIND_BINARY_DATA;
    EXPECT_EQ(place(&p->root_node, 2, &data.head), nullptr);
    // Still the single report from the unknown class, so the refused data definition added none.
    EXPECT_EQ(log->count(LUMO_WARNING_UNSUPPORTED), 1u);
}

// ---- the readable dump ----

TEST_F(Display, DumpShowsEveryNodeWithItsLookAndPlayhead) {
    // Each node is given a look that differs from the defaults, because the dump prints only what
    // does differ. The mask shape, for instance, shows its clip depth but no colour transform,
    // ratio or blend.
    Lumo *p = player();
    static const lumo_char16 name[] = {'h', 'e', 'r', 'o', 0};
    DisplayNode *clip = add_sprite(&p->root_node, 2);
    clip->name = name;
    // The position and the rest of the matrix are printed apart: 10.25,-3 after "at", and
    // 2,0,0,0.5 after "matrix". The second part is left out for nodes that are only moved.
    set_matrix(clip, 2, 0, 0, 0.5f, 10.25f, -3);
    clip->flags_c &= (uint8_t)~LUMO_NODE_C_PLAYING;
    DisplayNode *mask = add_shape(clip, 1, 0, 0, 1, 1);
    mask->clip_depth = 3;
    DisplayNode *tinted = add_shape(clip, 2, 0, 0, 1, 1);
    tinted->cxform.mult[3] = 0.5f;
    tinted->cxform.add[0] = 255;
    tinted->blend_mode = LUMO_BLEND_ADD;
    tinted->ratio = 0.25f;
    tinted->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    DisplayNode *loose = make_shape(0, 0, 1, 1);
    (void)loose;
    // The ids are read from the definitions because the fixture assigns them, so the expected text
    // does not depend on how many were made before.
    std::string expected =
        "stage\n"
        "  root MovieClip frame 1/1 playing\n"
        "    2: MovieClip #" + std::to_string(clip->definition->id) +
        " \"hero\" at 10.25,-3 matrix 2,0,0,0.5 frame 1/1 stopped\n"
        "      1: Shape #" + std::to_string(mask->definition->id) + " clip 3\n"
        "      2: Shape #" + std::to_string(tinted->definition->id) +
        " cxform 1,1,1,0.5+255,0,0,0 ratio 0.25 blend 7 hidden\n";
    EXPECT_EQ(dump_tree(p), expected);
    std::string with_detached = dump_tree(p, nullptr, true);
    EXPECT_EQ(with_detached, expected + "detached\n  -: Shape #" + std::to_string(loose->definition->id) + "\n");

    // The export writes the same text, cut to the buffer and terminated, and answers the full length.
    int32_t length = LumoPlayerDebugDumpDisplayList(p, nullptr, 0);
    EXPECT_EQ(length, (int32_t)with_detached.size());
    // Filled with x so that the string read back ends only where the export wrote its terminator:
    // ten bytes hold nine characters and the zero. The returned length stays the full one, which
    // is how a caller notices the cut.
    std::vector<char> small(10, 'x');
    EXPECT_EQ(LumoPlayerDebugDumpDisplayList(p, small.data(), (int32_t)small.size()), length);
    EXPECT_EQ(std::string(small.data()), with_detached.substr(0, 9));
    EXPECT_EQ(LumoPlayerDebugDumpDisplayList(nullptr, small.data(), 10), 0);
    EXPECT_EQ(log->count(LUMO_ERROR_INVALID_PLAYER), 1u);
}

}  // namespace

// ---- movies played tick by tick ----

namespace movie_tests {

Shape square(int32_t size_twips) {
    Shape s;
    // The last argument of rectangle is a fill index counted from 1, so it refers to this single
    // fill.
    s.fills = {Fill::solid({255, 0, 0})};
    s.rectangle(0, 0, size_twips, size_twips, 1);
    return s;
}

Tag shape_tag(uint16_t id, int32_t size_px) {
    return DefineShape{1, id, Rect::pixels(0, 0, size_px, size_px), square(twips(size_px))}.tag();
}

Tag place_new(uint16_t depth, uint16_t id, double x = 0, double y = 0, const char *name = nullptr) {
    PlaceObject2 p;
    p.depth = depth;
    p.id = id;
    // At 0,0 the matrix is left out altogether, so the tag states no position. The optional name
    // is handled the same way.
    if (x != 0 || y != 0) p.matrix = Matrix::translate(twips(x), twips(y));
    if (name != nullptr) p.name = std::string(name);
    return p.tag();
}

Tag move_to(uint16_t depth, double x, double y) {
    PlaceObject2 p;
    p.depth = depth;
    // Move without an id changes the object that is already at the depth. With an id, as in
    // replace_with, it puts another character there.
    p.move = true;
    p.matrix = Matrix::translate(twips(x), twips(y));
    return p.tag();
}

Tag replace_with(uint16_t depth, uint16_t id) {
    // No matrix is given, so the new object has to take over the position of the one it replaces.
    PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.id = id;
    return p.tag();
}

}  // namespace movie_tests

struct PlayedMovie : DisplayFixture {
    Lumo *played = nullptr;

    // Creates the player (display 640x480 on a 640x480 stage) and returns `frames` dumps: after start-up
    // (which builds the first frame) and after each of the ticks that follow, checking the list
    // invariants every time.
    std::vector<std::string> play(Movie movie, int frames) {
        // The movie is passed by value, so setting the stage size here does not change the
        // caller's copy.
        movie.stage(640, 480);
        played = create(movie);
        std::vector<std::string> dumps;
        // An empty result makes the size checks in the tests stop them before they use the null
        // player.
        if (played == nullptr) return dumps;
        // The clock is set by hand before the first tick, so frames advance by the same amount in
        // each run, however fast the machine is.
        LumoPlayerDebugSetTime(played, 1.0);
        LumoPlayerInitializeAndTickRS(played);
        dumps.push_back(dump_tree(played, &played->root_node));
        EXPECT_EQ(check_display_lists(played), "") << "start-up";
        // Start-up already gave the first dump, so the loop runs frames - 1 times: 6 dumps come
        // from start-up and 5 ticks.
        for (int tick = 0; tick + 1 < frames; tick++) {
            // Each tick is one 24th of a second after the last, enough for one frame. The time is
            // computed from the tick number instead of being added up, so rounding errors do not
            // collect.
            LumoPlayerDebugSetTime(played, 1.0 + (tick + 1) / 24.0);
            LumoPlayerTickRS(played);
            dumps.push_back(dump_tree(played, &played->root_node));
            EXPECT_EQ(check_display_lists(played), "") << "tick " << tick;
        }
        return dumps;
    }
};

TEST_F(PlayedMovie, ObjectsAreCreatedMovedReplacedAndRemovedAcrossFrames) {
    using namespace movie_tests;
    Movie movie;
    movie.add(shape_tag(1, 10)).add(shape_tag(2, 20));
    movie.add(place_new(1, 1, 10, 10)).add(place_new(2, 2, 0, 50)).add(show_frame());  // frame 1
    movie.add(move_to(1, 20, 10)).add(show_frame());                                   // frame 2: move
    movie.add(replace_with(2, 1)).add(show_frame());                                   // frame 3: replace
    movie.add(remove_object2(1)).add(show_frame());                                    // frame 4: remove
    movie.add(show_frame());                                                           // frame 5
    std::vector<std::string> dumps = play(movie, 6);
    ASSERT_EQ(dumps.size(), 6u);
    EXPECT_EQ(dumps[0],
              "root MovieClip frame 1/5 playing\n"
              "  1: Shape #1 at 10,10\n"
              "  2: Shape #2 at 0,50\n");
    EXPECT_EQ(dumps[1],
              "root MovieClip frame 2/5 playing\n"
              "  1: Shape #1 at 20,10\n"
              "  2: Shape #2 at 0,50\n");
    EXPECT_EQ(dumps[2],
              "root MovieClip frame 3/5 playing\n"
              "  1: Shape #1 at 20,10\n"
              "  2: Shape #1 at 0,50\n")
        << "the replacing shape keeps the position of the one it replaced";
    EXPECT_EQ(dumps[3],
              "root MovieClip frame 4/5 playing\n"
              "  2: Shape #1 at 0,50\n");
    EXPECT_EQ(dumps[4], dumps[3].substr(0, 0) + "root MovieClip frame 5/5 playing\n  2: Shape #1 at 0,50\n");
    // Looping back has to undo the later frames: shape 1 returns to depth 1 at its first position,
    // and depth 2 shows shape 2 again instead of the replacement.
    EXPECT_EQ(dumps[5], dumps[0]) << "the timeline loops back to its first frame";
    EXPECT_EQ(played->live_nodes, 2u) << "objects that left were destroyed at once";
    EXPECT_EQ(played->detached_list, nullptr);
}

TEST_F(PlayedMovie, NestedSpritesPlayTheirOwnTimelines) {
    using namespace movie_tests;
    // The periods differ: the root has two frames, the outer sprite one and the deep sprite three.
    // The fourth dump therefore shows the root in frame 2 while the deep sprite is back in frame
    // 1, which only works if each timeline keeps its own playhead.
    DefineSprite deep(10);
    deep.add(place_new(1, 1)).add(show_frame());
    deep.add(move_to(1, 5, 0)).add(show_frame());
    deep.add(remove_object2(1)).add(show_frame());
    DefineSprite outer(11);
    outer.add(place_new(1, 10, 0, 0, "deep")).add(show_frame());
    Movie movie;
    movie.add(shape_tag(1, 10)).add(deep).add(outer);
    movie.add(place_new(3, 11, 100, 0, "outer")).add(show_frame()).add(show_frame());
    std::vector<std::string> dumps = play(movie, 4);
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_EQ(dumps[0],
              "root MovieClip frame 1/2 playing\n"
              "  3: MovieClip #11 \"outer\" at 100,0 frame 1/1 playing\n"
              "    1: MovieClip #10 \"deep\" frame 1/3 playing\n"
              "      1: Shape #1\n");
    EXPECT_EQ(dumps[1],
              "root MovieClip frame 2/2 playing\n"
              "  3: MovieClip #11 \"outer\" at 100,0 frame 1/1 playing\n"
              "    1: MovieClip #10 \"deep\" frame 2/3 playing\n"
              "      1: Shape #1 at 5,0\n");
    // The root has looped back to the frame that places the outer sprite. The sprite is kept and
    // not created anew, or the deep one would show frame 1 here instead of frame 3.
    EXPECT_EQ(dumps[2],
              "root MovieClip frame 1/2 playing\n"
              "  3: MovieClip #11 \"outer\" at 100,0 frame 1/1 playing\n"
              "    1: MovieClip #10 \"deep\" frame 3/3 playing\n");
    EXPECT_EQ(dumps[3],
              "root MovieClip frame 2/2 playing\n"
              "  3: MovieClip #11 \"outer\" at 100,0 frame 1/1 playing\n"
              "    1: MovieClip #10 \"deep\" frame 1/3 playing\n"
              "      1: Shape #1\n");
    EXPECT_EQ(played->live_nodes, 3u);
}

TEST_F(PlayedMovie, ClipLayersAreKeptWithTheirClipDepth) {
    using namespace movie_tests;
    Movie movie;
    movie.add(shape_tag(1, 10)).add(shape_tag(2, 40));
    PlaceObject2 mask;
    mask.depth = 1;
    mask.id = 2;
    // The mask at depth 1 clips the depths above it up to and including 3, so the object at depth
    // 4 lies outside the layer. In the tree the masked objects stay ordinary siblings; only the
    // mask records the range.
    mask.clip_depth = 3;
    movie.add(mask).add(place_new(2, 1)).add(place_new(3, 1, 20, 0)).add(place_new(4, 1, 40, 0)).add(show_frame());
    // States a clip depth and nothing else, so the mask must keep its shape while its layer grows
    // to include depth 4.
    PlaceObject2 deeper;
    deeper.depth = 1;
    deeper.move = true;
    deeper.clip_depth = 4;
    movie.add(deeper).add(show_frame());
    std::vector<std::string> dumps = play(movie, 2);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0],
              "root MovieClip frame 1/2 playing\n"
              "  1: Shape #2 clip 3\n"
              "  2: Shape #1\n"
              "  3: Shape #1 at 20,0\n"
              "  4: Shape #1 at 40,0\n");
    // Skips the root's line and compares exactly the next 21 characters, the mask's line with its
    // line break.
    EXPECT_EQ(dumps[1].substr(dumps[1].find('\n') + 1, 21), "  1: Shape #2 clip 4\n");
}

TEST_F(PlayedMovie, TheTickReclaimsDetachedTreesOnceNothingHoldsThem) {
    using namespace movie_tests;
    Movie movie;
    movie.add(shape_tag(1, 10)).add(place_new(1, 1)).add(show_frame());
    // One frame is enough to get a running player; the dumps are not needed. The loose tree is
    // then built by hand and never added to the stage.
    play(movie, 1);
    ASSERT_NE(played, nullptr);
    DisplayNode *loose = lumo_create_dynamic_sprite(played);
    DisplayNode *child = lumo_create_dynamic_shape(played);
    ASSERT_EQ(lumo_add_child_at(played, loose, -1, child), 1);
    child->pin_count = 1;
    uint32_t live = played->live_nodes;
    // The clock has to move on before each tick, so that the tick has time to play and does its
    // reclaiming.
    LumoPlayerDebugSetTime(played, 2.0);
    LumoPlayerTickRS(played);
    EXPECT_EQ(played->live_nodes, live) << "a pinned child keeps its tree";
    EXPECT_EQ(played->detached_list, loose);
    child->pin_count = 0;
    LumoPlayerDebugSetTime(played, 3.0);
    LumoPlayerTickRS(played);
    // One tick after the pin is gone, the sprite and its child are both freed, without any
    // explicit call to reclaim.
    EXPECT_EQ(played->live_nodes, live - 2);
    EXPECT_EQ(played->detached_list, nullptr);
    EXPECT_EQ(check_display_lists(played), "");
}

// Placements that name a class find the export of that name in the libraries the movie uses.
TEST_F(PlayedMovie, ClassNamesFindLibraryExports) {
    using namespace movie_tests;
    Movie shared;
    shared.add(shape_tag(1, 30)).add(export_assets({{1, "Star"}}));
    // The library is registered before the movie that imports from it is created, so that the
    // import can be resolved by name.
    ASSERT_GE(library("shared.swf", shared), 0);
    Movie movie;
    movie.add(import_assets2("shared.swf", {{50, "Star"}}));
    PlaceObject3 by_class;
    by_class.depth = 1;
    // Only the class name is given and no character id, so the definition has to be found through
    // the name alone.
    by_class.class_name = std::string("Star");
    PlaceObject3 unknown;
    unknown.depth = 2;
    unknown.class_name = std::string("Nope");
    movie.add(by_class).add(unknown).add(show_frame());
    std::vector<std::string> dumps = play(movie, 1);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0],
              "root MovieClip frame 1/1 playing\n"
              "  1: Shape #1\n");
    // The definition is the library's own: slot 0 is the library registered above, and the dump
    // shows its id there, 1, not the 50 under which the movie imports it.
    EXPECT_EQ(lumo_dispobj_at_depth(&played->root_node, 1)->definition->library_slot, 0);
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED),
              (std::vector<std::string>{"Lumo Warning: Timeline tried to create object of unknown class Nope"}));
}

TEST_F(PlayedMovie, DefinitionsThatContainThemselvesAreNotCreatedInsideThemselves) {
    // A button naming itself, two buttons naming each other and a sprite placing itself would recurse
    // without end; the inner copy is refused with a warning and the movie plays on.
    using namespace movie_tests;
    // Builds a button with a single record, which keeps the default states of ButtonEntry and
    // names the inner character.
    auto button = [](uint16_t id, uint16_t inner) {
        DefineButton2 b;
        b.id = id;
        ButtonEntry entry;
        entry.id = inner;
        b.records.push_back(entry);
        return b.tag();
    };
    DefineSprite self(12);
    self.add(place_new(1, 12)).add(show_frame());
    Movie movie;
    movie.add(button(5, 5)).add(button(6, 7)).add(button(7, 6)).add(self);
    movie.add(place_new(1, 5)).add(place_new(2, 6)).add(place_new(3, 12)).add(show_frame());
    std::vector<std::string> dumps = play(movie, 2);
    ASSERT_EQ(dumps.size(), 2u);
    // Button 6 may contain button 7, as that is not yet a repetition. The refusal comes one level
    // further down, where 7 asks for 6 again, so the whole chain of ancestors counts and not just
    // the direct parent.
    EXPECT_NE(dumps[0].find("1: Button #5 state up\n  2: Button #6 state up\n    [hit] Button #7"),
              std::string::npos)
        << dumps[0];
    EXPECT_NE(dumps[0].find("3: MovieClip #12"), std::string::npos) << dumps[0];
    // The bound is deliberately loose: it allows for the state containers of the buttons but would
    // be passed at once if the nesting went on.
    EXPECT_LT(played->live_nodes, 64u);
    bool warned = false;
    for (const auto &r : log->reports)
        if (r.code == 106 && r.text.find("contains itself") != std::string::npos) warned = true;
    EXPECT_TRUE(warned);
}

TEST_F(PlayedMovie, SpritesInButtonStatesShowTheirFirstFrameWhenTheButtonAppears) {
    // The up state is a sprite whose first frame places a shape: it is there on the tick the button
    // is placed, as a sprite placed by the timeline is, not one tick later.
    using namespace movie_tests;
    // The two frames put the shape in different places, so the dumps tell which frame the sprite
    // shows and that it goes on playing inside the button.
    DefineSprite inner(4);
    inner.add(place_new(1, 1)).add(show_frame()).add(move_to(1, 5, 0)).add(show_frame());
    DefineButton2 button;
    button.id = 5;
    ButtonEntry up;
    up.states = button_state::Up;
    up.id = 4;
    ButtonEntry hit;
    hit.states = button_state::HitTest;
    hit.id = 1;
    button.records = {up, hit};
    Movie movie;
    movie.add(shape_tag(1, 10)).add(inner).add(button.tag());
    // The button comes in frame 2, so it is created during a tick and not at start-up, where the
    // first frame is built on a path of its own.
    movie.add(show_frame()).add(place_new(1, 5)).add(show_frame()).add(show_frame());
    std::vector<std::string> dumps = play(movie, 3);
    ASSERT_EQ(dumps.size(), 3u);
    // The up sprite is in frame 1 with its shape already there, while the empty containers for
    // over and down stay at frame 0 because they have not been shown.
    EXPECT_EQ(dumps[1],
              "root MovieClip frame 2/3 playing\n"
              "  1: Button #5 state up\n"
              "    [hit] Shape #1\n"
              "    [up] MovieClip #4 frame 1/2 playing\n"
              "      1: Shape #1\n"
              "    [over] Sprite frame 0/1 playing\n"
              "    [down] Sprite frame 0/1 playing\n");
    EXPECT_NE(dumps[2].find("    [up] MovieClip #4 frame 2/2 playing\n      1: Shape #1 at 5,0\n"), std::string::npos)
        << dumps[2];
}
