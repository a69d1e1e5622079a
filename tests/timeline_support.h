// Helpers of the timeline, tick and timeline-sound tests: small shape definitions, a fixture that starts a
// player from a SWF writer movie on a fixed debug clock (its main timeline's first frame built as the
// start-up builds it) and ticks it one frame period at a time, and short texts of what a clip shows.
#ifndef LUMO_TEST_TIMELINE_SUPPORT_H
#define LUMO_TEST_TIMELINE_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_config.h"
#include "player_support.h"
#include "swf_display.h"
#include "swf_play.h"
#include "swf_playhead.h"
#include "swf_timeline.h"

namespace timeline {

// A 10 x 10 pixel square shape definition.
inline swfw::Tag square(uint16_t id) {
    swfw::Shape shape;
    shape.fills = {swfw::Fill::solid(swfw::Color(200, 40, 40))};
    shape.rectangle(0, 0, 200, 200, 1);
    return swfw::DefineShape(1, id, swfw::Rect::twips(0, 0, 200, 200), shape).tag();
}

// Place a new object (id) at a depth, optionally at x pixels.
inline swfw::Tag place(uint16_t depth, uint16_t id, double x = 0, const char *name = nullptr) {
    swfw::PlaceObject2 p;
    p.depth = depth;
    p.id = id;
    p.matrix = swfw::Matrix::translate(swfw::twips(x), 0);
    if (name != nullptr) p.name = std::string(name);
    return p.tag();
}
// Move the object at a depth to x pixels.
inline swfw::Tag move(uint16_t depth, double x) {
    swfw::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.matrix = swfw::Matrix::translate(swfw::twips(x), 0);
    return p.tag();
}
// Replace the object at a depth by a new one of another definition, without a matrix.
inline swfw::Tag replace(uint16_t depth, uint16_t id) {
    swfw::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.id = id;
    return p.tag();
}

// "depth:#id" of each child in drawing order, with "@x" when the object is not at x 0, and "*" when the
// object is a clip, followed by its frame; space separated.
inline std::string shown(const DisplayNode *clip) {
    std::string out;
    for (const DisplayNode *child = clip->first_child; child != nullptr; child = child->next_sibling) {
        if (!out.empty()) out += ' ';
        out += std::to_string(child->depth) + ":#" + std::to_string(child->definition ? child->definition->id : 0);
        if (child->matrix[4] != 0.0f) {
            char x[32];
            snprintf(x, sizeof x, "@%g", (double)child->matrix[4]);
            out += x;
        }
        if (child->kind == LUMO_KIND_MOVIE_CLIP) out += "*" + std::to_string(child->current_frame);
    }
    return out;
}

struct TimelineFixture : PlayerFixture {
    Lumo *player = nullptr;
    double now = 1.0;

    void TearDown() override {
        lumo_behavior_timeline = 0x7FFFFFFF;
        PlayerFixture::TearDown();
    }

    // Creates the player, runs the start-up and builds the main timeline's first frame.
    Lumo *start(const swfw::Movie &movie) {
        player = create(movie);
        if (player == nullptr) return nullptr;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        lumo_build_root_movie(player);
        return player;
    }
    double period() const { return player->frame_period; }
    // Moves the clock on by one frame period and ticks (drawing in between, so that no frame is dropped).
    void tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            now += period();
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
            LumoPlayerTickRS(player);
        }
    }
    DisplayNode *root() { return &player->root_node; }
    std::string shown() { return timeline::shown(root()); }
    uint32_t frame() { return player->root_node.current_frame; }
    DisplayNode *at(uint16_t depth, DisplayNode *clip = nullptr) {
        return lumo_dispobj_at_depth(clip != nullptr ? clip : root(), depth);
    }
    // The root's command list as decoded, and its depth count.
    FrameCommand *commands() { return player->root_timeline.head; }
    uint32_t depth_count() { return player->root_deepest_depth + 1; }
};

}  // namespace timeline

#endif
