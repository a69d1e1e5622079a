// A busy frame for the drawing benchmarks, described once and emitted twice: as an SWF movie for the
// library (through the tests' SWF writer) and as the same paths, fills, strokes, bitmaps and text drawn
// by cairo. Hundreds of shapes with solid, gradient and bitmap fills and strokes, placed turned and scaled
// over a gradient background, and lines of static text in a movie font.
#ifndef LUMO_BENCH_BUSY_SCENE_H
#define LUMO_BENCH_BUSY_SCENE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "swf_writer.h"

namespace busy {

enum FillKind { SOLID, LINEAR, RADIAL, BITMAP };

struct Point {
    double x, y;
};

// One outline in the shape's own pixels: a start point and segments (a curve when it has a control).
struct Segment {
    // The control point is read only for curves; straight segments carry a dummy {0, 0}.
    Point to, control;
    bool curve;
};

// The path lies around the item's own origin, and position, angle and scale place it on the stage.
// The second colour matters only to the gradient fills, as the end stop.
struct Item {
    std::vector<Segment> path;
    Point start;
    FillKind fill;
    swfw::Color color, color2;
    double stroke_width;  // 0: none
    swfw::Color stroke;
    double x, y, angle, scale;
};

struct Glyph {
    Point start;
    std::vector<Segment> path;  // em units of 1024, y down
    double advance;             // em units
};

// Position and size are in pixels, and glyphs are indices into the scene's glyph list.
struct TextLine {
    double x, y, size;
    swfw::Color color;
    std::vector<int> glyphs;
};

struct Scene {
    int width = 1280, height = 720;
    std::vector<Item> items;
    std::vector<Glyph> glyphs;
    std::vector<TextLine> lines;
    std::vector<uint32_t> bitmap;  // 16 x 16, 0xAARRGGBB premultiplied
};

// A linear congruential generator that wraps at 32 bits. The low 8 bits are dropped because they
// repeat with short periods in such a generator, and callers take remainders, which depend on the
// low bits.
inline uint32_t next(uint32_t *state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}
// Takes one of 10,000 even steps and never reaches hi: from 10 to 40 the largest value is 39.997.
inline double uniform(uint32_t *state, double lo, double hi) { return lo + (hi - lo) * (next(state) % 10000) / 10000.0; }

inline Scene make_scene(int shapes = 400, int text_lines = 24) {
    Scene s;
    // The seed is fixed and every draw advances it, so adding, removing or moving a draw changes
    // all that follows.
    uint32_t rng = 12345;
    for (int i = 0; i < shapes; i++) {
        Item it;
        // Five kinds take turns: 0 an opaque polygon, 1 a radial blob, 2 a star with a solid fill,
        // 3 a linear blob, 4 a bitmap blob. The default 400 shapes give 80 of each.
        int kind = i % 5;
        double r = uniform(&rng, 10, 40);
        if (kind == 0 || kind == 2) {
            // A polygon of 5 to 8 corners, or a star.
            int n = 5 + (int)(next(&rng) % 4);
            for (int k = 0; k <= n; k++) {
                // Odd corners of kind 2 are pulled in to 0.45 of the radius: with r = 20 they lie
                // at 9 between corners at 20.
                double a = 2 * M_PI * (k % n) / n, rr = (kind == 2 && k % 2) ? r * 0.45 : r;
                Point p{std::cos(a) * rr, std::sin(a) * rr};
                if (k == 0) it.start = p;
                else it.path.push_back({p, {0, 0}, false});
            }
        } else {
            // A blob of four quadratic curves.
            it.start = {-r, 0};
            // Each curve joins two axis points with the corner of the bounding square as control.
            // Its middle lies at 0.75 r in both directions, 1.06 r from the centre, so the blob is
            // nearly round.
            it.path = {{{0, -r}, {-r, -r}, true}, {{r, 0}, {r, -r}, true}, {{0, r}, {r, r}, true}, {{-r, 0}, {-r, r}, true}};
        }
        it.fill = kind == 1 ? RADIAL : (kind == 3 ? LINEAR : (kind == 4 ? BITMAP : SOLID));
        // Alpha is 255 for kind 0 and 140 to 255 for the rest, so most shapes have to be blended
        // with what lies below.
        it.color = swfw::Color((uint8_t)(next(&rng) % 256), (uint8_t)(next(&rng) % 256), (uint8_t)(next(&rng) % 256),
                               (uint8_t)(kind == 0 ? 255 : 140 + next(&rng) % 116));
        it.color2 = swfw::Color((uint8_t)(next(&rng) % 256), (uint8_t)(next(&rng) % 256), (uint8_t)(next(&rng) % 256));
        // Blobs get width 0, which makes the outline function leave out the line style altogether.
        it.stroke_width = (kind == 0 || kind == 2) ? uniform(&rng, 1, 4) : 0;
        it.stroke = swfw::Color(20, 20, 30);
        it.x = uniform(&rng, 40, s.width - 40);
        it.y = uniform(&rng, 40, s.height - 40);
        it.angle = uniform(&rng, 0, 2 * M_PI);
        it.scale = uniform(&rng, 0.6, 1.8);
        s.items.push_back(it);
    }
    // Four glyphs: a bar, a block with a notch, a ring (two outlines) and a wedge.
    Glyph bar{{100, -700}, {{{400, -700}, {0, 0}, false}, {{400, 0}, {0, 0}, false}, {{100, 0}, {0, 0}, false}, {{100, -700}, {0, 0}, false}}, 520};
    Glyph block{{60, -700}, {{{560, -700}, {0, 0}, false}, {{560, 0}, {0, 0}, false}, {{310, -250}, {0, 0}, false}, {{60, 0}, {0, 0}, false}, {{60, -700}, {0, 0}, false}}, 640};
    Glyph wedge{{60, 0}, {{{300, -700}, {0, 0}, false}, {{540, 0}, {0, 0}, false}, {{60, 0}, {0, 0}, false}}, 600};
    Glyph ring{{80, -350}, {{{330, -700}, {80, -700}, true}, {{580, -350}, {580, -700}, true}, {{330, 0}, {580, 0}, true}, {{80, -350}, {80, 0}, true}}, 660};
    // The order fixes the glyph indices 0 to 3 that the text lines draw below and the codes A to D
    // that the movie's font assigns.
    s.glyphs = {bar, block, wedge, ring};
    for (int i = 0; i < text_lines; i++) {
        TextLine line;
        // Sizes run from 12 to 42 in steps of 6 and repeat; lines fill three columns, 420 pixels
        // apart, with rows 85 apart. The default 24 lines end at y = 635, within the stage.
        line.size = 12 + (i % 6) * 6;
        line.x = 20 + (i % 3) * 420;
        line.y = 40 + (i / 3) * 85;
        line.color = swfw::Color((uint8_t)(i * 37), 20, (uint8_t)(200 - i * 5));
        for (int k = 0; k < 14; k++) line.glyphs.push_back((int)(next(&rng) % 4));
        s.lines.push_back(line);
    }
    s.bitmap.resize(16 * 16);
    // A checkerboard of 4-pixel squares. Both colours are opaque, so their premultiplied and plain
    // values are the same.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) s.bitmap[y * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xFFE0A020u : 0xFF2060C0u;
    return s;
}

// Pixels to twips, 20 to the pixel, rounded to the nearest: 1.26 pixels is 25.2 and becomes 25.
inline int32_t tw(double px) { return (int32_t)std::lround(px * 20); }

inline swfw::Shape outline(const Item &it, const swfw::Fill &fill) {
    swfw::Shape sh;
    sh.fills = {fill};
    if (it.stroke_width > 0) sh.lines = {swfw::Stroke::solid((uint16_t)tw(it.stroke_width), it.stroke)};
    swfw::StyleChange c;
    // Style numbers start at 1 in SWF, with 0 meaning none, so 1 picks the only fill and the only
    // line.
    c.move_to(tw(it.start.x), tw(it.start.y)).set_fill1(1);
    if (it.stroke_width > 0) c.set_line(1);
    sh.change(c);
    Point at = it.start;
    for (const Segment &seg : it.path) {
        // Each end is rounded first and the difference taken afterwards, so rounding errors do not
        // add up along the path. Steps of 0.4 twips would all round to 0 by themselves, while the
        // positions 0.4, 0.8 and 1.2 give 0, 1 and 1. A curve's end is relative to its control
        // point.
        if (seg.curve)
            sh.curve(tw(seg.control.x) - tw(at.x), tw(seg.control.y) - tw(at.y), tw(seg.to.x) - tw(seg.control.x),
                     tw(seg.to.y) - tw(seg.control.y));
        else sh.line_general(tw(seg.to.x) - tw(at.x), tw(seg.to.y) - tw(at.y));
        at = seg.to;
    }
    return sh;
}

// Each character is defined before it is placed or referred to. Id 1 is the bitmap, 2 the
// background, 3 the font, 4 the text, and the items count up from 10, so the fixed ids must stay
// below that.
inline swfw::Movie movie(const Scene &s) {
    using namespace swfw;
    Movie m;
    m.frame = Rect::twips(0, 0, s.width * 20, s.height * 20);
    m.add(set_background_color(Color(240, 240, 235)));
    m.add(DefineBitsLossless::argb(2, 1, 16, 16, s.bitmap).tag());
    // The background: a full-stage linear gradient.
    Gradient bg;
    bg.stops = {{0, Color(200, 220, 240), 0, Color()}, {255, Color(250, 230, 200), 0, Color()}};
    Item back;
    back.start = {0, 0};
    back.path = {{{(double)s.width, 0}, {0, 0}, false}, {{(double)s.width, (double)s.height}, {0, 0}, false},
                 {{0, (double)s.height}, {0, 0}, false}, {{0, 0}, {0, 0}, false}};
    back.stroke_width = 0;
    // A gradient in SWF spans a square 32768 units wide around its origin. For 1280 pixels the
    // factor is 25600 / 32768 = 0.78125, and the matrix moves the centre to the middle of the
    // stage.
    double kb = s.width * 20.0 / 32768;
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, s.width, s.height),
                      outline(back, Fill::linear(Matrix::affine(kb, 0, 0, kb, tw(s.width / 2.0), tw(s.height / 2.0)), bg)))
              .tag());
    m.add(PlaceObject(2, 1).tag());
    uint16_t id = 10;
    for (size_t i = 0; i < s.items.size(); i++) {
        const Item &it = s.items[i];
        Fill fill = Fill::solid(it.color);
        double r = 40;
        // Stretches the gradient over 80 pixels, from -40 to 40, which covers the largest radius
        // make_scene draws.
        double k = 2 * r * 20 / 32768;
        Gradient g;
        g.stops = {{0, it.color, 0, Color()}, {255, it.color2, 0, Color()}};
        if (it.fill == LINEAR) fill = Fill::linear(Matrix::affine(k, 0, 0, k, 0, 0), g);
        if (it.fill == RADIAL) fill = Fill::radial(Matrix::affine(k, 0, 0, k, 0, 0), g);
        // A scale of 20 would show one bitmap pixel per stage pixel, so 40 doubles it. The
        // 16-pixel bitmap becomes a 32-pixel tile, and the shift of -16 centres one tile on the
        // shape.
        if (it.fill == BITMAP) fill = Fill::bitmap(1, Matrix::scale(2 * 20, 2 * 20, tw(-16), tw(-16)), fill::RepeatingBitmap);
        // The bounds hold a radius below 40 plus half of a stroke below 4 pixels; larger shapes
        // need larger bounds.
        m.add(DefineShape(3, id, Rect::pixels(-45, -45, 45, 45), outline(it, fill)).tag());
        // Depths follow the list from 10 up, so later items cover earlier ones, with the
        // background at depth 1 below them.
        m.add(PlaceObject(id, (uint16_t)(10 + i), Matrix::rotate(it.angle, it.scale, tw(it.x), tw(it.y))).tag());
        id++;
    }
    DefineFont2 font;
    font.id = 3;
    font.name = "Busy";
    for (const Glyph &g : s.glyphs) {
        Shape sh;
        // Glyph coordinates are em units and go in without the twips conversion; they are whole
        // numbers, so the casts lose nothing.
        sh.change(StyleChange().move_to((int32_t)g.start.x, (int32_t)g.start.y).set_fill0(1));
        Point at = g.start;
        for (const Segment &seg : g.path) {
            if (seg.curve)
                sh.curve((int32_t)(seg.control.x - at.x), (int32_t)(seg.control.y - at.y),
                         (int32_t)(seg.to.x - seg.control.x), (int32_t)(seg.to.y - seg.control.y));
            else sh.line_general((int32_t)(seg.to.x - at.x), (int32_t)(seg.to.y - at.y));
            at = seg.to;
        }
        font.glyphs.push_back(sh);
        // The size is read before the push, so the first glyph gets A, the next B, and so on.
        font.codes.push_back((uint16_t)('A' + font.codes.size()));
    }
    m.add(font.tag());
    DefineText text;
    text.version = 2;
    text.id = 4;
    text.bounds = Rect::pixels(0, 0, s.width, s.height);
    for (const TextLine &line : s.lines) {
        TextRun run;
        run.font_id = 3;
        run.height = (uint16_t)tw(line.size);
        run.color = line.color;
        // Positions must fit 16 bits, about 1638 pixels in twips. With 85 pixels per row of three,
        // that holds for up to 57 text lines.
        run.x = (int16_t)tw(line.x);
        run.y = (int16_t)tw(line.y);
        // Advances go from em units to pixels to twips: 520 at size 12 is 6.09 pixels, or 122
        // twips.
        for (int g : line.glyphs)
            run.glyphs.push_back({(uint32_t)g, tw(s.glyphs[(size_t)g].advance / 1024.0 * line.size)});
        text.records.push_back(run);
    }
    m.add(text.tag());
    // The text's depth is above the last item's: with 400 items they end at 409 and the text is at
    // 420.
    m.add(PlaceObject(4, (uint16_t)(20 + s.items.size())).tag());
    m.add(show_frame());
    return m;
}

}  // namespace busy

#endif
