// Writes the demo movie that scripts/play shows and the example host plays: a 320 x 240 stage at 24 fps
// with a gradient ground, a stroked sun with a radial gradient and a spinning red square (a sprite) that
// crosses the stage and lands with a chime, under a title that the movie's script makes: a text field with a glow filter. The
// script (the document class Demo, assembled here) keeps a public score, registers addScore(points) for
// the host with ExternalInterface.addCallback (it adds the points, shows the score in the title and
// answers the new score), and on a click anywhere on the stage adds a point and asks the host through
// ExternalInterface.call("clicked", score) for a text to show instead; a host that answers no such call
// leaves the title as it is.
// Usage: lumo-make-demo-movie OUTPUT.swf [--compressed]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "abc_writer.h"
#include "swf_writer.h"

using namespace swfw;

namespace {

const double kPi = 3.14159265358979323846;

enum : uint16_t { kGround = 1, kSun = 2, kSquare = 3, kSpinner = 4, kChime = 5 };
enum : uint16_t { kDepthGround = 1, kDepthSun = 2, kDepthSpinner = 3 };
const int kCrossingFrames = 24;

// A gradient square spans 32768 twips; this maps it onto a box of the given size and centre.
Matrix gradient_box(double width, double height, double cx, double cy) {
    return Matrix::affine(width / 32768.0, 0, 0, height / 32768.0, (int32_t)std::lround(cx), (int32_t)std::lround(cy));
}

// A chime of two notes, a fifth apart, that die away: 16-bit mono PCM at 22,050 Hz, a third of a second.
DefineSound chime() {
    DefineSound sound;
    sound.id = kChime;
    sound.format = 3;  // little-endian PCM
    sound.rate = 2;    // 22 kHz
    const int rate = 22050, count = rate / 3;
    for (int i = 0; i < count; i++) {
        double t = (double)i / rate;
        double v = 0.3 * std::exp(-9.0 * t) * (std::sin(2 * kPi * 880.0 * t) + 0.6 * std::sin(2 * kPi * 1320.0 * t));
        int16_t sample = (int16_t)std::lround(v * 32767.0 / 1.6);
        sound.data.push_back((uint8_t)(sample & 0xFF));
        sound.data.push_back((uint8_t)((uint16_t)sample >> 8));
    }
    sound.sample_count = (uint32_t)count;
    return sound;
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

// The document class, as a compiler would write it from
//
//     public class Demo extends MovieClip {
//         public var score:int = 0;
//         public var title:TextField;
//         public function Demo() {
//             title = new TextField();
//             title.defaultTextFormat = new TextFormat("_sans", 24, 0xFFFFFF);
//             title.x = 12; title.y = 8; title.width = 296; title.height = 40;
//             title.text = "Hello from Lumo";
//             title.filters = [new GlowFilter(0x3366FF, 1, 8, 8, 3)];
//             addChild(title);
//             ExternalInterface.addCallback("addScore", addScore);
//             stage.addEventListener("click", onClick);
//         }
//         public function addScore(points:*):* {
//             score = score + points;
//             title.text = "Score " + score;
//             return score;
//         }
//         public function onClick(event:*):void {
//             try {
//                 var answer:* = ExternalInterface.call("clicked", addScore(1));
//                 if (answer is String) title.text = answer;
//             } catch (e:*) {}
//         }
//     }
abc::Bytes demo_script() {
    using namespace abc;
    Block b;
    auto pub = [&](const char *name) { return b.public_qname(name); };
    uint32_t movie_clip = b.package_qname("flash.display", "MovieClip");
    uint32_t text_field = b.package_qname("flash.text", "TextField");
    uint32_t text_format = b.package_qname("flash.text", "TextFormat");
    uint32_t glow = b.package_qname("flash.filters", "GlowFilter");
    uint32_t external = b.package_qname("flash.external", "ExternalInterface");
    uint32_t string_class = pub("String");
    uint32_t demo = pub("Demo"), score = pub("score"), title = pub("title");
    uint32_t add_score = pub("addScore"), on_click = pub("onClick"), text = pub("text");

    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::getlocal_0).op(op::findpropstrict, text_field).op(op::constructprop, text_field, 0)
        .op(op::setproperty, title);
    ctor.op(op::getlocal_0).op(op::getproperty, title).op(op::setlocal_1);
    ctor.op(op::getlocal_1).op(op::findpropstrict, text_format).op(op::pushstring, b.string("_sans"))
        .op(op::pushbyte, 24).op(op::pushint, b.int_(0xFFFFFF)).op(op::constructprop, text_format, 3)
        .op(op::setproperty, pub("defaultTextFormat"));
    ctor.op(op::getlocal_1).op(op::pushbyte, 12).op(op::setproperty, pub("x"));
    ctor.op(op::getlocal_1).op(op::pushbyte, 8).op(op::setproperty, pub("y"));
    ctor.op(op::getlocal_1).op(op::pushshort, 296).op(op::setproperty, pub("width"));
    ctor.op(op::getlocal_1).op(op::pushbyte, 40).op(op::setproperty, pub("height"));
    ctor.op(op::getlocal_1).op(op::pushstring, b.string("Hello from Lumo")).op(op::setproperty, text);
    ctor.op(op::getlocal_1).op(op::findpropstrict, glow).op(op::pushint, b.int_(0x3366FF)).op(op::pushbyte, 1)
        .op(op::pushbyte, 8).op(op::pushbyte, 8).op(op::pushbyte, 3).op(op::constructprop, glow, 5)
        .op(op::newarray, 1).op(op::setproperty, pub("filters"));
    ctor.op(op::getlocal_0).op(op::getlocal_1).op(op::callpropvoid, pub("addChild"), 1);
    ctor.op(op::getlex, external).op(op::pushstring, b.string("addScore")).op(op::getlocal_0)
        .op(op::getproperty, add_score).op(op::callpropvoid, pub("addCallback"), 2);
    ctor.op(op::getlocal_0).op(op::getproperty, pub("stage")).op(op::pushstring, b.string("click")).op(op::getlocal_0)
        .op(op::getproperty, on_click)
        .op(op::callpropvoid, pub("addEventListener"), 2);
    ctor.op(op::returnvoid);

    Code adder;
    adder.op(op::getlocal_0).op(op::pushscope);
    adder.op(op::getlocal_0).op(op::getlocal_0).op(op::getproperty, score).op(op::getlocal_1).op(op::add)
        .op(op::setproperty, score);
    adder.op(op::getlocal_0).op(op::getproperty, title).op(op::pushstring, b.string("Score ")).op(op::getlocal_0)
        .op(op::getproperty, score).op(op::add).op(op::setproperty, text);
    adder.op(op::getlocal_0).op(op::getproperty, score).op(op::returnvalue);

    Code clicked;
    clicked.op(op::getlocal_0).op(op::pushscope);
    clicked.label("try").op(op::getlex, external).op(op::pushstring, b.string("clicked")).op(op::getlocal_0)
        .op(op::pushbyte, 1).op(op::callproperty, add_score, 1).op(op::callproperty, pub("call"), 2).op(op::setlocal_2);
    clicked.op(op::getlocal_2).op(op::getlex, string_class).op(op::istypelate).branch(op::iffalse, "done");
    clicked.op(op::getlocal_0).op(op::getproperty, title).op(op::getlocal_2).op(op::setproperty, text);
    clicked.label("end").label("done").op(op::returnvoid);
    // The host may answer no such call (ExternalInterface then throws): the click still counted.
    clicked.label("catch").op(op::pop).op(op::returnvoid);
    Exception any;
    any.from = "try";
    any.to = "end";
    any.target = "catch";

    Instance instance;
    instance.name = demo;
    instance.super_name = movie_clip;
    instance.flags = 0;
    instance.iinit = b.method_with_body(ctor, 8, 2, 0, 1);
    MethodInfo one_argument;
    one_argument.params = {0};
    uint32_t adder_method = b.method(one_argument);
    b.body(adder_method, adder, 4, 2, 0, 1);
    uint32_t click_method = b.method(one_argument);
    b.body(click_method, clicked, 5, 3, 0, 1, {any});
    instance.traits = {Trait::slot(score, pub("int"), 0, b.int_(0), CkInt), Trait::slot(title, text_field),
                       Trait::method(add_score, adder_method), Trait::method(on_click, click_method)};
    b.script_class(instance);
    return b.bytes();
}

Movie demo_movie() {
    Movie movie;
    movie.version = 10;
    movie.stage(320, 240).rate(24);
    movie.add(file_attributes());
    movie.add(set_background_color(Color(0x1E, 0x2A, 0x44)));
    movie.add(do_abc(demo_script())).add(symbol_class({{0, "Demo"}}));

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
    movie.add(chime());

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
        if (f == kCrossingFrames - 1) movie.add(frame_label("end")).add(start_sound(kChime));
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
