// What the suites of the rendering table's contract share: the movies they go over (the demo movie and
// the script movies the build compiles), the faces their device-font text is drawn in, and device-font
// text fields of the SWF writer.
#ifndef LUMO_TEST_DRAW_CONTRACT_SUPPORT_H
#define LUMO_TEST_DRAW_CONTRACT_SUPPORT_H

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lumo.h"
#include "swf_writer.h"

namespace contract {

// The demo movie first, then every movie of the directory in name order (none when it is missing).
inline std::vector<std::string> movie_paths(const std::string &demo, const std::string &directory) {
    std::vector<std::string> paths;
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0) paths.push_back(directory + "/" + name);
        }
        closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    paths.insert(paths.begin(), demo);
    return paths;
}

// The movies' device fonts, all in one face: the default format's, "_sans" (shown as Arial) and Verdana.
inline void install_faces(const std::vector<uint8_t> &face) {
    if (face.empty()) return;
    for (const char *name : {"Times New Roman", "Arial", "Verdana"}) LumoFontInstallTruetypeUTF8(face.data(), 0, name, -1, 0);
}

// The device font "Arial" of a movie: a name and no glyphs, id 90.
inline swfw::Tag arial_font() {
    swfw::DefineFont2 font;
    font.id = 90;
    font.name = "Arial";
    return font.tag();
}

// A text field in that font, of a size in pixels and a width and height, with its text.
inline swfw::DefineEditText arial_field(uint16_t id, double size, double width, double height, const std::string &text) {
    swfw::DefineEditText field;
    field.id = id;
    field.bounds = swfw::Rect::pixels(0, 0, width, height);
    field.font_id = 90;
    field.height = (uint16_t)swfw::twips(size);
    field.color = swfw::Color(20, 40, 160);
    field.multiline = true;
    field.initial_text = text;
    return field;
}

}  // namespace contract

#endif
