// The device fonts lumo-play offers to movies: TrueType faces of the system installed under the names
// movies ask for, and faces the user names on the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Style bits of installed fonts: bold, italic.
enum : uint32_t { kFontBold = 1, kFontItalic = 2 };

struct FontFace {
    std::string name;  // the name movies ask for
    uint32_t style = 0;
    std::string path;
};

// Parses "NAME=FILE" or "NAME:STYLE=FILE" (STYLE: regular, bold, italic, bold-italic); false when the
// text is not of that form or the name is empty.
bool parse_font_option(const char *text, FontFace *out);

// Whether the data holds a TrueType font at the index (a collection holds several) whose table
// directory and tables all lie inside the data: the library's installer measures a font by its own
// tables, so a file cut short must not reach it.
bool truetype_fits(const unsigned char *data, size_t size, int32_t index);

// The faces of the system fonts found in the directories, for every name movies commonly ask for, in
// installation order. A face whose file is missing is left out.
std::vector<FontFace> find_system_fonts(const std::vector<std::string> &directories);

// The usual Debian places of the fonts find_system_fonts looks for.
std::vector<std::string> default_font_directories();

// The fonts of one run. Each file is read once and kept, unchanged, until the object goes, which must be
// after LumoShutdown (installed fonts read their data in place).
class FontSet {
  public:
    FontSet() = default;
    FontSet(const FontSet &) = delete;
    FontSet &operator=(const FontSet &) = delete;
    ~FontSet();
    // Reads a face's file; false when the file cannot be read or holds no usable TrueType font. A face
    // the user asked for (`asked`) says so on standard error; a system face is skipped silently.
    bool add(const FontFace &face, bool asked);
    // Installs every face added (after LumoInit, before any player), making room in the installed-font
    // table first, and makes `fallback_name` (regular style), when installed, the font whose glyphs stand
    // in for characters the others lack. Returns the number of faces the user asked for that the library
    // refused (each with a message).
    int install(const char *fallback_name);
    size_t size() const { return faces_.size(); }

  private:
    struct File {
        const unsigned char *data;
        size_t size;
    };
    std::map<std::string, File> files_;
    struct Entry {
        FontFace face;
        bool asked;
    };
    std::vector<Entry> faces_;
};
