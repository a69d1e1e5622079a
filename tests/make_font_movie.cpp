// Writes the fixtures of the lumo-play device-font tests:
//   device_fonts.swf: text fields in device fonts (declared by name, without glyphs): "serif_field" in
//     Times New Roman, "mono_field" in a bold "_typewriter", "verdana_field" in HTML text asking for
//     Verdana in italics, and "symbol_field" in Times New Roman holding a character Liberation lacks;
//   cut_short.ttf: a TrueType header whose one table reaches past the end of the file;
//   tables_missing.ttf: a whole TrueType file with none of the tables a font needs.
// Usage: lumo-make-font-movie DIRECTORY
#include <cstdio>
#include <string>

#include "swf_writer.h"

using namespace swfw;

namespace {

bool write_file(const std::string &path, const Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "lumo-make-font-movie: cannot write %s\n", path.c_str());
    return ok;
}

Tag place_named(uint16_t depth, uint16_t id, int x, int y, const char *name) {
    PlaceObject2 place;
    place.depth = depth;
    place.id = id;
    place.matrix = Matrix::translate(twips(x), twips(y));
    place.name = std::string(name);
    return place.tag();
}

Bytes device_font_movie() {
    Movie movie;
    movie.version = 10;
    movie.stage(240, 120).rate(24);
    // A script movie: text fields of movies without scripts keep no font names.
    movie.add(file_attributes()).add(do_abc(placeholder_abc()));
    movie.add(set_background_color(Color(0xFF, 0xFF, 0xFF)));

    // Device fonts: a name and no glyphs.
    DefineFont2 times;
    times.id = 2;
    times.name = "Times New Roman";
    DefineFont2 typewriter;
    typewriter.id = 5;
    typewriter.name = "_typewriter";
    typewriter.bold = true;
    auto field = [](uint16_t id, uint16_t font, const char *text) {
        DefineEditText f;
        f.id = id;
        f.bounds = Rect::twips(0, 0, twips(200), twips(30));
        f.font_id = font;
        f.height = 280;
        f.color = Color(0, 0, 0);
        f.initial_text = std::string(text);
        return f;
    };
    DefineEditText serif = field(1, 2, "Serif text");
    DefineEditText mono = field(3, 5, "Mono 123");
    DefineEditText verdana = field(4, 2, "<font face=\"Verdana\"><i>Slanted</i></font>");
    verdana.html = true;
    DefineEditText symbols = field(6, 2, "A\xE2\x98\x83");  // A and a snowman, which Liberation lacks

    movie.add(times.tag()).add(typewriter.tag()).add(serif.tag()).add(mono.tag()).add(verdana.tag()).add(symbols.tag());
    movie.add(place_named(1, 1, 10, 5, "serif_field"));
    movie.add(place_named(2, 3, 10, 40, "mono_field"));
    movie.add(place_named(3, 4, 10, 75, "verdana_field"));
    movie.add(place_named(4, 6, 120, 5, "symbol_field"));
    movie.add(show_frame());
    return movie.bytes();
}

// Version 1.0, one table, then the table record: 'cmap' at 28 claiming 4000 bytes of the 40 there are.
Bytes cut_short_font() {
    Bytes b = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
               'c',  'm',  'a',  'p',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x0F, 0xA0};
    b.resize(40, 0);
    return b;
}

// The same header with its table inside the file, but only a 'name' table.
Bytes tables_missing_font() {
    Bytes b = cut_short_font();
    const unsigned char name[] = {'n', 'a', 'm', 'e'};
    for (int i = 0; i < 4; i++) b[12 + i] = name[i];
    b[26] = 0x00;
    b[27] = 0x0C;
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumo-make-font-movie DIRECTORY\n");
        return 1;
    }
    std::string dir = argv[1];
    bool ok = write_file(dir + "/device_fonts.swf", device_font_movie());
    ok = write_file(dir + "/cut_short.ttf", cut_short_font()) && ok;
    ok = write_file(dir + "/tables_missing.ttf", tables_missing_font()) && ok;
    return ok ? 0 : 1;
}
