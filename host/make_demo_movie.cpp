// Writes the demo movie that scripts/play shows: a 320 x 240 stage at 24 fps with a gradient ground, a
// stroked sun with a radial gradient, and a spinning red square (a sprite) that crosses the stage.
// Usage: lumo-make-demo-movie OUTPUT.swf [--compressed]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "swf_writer.h"

using namespace swfw;

namespace {

const double kPi = 3.14159265358979323846;

enum : uint16_t { kGround = 1, kSun = 2, kSquare = 3, kSpinner = 4 };
enum : uint16_t { kDepthGround = 1, kDepthSun = 2, kDepthSpinner = 3 };
const int kCrossingFrames = 24;

// A gradient square spans 32768 twips; this maps it onto a box of the given size and centre.
Matrix gradient_box(double width, double height, double cx, double cy) {
    return Matrix::affine(width / 32768.0, 0, 0, height / 32768.0, (int32_t)std::lround(cx), (int32_t)std::lround(cy));
}

// A circle of eight quadratic curves, starting on the right; deltas follow rounded absolute points, so the
// outline closes exactly.
void circle(Shape &s, int32_t cx, int32_t cy, double r, const StyleChange &styles) {
    int32_t x = cx + (int32_t)std::lround(r), y = cy;
    StyleChange start = styles;
    s.change(start.move_to(x, y));
    double control_r = r / std::cos(kPi / 8);
    for (int k = 0; k < 8; k++) {
        double mid = (k + 0.5) * kPi / 4, end = (k + 1) * kPi / 4;
        int32_t qx = cx + (int32_t)std::lround(control_r * std::cos(mid));
        int32_t qy = cy + (int32_t)std::lround(control_r * std::sin(mid));
        int32_t ax = k == 7 ? cx + (int32_t)std::lround(r) : cx + (int32_t)std::lround(r * std::cos(end));
        int32_t ay = k == 7 ? cy : cy + (int32_t)std::lround(r * std::sin(end));
        s.curve(qx - x, qy - y, ax - qx, ay - qy);
        x = ax;
        y = ay;
    }
}

Movie demo_movie() {
    Movie movie;
    movie.version = 10;
    movie.stage(320, 240).rate(24);
    FileAttributesFlags attributes;
    attributes.as3 = false;
    movie.add(file_attributes(attributes));
    movie.add(set_background_color(Color(0x1E, 0x2A, 0x44)));

    // Ground: the lower third of the stage, a vertical linear gradient from green to dark green.
    Shape ground;
    Gradient greens;
    greens.stops = {{0, Color(0x5C, 0xB8, 0x4A), 0, Color()}, {255, Color(0x1F, 0x5A, 0x24), 0, Color()}};
    Matrix vertical = Matrix::affine(0, 80 * 20 / 32768.0, -320 * 20 / 32768.0, 0, 160 * 20, 200 * 20);
    ground.fills = {Fill::linear(vertical, greens)};
    ground.rectangle(0, 160 * 20, 320 * 20, 240 * 20, 1);
    movie.add(DefineShape(3, kGround, Rect::pixels(0, 160, 320, 240), ground));

    // Sun: a radial gradient from pale yellow to orange, with a 2-pixel orange stroke.
    Shape sun;
    Gradient sunlight;
    sunlight.stops = {{0, Color(0xFF, 0xF6, 0xB0), 0, Color()}, {200, Color(0xFF, 0xC8, 0x30), 0, Color()},
                      {255, Color(0xFF, 0x8C, 0x10), 0, Color()}};
    sun.fills = {Fill::radial(gradient_box(60 * 20, 60 * 20, 0, 0), sunlight)};
    sun.lines = {Stroke::solid(40, Color(0xE0, 0x60, 0x10))};
    circle(sun, 0, 0, 30 * 20, StyleChange().set_fill0(1).set_line(1));
    movie.add(DefineShape(3, kSun, Rect::pixels(-31, -31, 31, 31), sun));

    // Square: solid red with a black stroke, centred on its origin so that it spins in place.
    Shape square;
    square.fills = {Fill::solid(Color(0xE0, 0x30, 0x30))};
    square.lines = {Stroke::solid(30, Color(0, 0, 0))};
    square.rectangle(-16 * 20, -16 * 20, 16 * 20, 16 * 20, 1, 0, 1);
    movie.add(DefineShape(1, kSquare, Rect::pixels(-17, -17, 17, 17), square));

    // Spinner: a sprite of eight frames that turns the square by a sixteenth of a turn a frame.
    DefineSprite spinner(kSpinner);
    for (int k = 0; k < 8; k++) {
        PlaceObject2 turn;
        turn.depth = 1;
        if (k == 0) {
            turn.id = kSquare;
        } else {
            turn.move = true;
        }
        turn.matrix = Matrix::rotate(k * kPi / 16);
        spinner.add(turn).add(show_frame());
    }
    movie.add(spinner);

    // Timeline: the scene on frame 1, then the spinner crosses the stage along a low arc.
    movie.add(frame_label("start"));
    PlaceObject2 ground_place;
    ground_place.depth = kDepthGround;
    ground_place.id = kGround;
    ground_place.matrix = Matrix::identity();
    movie.add(ground_place);
    PlaceObject2 sun_place;
    sun_place.depth = kDepthSun;
    sun_place.id = kSun;
    sun_place.matrix = Matrix::translate(250 * 20, 60 * 20);
    movie.add(sun_place);
    for (int f = 0; f < kCrossingFrames; f++) {
        double t = (double)f / (kCrossingFrames - 1);
        PlaceObject2 step;
        step.depth = kDepthSpinner;
        if (f == 0) {
            step.id = kSpinner;
            step.name = "spinner";
        } else {
            step.move = true;
        }
        double x = 30 + t * 260, y = 150 - 60 * std::sin(t * kPi);
        step.matrix = Matrix::translate(twips(x), twips(y));
        if (f == kCrossingFrames - 1) movie.add(frame_label("end"));
        movie.add(step).add(show_frame());
    }
    return movie;
}

}  // namespace

int main(int argc, char **argv) {
    const char *output = nullptr;
    bool compressed = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--compressed") == 0) {
            compressed = true;
        } else if (!output && argv[i][0] != '-') {
            output = argv[i];
        } else {
            std::fprintf(stderr, "lumo-make-demo-movie: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!output) {
        std::fprintf(stderr, "usage: lumo-make-demo-movie OUTPUT.swf [--compressed]\n");
        return 2;
    }
    Bytes file;
    try {
        Movie movie = demo_movie();
        movie.compressed(compressed);
        file = movie.bytes();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumo-make-demo-movie: %s\n", e.what());
        return 1;
    }
    std::FILE *f = std::fopen(output, "wb");
    if (!f) {
        std::fprintf(stderr, "lumo-make-demo-movie: cannot write %s\n", output);
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "lumo-make-demo-movie: cannot write %s\n", output);
        std::remove(output);
        return 1;
    }
    return 0;
}
