// Writes the seed movies of the whole-movie fuzz harnesses into the directory given on the command line:
// small movies made with the SWF writer that together reach every tag decoder (shapes and morph shapes
// with every fill kind, bitmaps, fonts and texts, buttons, sounds, sprites nested and playing, place
// commands with filters, blend modes and clip layers, labels and scenes, exports and a script block),
// plain and compressed, at SWF versions from 6 to 40.
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_oracle.h"
#include "swf_writer.h"

using namespace swfw;

namespace {

void save(const std::string &dir, const std::string &name, const Movie &movie) {
    Bytes data = movie.bytes();
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

Shape square(int32_t size, uint32_t fill = 1) {
    Shape s;
    s.rectangle(0, 0, size, size, fill);
    return s;
}

Tag shape(uint16_t id, const std::vector<Fill> &fills, int version = 1) {
    Shape s = square(400);
    s.fills = fills;
    s.lines = {Stroke()};
    s.change(StyleChange().move_to(0, 0).set_line(1)).line(400, 400).curve(100, 0, 0, 100);
    return DefineShape{version, id, Rect::twips(0, 0, 500, 500), s}.tag();
}

Tag place(uint16_t depth, uint16_t id, const char *name = nullptr) {
    PlaceObject2 p;
    p.depth = depth;
    p.id = id;
    p.matrix = Matrix::translate(twips(depth * 3), 0);
    if (name != nullptr) p.name = std::string(name);
    return p.tag();
}

Gradient two_stops() {
    Gradient g;
    g.stops = {GradientEntry{0, Color(255, 0, 0), 0, Color(0, 0, 255)},
                 GradientEntry{255, Color(0, 255, 0), 255, Color(255, 255, 0)}};
    return g;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    std::vector<std::pair<std::string, Movie>> movies;

    {  // shapes of every version and fill kind
        Movie m;
        m.add(shape(1, {Fill::solid(Color(200, 0, 0))}, 1));
        m.add(shape(2, {Fill::linear(Matrix(), two_stops())}, 2));
        m.add(shape(3, {Fill::radial(Matrix(), two_stops())}, 3));
        m.add(shape(4, {Fill::focal(Matrix(), two_stops())}, 4));
        m.add(place(1, 1)).add(place(2, 2)).add(place(3, 3)).add(place(4, 4)).add(show_frame());
        movies.push_back({"shapes", m});
    }
    {  // a morph shape played through its ratios
        DefineMorphShape morph;
        morph.id = 1;
        morph.start_bounds = morph.end_bounds = Rect::pixels(0, 0, 50, 50);
        morph.fills = {Fill::morph_solid(Color(255, 0, 0), Color(0, 0, 255))};
        morph.lines = {Stroke()};
        morph.start_edges.change(StyleChange().move_to(0, 0).set_fill0(1)).line(500, 0).line(0, 500).line(-500, -500);
        morph.end_edges.move_to(100, 0).line(400, 100).curve(0, 200, 0, 200).line(-400, -500);
        Movie m;
        m.add(morph.tag());
        for (uint16_t ratio : {0, 20000, 65535}) {
            PlaceObject2 p;
            p.depth = 1;
            p.move = ratio != 0;
            if (ratio == 0) p.id = 1;
            p.ratio = ratio;
            m.add(p.tag()).add(show_frame());
        }
        movies.push_back({"morph", m});
    }
    {  // bitmaps: lossless in three formats, JPEG with and without alpha, a bitmap fill
        std::vector<uint32_t> pixels(8 * 8);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | (uint32_t)(i * 0x030201);
        jpeg_oracle::Image image = jpeg_oracle::make_pattern(16, 16, 3);
        jpeg_oracle::EncodeOptions options;
        options.quality = 50;
        Bytes jpeg = jpeg_oracle::encode(image, options);
        Movie m;
        m.add(DefineBitsLossless::argb(2, 1, 8, 8, pixels).tag());
        m.add(DefineBitsLossless::colormapped(1, 2, 4, 4, {Color(1, 2, 3), Color(200, 100, 50)},
                                              std::vector<uint8_t>(16, 1)).tag());
        m.add(DefineBitsLossless::rgb15(1, 3, 4, 4, std::vector<uint16_t>(16, 0x7C00)).tag());
        m.add(define_bits_jpeg2(4, jpeg));
        m.add(define_bits_jpeg3(5, jpeg, Bytes(16 * 16, 0x80)));
        m.add(shape(6, {Fill::bitmap(1, Matrix::scale(20, 20))}, 3));
        m.add(place(1, 6)).add(show_frame());
        movies.push_back({"bitmaps", m});
    }
    {  // fonts, static and edit texts
        DefineFont2 font;
        font.id = 1;
        font.name = "Seed";
        font.glyphs = {square(1024), square(512)};
        font.codes = {'A', 'B'};
        FontLayout layout;
        layout.ascent = 800;
        layout.descent = 200;
        layout.advances = {1024, 512};
        layout.bounds = {Rect::twips(0, 0, 1024, 1024), Rect::twips(0, 0, 512, 512)};
        layout.kerning = {KerningRecord{'A', 'B', -20}};
        font.layout = layout;
        DefineText text;
        text.id = 2;
        text.bounds = Rect::pixels(0, 0, 100, 20);
        swfw::TextRun run;
        run.font_id = 1;
        run.color = Color(0, 0, 0);
        run.glyphs = {GlyphEntry{0, 300}, GlyphEntry{1, 200}};
        text.records = {run};
        DefineEditText edit;
        edit.id = 3;
        edit.bounds = Rect::pixels(0, 0, 100, 20);
        edit.font_id = 1;
        edit.initial_text = std::string("AB");
        edit.html = true;
        DefineFont2 device;
        device.id = 4;
        device.name = "Device";
        device.code_table_offset_when_empty = true;
        Movie m;
        m.add(font.tag()).add(text.tag()).add(edit.tag()).add(device.tag());
        m.add(place(1, 2)).add(place(2, 3)).add(show_frame());
        movies.push_back({"texts", m});
    }
    {  // buttons whose states are shapes and a playing sprite
        DefineSprite clip(2);
        clip.add(place(1, 1)).add(show_frame()).add(remove_object2(1)).add(show_frame());
        DefineButton2 button;
        button.id = 3;
        ButtonEntry up, hit;
        up.states = button_state::Up | button_state::Over;
        up.id = 2;
        hit.states = button_state::HitTest | button_state::Down;
        hit.id = 1;
        button.records = {up, hit};
        DefineButton old(4, {ButtonEntry{}}, {Action{0x07, {}}});
        old.records[0].id = 1;
        Movie m;
        m.add(shape(1, {Fill::solid(Color(0, 200, 0))})).add(clip).add(button.tag()).add(old.tag());
        m.add(define_button_cxform(4, ColorTransform()));
        m.add(place(1, 3, "b")).add(place(2, 4)).add(show_frame()).add(show_frame());
        movies.push_back({"buttons", m});
    }
    {  // sprites nested three deep, replaced and removed across frames, labels and scenes
        DefineSprite inner(2);
        inner.add(place(1, 1)).add(show_frame()).add(frame_label("two")).add(show_frame());
        DefineSprite middle(3);
        middle.add(place(1, 2, "inner")).add(show_frame());
        PlaceObject2 replace;
        replace.depth = 1;
        replace.move = true;
        replace.id = 1;
        Movie m;
        m.add(define_scene_and_frame_label_data({{0, "main"}}, {{1, "second"}}));
        m.add(shape(1, {Fill::solid(Color(0, 0, 200))})).add(inner).add(middle);
        m.add(place(1, 3, "middle")).add(place(2, 2)).add(show_frame());
        m.add(replace.tag()).add(show_frame()).add(remove_object2(2)).add(show_frame());
        movies.push_back({"sprites", m});
    }
    {  // place commands with every optional part
        PlaceObject3 full;
        full.depth = 2;
        full.id = 1;
        full.matrix = Matrix::scale(2, 0.5);
        full.cxform = ColorTransform();
        full.name = std::string("full");
        full.filters = std::vector<Filter>{Filter::blur(4, 4), Filter::drop_shadow(Color(0, 0, 0), 2, 2, 0.7, 3, 1),
                                           Filter::gradient_glow({Color(1, 2, 3), Color(4, 5, 6)}, {0, 255}, 3, 3, 0.5, 2, 1),
                                           Filter::convolution(3, 3, std::vector<float>(9, 1.0f), 9, 0),
                                           Filter::color_matrix(std::vector<float>(20, 0.5f))};
        full.blend_mode = 3;
        full.bitmap_cache = 1;
        PlaceObject2 mask;
        mask.depth = 1;
        mask.id = 1;
        mask.clip_depth = 3;
        Movie m;
        m.add(shape(1, {Fill::solid(Color(10, 20, 30))})).add(mask.tag()).add(full.tag()).add(place(3, 1));
        m.add(set_tab_index(3, 7)).add(show_frame());
        movies.push_back({"places", m});
    }
    {  // sounds of each format, an event sound started, a stream head
        DefineSound pcm;
        pcm.id = 1;
        pcm.format = 0;
        pcm.sample_count = 64;
        pcm.data = Bytes(128, 0x10);
        DefineSound adpcm;
        adpcm.id = 2;
        adpcm.format = 1;
        adpcm.sample_count = 100;
        adpcm.data = Bytes(60, 0x33);
        Movie m;
        m.add(pcm.tag()).add(adpcm.tag()).add(start_sound(1)).add(sound_stream_head(2, 3, true, false, 2, 3, true, false, 100));
        m.add(show_frame());
        movies.push_back({"sounds", m});
    }
    {  // exports, symbol classes and a script block
        Movie m;
        m.add(file_attributes()).add(shape(1, {Fill::solid(Color(9, 9, 9))}));
        m.add(export_assets({{1, "Square"}})).add(do_abc2(1, "seed", placeholder_abc()));
        m.add(symbol_class({{1, "Square"}})).add(show_frame());
        movies.push_back({"script", m});
    }
    {  // timeline scripts of the old model, read and dropped
        Movie m;
        m.add(do_action({Action{0x07, {}}, Action{0x96, {0, 'a', 0}}})).add(do_init_action(1, {Action{0x06, {}}}));
        m.add(show_frame());
        movies.push_back({"actions", m});
    }

    // Each movie plain and compressed, at SWF versions spread over 6 to 40, so that the seeds reach the
    // decoders through every version's paths (the harnesses accept newer versions).
    int version = 6;
    auto next_version = [&version]() {
        int v = version;
        version = version >= 40 ? 6 : version + 1;
        return (uint8_t)v;
    };
    for (const auto &entry : movies) {
        Movie plain = entry.second;
        plain.stage(200, 150);
        plain.version = next_version();
        save(dir, entry.first + "_v" + std::to_string(plain.version), plain);
        plain.compressed();
        plain.version = next_version();
        save(dir, entry.first + "_compressed_v" + std::to_string(plain.version), plain);
    }
    // The script movie at every version from 6 to 40.
    for (const auto &entry : movies) {
        if (entry.first != "script") continue;
        for (int v = 6; v <= 40; v++) {
            Movie m = entry.second;
            m.stage(200, 150);
            m.version = (uint8_t)v;
            m.compressed(v % 2 == 1);
            save(dir, "script_every_v" + std::to_string(v), m);
        }
    }
    return 0;
}
