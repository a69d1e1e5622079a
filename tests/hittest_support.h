// Helpers of the hit-testing and button tests: shape definitions built by hand (outlines of PathVertex
// runs with chosen fill indexes), and a fixture that decodes a SWF writer movie, places its definitions
// on the main timeline or in containers, refreshes the world bounds and moves the mouse.
#ifndef LUMO_TEST_HITTEST_SUPPORT_H
#define LUMO_TEST_HITTEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "player_support.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_hittest.h"
#include "swf_shape.h"

namespace hittest {

// A shape definition held by the test: outlines of vertices with explicit fill indexes (pixels).
class HandShape {
public:
    HandShape() { def_.head.kind = LUMO_KIND_SHAPE; }
    HandShape(const HandShape &) = delete;
    HandShape &operator=(const HandShape &) = delete;

    // Starts a new outline; the following calls add to it.
    HandShape &run() {
        runs_.emplace_back();
        return *this;
    }
    // An outline with no vertices at all.
    HandShape &empty_run() {
        runs_.emplace_back();
        empty_.push_back(runs_.size() - 1);
        return *this;
    }
    HandShape &move(float x, float y, uint16_t fill0, uint16_t fill1) {
        f0_ = fill0, f1_ = fill1;
        return add(LUMO_PATH_MOVE, x, y, 0, 0);
    }
    HandShape &line(float x, float y) { return add(LUMO_PATH_LINE, x, y, 0, 0); }
    HandShape &line_with(float x, float y, uint16_t fill0, uint16_t fill1) {
        f0_ = fill0, f1_ = fill1;
        return line(x, y);
    }
    HandShape &curve(float cx, float cy, float x, float y) { return add(LUMO_PATH_CURVE, x, y, cx, cy); }
    HandShape &raw(uint8_t type, float x, float y) { return add(type, x, y, 0, 0); }
    // A closed rectangle, clockwise on screen (y down), every edge with the two fill indexes.
    HandShape &rectangle(float x0, float y0, float x1, float y1, uint16_t fill0, uint16_t fill1) {
        return move(x0, y0, fill0, fill1).line(x1, y0).line(x1, y1).line(x0, y1).line(x0, y0);
    }
    // A circle from eight quadratic curves (control points on the tangents).
    HandShape &circle(float cx, float cy, float r, uint16_t fill0) {
        const double pi = 3.14159265358979323846;
        move(cx + r, cy, fill0, 0);
        for (int i = 1; i <= 8; i++) {
            double a0 = (i - 1) * pi / 4, a1 = i * pi / 4, am = (a0 + a1) / 2;
            double rc = r / std::cos(pi / 8);
            curve((float)(cx + rc * std::cos(am)), (float)(cy + rc * std::sin(am)), (float)(cx + r * std::cos(a1)),
                  (float)(cy + r * std::sin(a1)));
        }
        return *this;
    }
    HandShape &bounds(float x0, float y0, float x1, float y1) {
        fixed_bounds_ = true;
        bounds_[0] = x0, bounds_[1] = y0, bounds_[2] = x1, bounds_[3] = y1;
        return *this;
    }
    HandShape &kind(uint8_t k) {
        def_.head.kind = k;
        return *this;
    }

    // The definition as it stands (bounds over every vertex unless set).
    ShapeDef *def() {
        outlines_.assign(runs_.size(), ShapeOutline());
        float box[4] = {0, 0, 0, 0};
        bool any = false;
        for (size_t i = 0; i < runs_.size(); i++) {
            ShapeOutline &o = outlines_[i];
            bool empty = false;
            for (size_t e : empty_)
                if (e == i) empty = true;
            o.vertices = empty || runs_[i].empty() ? nullptr : runs_[i].data();
            o.vertex_count = (int32_t)runs_[i].size();
            for (const PathVertex &v : runs_[i]) {
                if (!any) box[0] = box[2] = v.x, box[1] = box[3] = v.y, any = true;
                box[0] = std::fmin(box[0], std::fmin(v.x, v.type == LUMO_PATH_CURVE ? v.cx : v.x));
                box[1] = std::fmin(box[1], std::fmin(v.y, v.type == LUMO_PATH_CURVE ? v.cy : v.y));
                box[2] = std::fmax(box[2], std::fmax(v.x, v.type == LUMO_PATH_CURVE ? v.cx : v.x));
                box[3] = std::fmax(box[3], std::fmax(v.y, v.type == LUMO_PATH_CURVE ? v.cy : v.y));
            }
        }
        def_.info.outline_count = (uint16_t)outlines_.size();
        def_.info.outlines = outlines_.empty() ? nullptr : outlines_.data();
        for (int i = 0; i < 4; i++) def_.bounds[i] = fixed_bounds_ ? bounds_[i] : box[i];
        return &def_;
    }

private:
    HandShape &add(uint8_t type, float x, float y, float cx, float cy) {
        if (runs_.empty()) runs_.emplace_back();
        PathVertex v = {};
        v.x = x, v.y = y, v.cx = cx, v.cy = cy, v.type = type, v.fill0 = f0_, v.fill1 = f1_;
        runs_.back().push_back(v);
        return *this;
    }

    ShapeDef def_ = {};
    std::deque<std::vector<PathVertex>> runs_;
    std::vector<size_t> empty_;
    std::vector<ShapeOutline> outlines_;
    uint16_t f0_ = 0, f1_ = 0;
    bool fixed_bounds_ = false;
    float bounds_[4] = {0, 0, 0, 0};
};

// A rectangle path in a writer shape that sets both fill indexes (the writer's rectangle leaves a 0
// index unchanged).
inline swfw::Shape &rect_path(swfw::Shape &shape, double x0, double y0, double x1, double y1, uint32_t fill0,
                              uint32_t fill1 = 0) {
    using swfw::twips;
    return shape.change(swfw::StyleChange().move_to(twips(x0), twips(y0)).set_fill0(fill0).set_fill1(fill1))
        .hline(twips(x1 - x0))
        .vline(twips(y1 - y0))
        .hline(twips(x0 - x1))
        .vline(twips(y0 - y1));
}

// A player decoded from a movie, with its display roots made; places definitions and script-made
// containers, refreshes the world bounds (the bounds pass from the stage) and searches at a point.
struct HitTree : PlayerFixture {
    Lumo *player = nullptr;

    void load(const swfw::Movie &movie) {
        player = create(movie);
        ASSERT_NE(nullptr, player) << "the movie did not load";
        lumo_init_display_nodes(player);
    }
    const ShapeDef *shape(uint16_t id) const {
        return (const ShapeDef *)lumo_dictionary_lookup(player, id, LUMO_KIND_SHAPE);
    }
    CharacterDef *def(uint16_t id) const { return lumo_dictionary_lookup(player, id, LUMO_KIND_NONE); }
    DisplayNode *root() const { return &player->root_node; }
    DisplayNode *stage() const { return &player->stage_node; }

    static DisplayNode *at(DisplayNode *node, float x, float y) {
        node->matrix[4] = x, node->matrix[5] = y;
        return node;
    }
    // The definition's node at a depth of the parent, moved to (x, y) of the parent's space.
    DisplayNode *place(DisplayNode *parent, int32_t depth, uint16_t id, float x = 0, float y = 0) {
        CharacterDef *definition = def(id);
        EXPECT_NE(nullptr, definition) << "no definition " << id;
        if (definition == nullptr) return nullptr;
        DisplayNode *node = lumo_create_and_place_dispobj(player, parent, depth, definition, nullptr, nullptr,
                                                          nullptr, 0, 0, 0, 0);
        EXPECT_NE(nullptr, node);
        return node != nullptr ? at(node, x, y) : nullptr;
    }
    // A script-made sprite at a depth of the parent (depth -1: appended as a script child).
    DisplayNode *sprite(DisplayNode *parent, int32_t depth, float x = 0, float y = 0) {
        DisplayNode *node = lumo_create_dynamic_sprite(player);
        if (depth >= 0)
            lumo_place_at_depth(player, node, parent, depth, 0);
        else
            EXPECT_EQ(1, lumo_add_child_at(player, parent, -1, node));
        return at(node, x, y);
    }
    // A script-made node appended to a container.
    DisplayNode *append(DisplayNode *parent, DisplayNode *node, float x = 0, float y = 0) {
        EXPECT_EQ(1, lumo_add_child_at(player, parent, -1, node));
        return at(node, x, y);
    }
    // A definition's node appended to a container as a script child (depth -1).
    DisplayNode *append(DisplayNode *parent, uint16_t id, float x = 0, float y = 0) {
        DisplayNode *node = lumo_create_and_place_dispobj(player, nullptr, -1, def(id), nullptr, nullptr, nullptr,
                                                          0, 0, 0, 0);
        return append(parent, node, x, y);
    }

    // Script drawing held by the test: the node shows the shape as its run-time shape until the end.
    DisplayNode *draw(DisplayNode *node, HandShape &shape) {
        node->runtime_shape = shape.def();
        drawn_.push_back(node);
        return node;
    }
    void TearDown() override {
        for (DisplayNode *node : drawn_) node->runtime_shape = nullptr;  // not the player's to free
        drawn_.clear();
        PlayerFixture::TearDown();
    }

    void refresh() {
        static const float identity[6] = {1, 0, 0, 1, 0, 0};
        lumo_fontcache_scan_stage(player, identity);
    }
    void mouse(float x, float y) {
        player->mouse_pixels[0] = x;
        player->mouse_pixels[1] = y;
    }
    // The object under the mouse at a display point, after a bounds pass.
    DisplayNode *target(float x, float y) {
        mouse(x, y);
        refresh();
        return lumo_search_mouse_target(player);
    }
    DisplayNode *leaf() const { return player->leaf_under_mouse; }
    // The object test of a node with its display world matrix, at a display point.
    int32_t covers(DisplayNode *node, float x, float y, int32_t force = 0) {
        refresh();
        float world[6];
        lumo_get_world_matrix_3d(player, node, world);
        return lumo_hit_test_object_at(player, node, world, force, x, y);
    }

private:
    std::vector<DisplayNode *> drawn_;
};

// A square shape definition from (0, 0) to (size, size) pixels, filled with a solid colour.
inline swfw::Tag square_tag(uint16_t id, double size) {
    swfw::Shape shape;
    shape.fills = {swfw::Fill::solid({255, 0, 0})};
    rect_path(shape, 0, 0, size, size, 1);
    return swfw::DefineShape{3, id, swfw::Rect::pixels(0, 0, size, size), shape}.tag();
}

}  // namespace hittest

#endif
