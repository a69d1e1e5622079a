// Display objects for native suites without a movie: display nodes made and linked by hand under the
// player's root (optionally showing a shape definition of a given size) and script objects bound to them,
// as the display wrappers bind theirs. Being in the player's tree, the nodes are visited by the collector
// as a movie's are. They live in the fixture and are unlinked from the player at the end.
#pragma once

#include <cstring>
#include <deque>

#include "as3_native_test.h"
#include "lumo_player.h"
#include "swf_display.h"
#include "swf_shape.h"

class As3DisplayTest : public As3NativeTest {
protected:
    std::deque<DisplayNode> nodes;
    std::deque<ShapeDef> shapes;

    void SetUp() override {
        As3NativeTest::SetUp();
        if (!player) return;
        DisplayNode *stage = &player->stage_node, *root = &player->root_node;
        lumo_dispobj_init_record(stage);
        lumo_dispobj_init_record(root);
        stage->kind = root->kind = LUMO_KIND_MOVIE_CLIP;
        link(stage, root);
    }
    void TearDown() override {
        if (player) {
            for (DisplayNode *top : {&player->stage_node, &player->root_node}) {
                top->first_child = top->last_child = top->child_cursor = nullptr;
                top->child_count = 0;
                top->kind = LUMO_KIND_NONE;
            }
        }
        if (player) player->live_nodes = 0;
        for (DisplayNode &n : nodes) {
            lumo_display_root_unlink(player, &n);
            lumo_dispobj_free_filters(player, &n);
            if (n.bitmap_data) as3vm_handle_release(vm, n.bitmap_data);
        }
        As3NativeTest::TearDown();
    }
    // Links as the player does, so that the nodes' counts of their trees hold; each node made here counts
    // as live while it is in the tree.
    void link(DisplayNode *parent, DisplayNode *child) {
        lumo_dispobj_set_parent(player, child, parent);
        lumo_dispobj_link_child(parent, parent->last_child, child);
    }
    // A node under the parent (null: the root), showing a width x height shape when width is above 0.
    DisplayNode *node(DisplayNode *parent = nullptr, float width = 0, float height = 0) {
        nodes.emplace_back();
        DisplayNode *n = &nodes.back();
        lumo_dispobj_init_record(n);
        player->live_nodes++;
        link(parent ? parent : &player->root_node, n);
        if (width > 0) {
            shapes.emplace_back();
            ShapeDef *shape = &shapes.back();
            std::memset(shape, 0, sizeof *shape);
            shape->head.kind = LUMO_KIND_SHAPE;
            shape->head.id = 1;
            shape->bounds[2] = width;
            shape->bounds[3] = height;
            n->kind = LUMO_KIND_SHAPE;
            n->definition = &shape->head;
        }
        return n;
    }
    // A kept script object of the class over the node (null: a display object without a node).
    As3Value *object_for(DisplayNode *n, const char *class_name = "Shape") {
        As3Value *object = keep(Arg::instance(class_name));
        *(DisplayNode **)((uint8_t *)as3_to_object(*object) + 40) = n;
        return object;
    }
};
