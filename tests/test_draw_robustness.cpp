// Damaged movies through the whole drawing road: a busy movie (shapes with every kind of fill and stroke,
// bitmaps, text) and one of filters, masks, blend modes, morphs and scale-9, each cut short and with bytes
// changed at many places, are created and, when they load, drawn and ticked through the software
// rasteriser. Nothing may crash or read out of bounds (the sanitizer build checks), the scratch area and
// render-target levels come back whole, and the host's pairs stay balanced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../bench/busy_scene.h"
#include "backend_software.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

Bytes effects_movie() {
    Movie m;
    m.frame = Rect::pixels(0, 0, 64, 48);
    Shape square;
    square.fills = {Fill::solid(Color(200, 100, 50, 200))};
    square.lines = {Stroke::solid(40, Color(0, 0, 0))};
    square.rectangle(0, 0, 400, 400, 0, 1, 1);
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 20, 20), square).tag());
    DefineSprite sprite(2);
    sprite.add(PlaceObject(1, 1).tag()).add(show_frame());
    m.add(sprite.tag());
    m.add(define_scaling_grid(2, Rect::pixels(5, 5, 15, 15)));
    DefineMorphShape morph;
    morph.id = 3;
    morph.start_bounds = morph.end_bounds = Rect::pixels(0, 0, 20, 20);
    morph.fills = {Fill::morph_solid(Color(255, 0, 0), Color(0, 0, 255))};
    morph.start_edges.change(StyleChange().move_to(0, 0).set_fill0(1));
    morph.start_edges.line(400, 0).line(0, 400).line(-400, 0).line(0, -400);
    morph.end_edges.change(StyleChange().move_to(200, 0));
    morph.end_edges.line(200, 400).line(-200, 0).line(-200, 0).line(200, -400);
    m.add(morph.tag());
    PlaceObject2 mask;
    mask.depth = 1;
    mask.id = 1;
    mask.clip_depth = 3;
    m.add(mask.tag());
    PlaceObject3 filtered;
    filtered.depth = 2;
    filtered.id = 2;
    filtered.matrix = Matrix::scale(2, 1.5, 100, 100);
    filtered.filters = std::vector<Filter>{Filter::drop_shadow(Color(0, 0, 0, 128), 4, 4, 0.7, 3, 1),
                                           Filter::glow(Color(0, 255, 0), 3, 3, 2), Filter::blur(2, 2, 2),
                                           Filter::bevel(Color(0, 0, 0), Color(255, 255, 255), 2, 2, 1, 2, 1),
                                           Filter::gradient_glow({Color(255, 0, 0), Color(0, 0, 255)}, {0, 255}, 4, 4, 0.5, 2, 1)};
    filtered.blend_mode = 3;
    m.add(filtered.tag());
    PlaceObject2 half;
    half.depth = 3;
    half.id = 3;
    half.ratio = 20000;
    half.matrix = Matrix::translate(600, 300);
    m.add(half.tag());
    m.add(show_frame());
    return m.bytes();
}

struct Robustness : SoftwareFixture {
    void play(const Bytes &bytes) {
        Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (p == nullptr) return;
        start(p, 0, 64, 48);
        sw->set_player(p);
        double now = 1.0;
        for (int frame = 0; frame < 2; frame++) {
            LumoPlayerDraw(p);
            EXPECT_EQ(p->scratch_top, p->scratch_size);
            EXPECT_EQ(p->draw.level_index, 0);
            tick(p, &now);
        }
        sw->set_player(nullptr);
        LumoPlayerDestroy(p);
    }
};

TEST_F(Robustness, DamagedMoviesDrawOrFailCleanly) {
    std::vector<Bytes> movies = {busy::movie(busy::make_scene(40, 3)).bytes(), effects_movie()};
    uint32_t rng = 99;
    for (const Bytes &original : movies) {
        play(original);
        for (int cut = 1; cut <= 16; cut++) play(swfw::cut(original, original.size() * (size_t)cut / 17));
        for (int round = 0; round < 80; round++) {
            Bytes damaged = original;
            int changes = 1 + (int)(busy::next(&rng) % 4);
            for (int c = 0; c < changes; c++) {
                size_t at = 8 + busy::next(&rng) % (damaged.size() - 8);
                damaged[at] = (uint8_t)(busy::next(&rng) % 3 == 0 ? 0xFF : busy::next(&rng));
            }
            play(damaged);
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round;
                return;
            }
        }
    }
}

}  // namespace
