// Display-tree test helpers: a fixture with a player whose display roots exist, hand-made definitions
// (shapes with a box, sprites, buttons), nodes placed through the display operations, the readable dump
// of lumo_debug_dump_display_tree as a string, and a checker of the list invariants (every node on
// exactly one list, links that agree with each other, depth tables that point at children).
#ifndef LUMO_TEST_DISPLAY_DUMP_H
#define LUMO_TEST_DISPLAY_DUMP_H

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "lumo_player.h"
#include "player_support.h"
#include "swf_display.h"
#include "swf_font.h"
#include "swf_shape.h"
#include "swf_timeline.h"

// The readable dump of a node's tree (the stage when null), optionally with the detached nodes.
inline std::string dump_tree(Lumo *player, const DisplayNode *node = nullptr, bool detached = false) {
    int32_t length = lumo_debug_dump_display_tree(player, node, detached ? 1 : 0, nullptr, 0);
    std::string text((size_t)length + 1, '\0');
    lumo_debug_dump_display_tree(player, node, detached ? 1 : 0, &text[0], length + 1);
    text.resize((size_t)length);
    return text;
}

// Checks the list invariants of a player's display trees; returns "" when sound, else what is wrong.
// Counts the nodes it reaches (the embedded root and stage not included) against the live count.
inline std::string check_display_lists(Lumo *player) {
    std::ostringstream problems;
    std::map<const DisplayNode *, int> seen;
    std::function<void(const DisplayNode *)> walk = [&](const DisplayNode *node) {
        if (++seen[node] > 1) {
            problems << "node " << node << " reached twice\n";
            return;
        }
        if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
            if (node->first_child != nullptr || node->child_count != 0) problems << "a button with a child list\n";
            for (int32_t slot = 0; slot < node->depth_table_size && slot < LUMO_BUTTON_SLOTS; slot++) {
                const DisplayNode *state = node->depth_table[slot];
                if (state == nullptr) continue;
                if (state->parent != node) problems << "button state " << slot << " has another parent\n";
                if (state->next_sibling != nullptr || state->prev_sibling != nullptr)
                    problems << "button state " << slot << " sits on a sibling list\n";
                walk(state);
            }
            return;
        }
        const DisplayNode *previous = nullptr;
        uint32_t count = 0;
        bool cursor_seen = node->child_cursor == nullptr;
        for (const DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling, count++) {
            if (child == node->child_cursor) {
                cursor_seen = true;
                if (node->child_cursor_index != (int32_t)count)
                    problems << "the cursor of " << node << " says " << node->child_cursor_index << " at position "
                             << count << "\n";
            }
            if (child->parent != node) problems << "child " << child << " names another parent\n";
            if (child->prev_sibling != previous) problems << "child " << child << " has a wrong previous link\n";
            if (child->depth >= 0) {
                if (child->depth >= node->depth_table_size || node->depth_table[child->depth] != child)
                    problems << "child at depth " << child->depth << " is not in the depth table\n";
            }
            previous = child;
            walk(child);
        }
        if (node->last_child != previous) problems << "wrong last child of " << node << "\n";
        if (node->child_count != count)
            problems << node << " counts " << node->child_count << " children of " << count << "\n";
        if (!cursor_seen) problems << "the cursor of " << node << " is not one of its children\n";
        for (int32_t d = 0; d < node->depth_table_size; d++) {
            const DisplayNode *entry = node->depth_table[d];
            if (entry != nullptr && (entry->parent != node || entry->depth != d))
                problems << "depth table entry " << d << " is not a child at that depth\n";
        }
    };
    walk(&player->stage_node);
    const DisplayNode *previous = nullptr;
    for (const DisplayNode *d = player->detached_list; d != nullptr; d = d->next_sibling) {
        if (d->parent != nullptr) problems << "detached node " << d << " has a parent\n";
        if (d->prev_sibling != previous) problems << "detached node " << d << " has a wrong previous link\n";
        previous = d;
        walk(d);
    }
    size_t reached = seen.size() - seen.count(&player->stage_node) - seen.count(&player->root_node);
    if (reached != player->live_nodes)
        problems << "reached " << reached << " nodes, live count " << player->live_nodes << "\n";
    return problems.str();
}

struct DisplayFixture : PlayerFixture {
    std::deque<ShapeDef> shape_defs;
    std::deque<MovieClipDef> clip_defs;
    std::deque<SimpleButtonDef> button_defs;
    Lumo *player_ = nullptr;
    uint16_t next_id = 100;

    // A player of a one-frame movie with its display roots, the stage scale 1.
    Lumo *player() {
        if (player_ == nullptr) {
            player_ = create(swfw::Movie().add(swfw::show_frame()));
            if (player_ != nullptr) {
                // Display pixels equal stage pixels unless a test says otherwise.
                player_->stage_scale_x = player_->stage_scale_y = 1.0f;
                player_->stage_node.matrix[0] = player_->stage_node.matrix[3] = 1.0f;
            }
        }
        return player_;
    }

    // A cleared definition of this record with its head filled (the next id, no library).
    template <typename Def>
    Def *new_def(std::deque<Def> &store, uint8_t kind) {
        store.emplace_back();
        Def *definition = &store.back();
        memset(definition, 0, sizeof *definition);
        definition->head.kind = kind;
        definition->head.library_slot = -1;
        definition->head.id = next_id++;
        return definition;
    }

    ShapeDef *shape_def(float x0, float y0, float x1, float y1) {
        ShapeDef *shape = new_def(shape_defs, LUMO_KIND_SHAPE);
        shape->bounds[0] = x0;
        shape->bounds[1] = y0;
        shape->bounds[2] = x1;
        shape->bounds[3] = y1;
        return shape;
    }
    MovieClipDef *clip_def(uint16_t frames = 1, uint32_t depth_count = 0) {
        MovieClipDef *clip = new_def(clip_defs, LUMO_KIND_MOVIE_CLIP);
        clip->frame_count = frames;
        clip->depth_count = depth_count;
        return clip;
    }

    DisplayNode *place(DisplayNode *parent, int32_t depth, CharacterDef *definition) {
        return lumo_create_and_place_dispobj(player(), parent, depth, definition, nullptr, nullptr, nullptr, 0, 0, 0,
                                             0);
    }
    DisplayNode *add_shape(DisplayNode *parent, int32_t depth, float x0, float y0, float x1, float y1) {
        return place(parent, depth, &shape_def(x0, y0, x1, y1)->head);
    }
    DisplayNode *add_sprite(DisplayNode *parent, int32_t depth) { return place(parent, depth, &clip_def()->head); }
    // A detached shape node.
    DisplayNode *make_shape(float x0, float y0, float x1, float y1) {
        return place(nullptr, -1, &shape_def(x0, y0, x1, y1)->head);
    }
    // A button without records: four empty container sprites in its state slots.
    DisplayNode *add_button(DisplayNode *parent, int32_t depth) {
        return place(parent, depth, &new_def(button_defs, LUMO_KIND_SIMPLE_BUTTON)->head);
    }
    // Replaces a button's state object by a detached node.
    void put_state(DisplayNode *button, int32_t slot, DisplayNode *object) {
        DisplayNode *old = button->depth_table[slot];
        if (old != nullptr) lumo_remove_dispobj(player(), old, 0, 1, 0);
        lumo_dispobj_unlink_detached(player(), object);
        object->parent = button;
        object->depth = slot;
        button->depth_table[slot] = object;
    }
    static void set_matrix(DisplayNode *node, float a, float c, float b, float d, float tx, float ty) {
        const float m[6] = {a, c, b, d, tx, ty};
        memcpy(node->matrix, m, sizeof m);
    }
};

#endif
