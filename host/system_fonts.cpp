// The device fonts of lumo-play. Movies name their device fonts ("_serif", "Times New Roman", ...) and the
// library finds them among the installed fonts by name and style. Liberation's faces are metric-compatible
// with Times New Roman, Arial and Courier New, so text laid out for those measures the same; DejaVu,
// with its wide coverage, serves the device names and stands in for characters the others lack.
#include "system_fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumo.h"

namespace {

// One family of files: the path of each style (regular, bold, italic, bold italic) within a directory.
struct Family {
    const char *files[4];
};

const Family kLiberationSerif = {{"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
                                  "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf"}};
const Family kLiberationSans = {{"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                 "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"}};
const Family kLiberationMono = {{"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf",
                                 "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"}};
const Family kDejaVuSerif = {{"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                              "DejaVuSerif-BoldItalic.ttf"}};
const Family kDejaVuSans = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf"}};
const Family kDejaVuMono = {{"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                             "DejaVuSansMono-BoldOblique.ttf"}};

// The names movies ask for and the families that serve them, the preferred first; each style takes
// the first family that has a file for it.
struct Offer {
    const char *name;
    const Family *families[2];
};

// "_sans" is not among them: the library shows it in the "Arial" face.
const Offer kOffers[] = {
    {"DejaVu Sans", {&kDejaVuSans, &kLiberationSans}},
    {"_serif", {&kDejaVuSerif, &kLiberationSerif}},
    {"_typewriter", {&kDejaVuMono, &kLiberationMono}},
    {"Times New Roman", {&kLiberationSerif, &kDejaVuSerif}},
    {"Arial", {&kLiberationSans, &kDejaVuSans}},
    {"Helvetica", {&kLiberationSans, &kDejaVuSans}},
    {"Courier New", {&kLiberationMono, &kDejaVuMono}},
    {"Courier", {&kLiberationMono, &kDejaVuMono}},
    {"Verdana", {&kDejaVuSans, &kLiberationSans}},
};

bool file_exists(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// Reads a whole regular file into one block of its size; false when it cannot be opened or read or is
// empty. The block is the font's data for the whole run, so a file changed on disk later changes nothing.
bool read_font_file(const std::string &path, const unsigned char **data, size_t *size) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    unsigned char *block = nullptr;
    size_t length = 0, done = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        length = (size_t)info.st_size;
        block = static_cast<unsigned char *>(std::malloc(length));
    }
    while (block != nullptr && done < length) {
        ssize_t n = read(fd, block + done, length - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    close(fd);
    if (block == nullptr || done != length) {
        std::free(block);
        return false;
    }
    *data = block;
    *size = length;
    return true;
}

uint32_t be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t be16(const unsigned char *p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t tag(const char *t) { return be32(reinterpret_cast<const unsigned char *>(t)); }

// Counts the library's reports about installed fonts while the faces go in.
struct InstallReports {
    int refused = 0;
};

void count_report(void *user, Lumo *, LumoResult code, const char *text) {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    if (code == LUMO_ERROR_FONT) static_cast<InstallReports *>(user)->refused++;
}

}  // namespace

bool parse_font_option(const char *text, FontFace *out) {
    const char *equals = text != nullptr ? std::strchr(text, '=') : nullptr;
    if (equals == nullptr || equals == text || equals[1] == 0) return false;
    std::string name(text, equals);
    uint32_t style = 0;
    size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        std::string kind = name.substr(colon + 1);
        if (kind == "regular") style = 0;
        else if (kind == "bold") style = kFontBold;
        else if (kind == "italic") style = kFontItalic;
        else if (kind == "bold-italic") style = kFontBold | kFontItalic;
        else return false;
        name.resize(colon);
    }
    if (name.empty()) return false;
    out->name = name;
    out->style = style;
    out->path = equals + 1;
    return true;
}

bool truetype_fits(const unsigned char *data, size_t size, int32_t index) {
    if (data == nullptr || size < 12 || index < 0) return false;
    uint64_t font = 0;
    uint32_t version = be32(data);
    if (version == tag("ttcf")) {
        uint32_t count = be32(data + 8);
        if ((uint32_t)index >= count || 12 + 4 * (uint64_t)index + 4 > size) return false;
        font = be32(data + 12 + 4 * (size_t)index);
        if (font + 12 > size) return false;
        version = be32(data + font);
    } else if (index != 0) {
        return false;
    }
    if (version != 0x00010000u && version != tag("true")) return false;  // outlines other than TrueType's
    uint32_t tables = be16(data + font + 4);
    if (tables == 0 || font + 12 + 16 * (uint64_t)tables > size) return false;
    for (uint32_t i = 0; i < tables; i++) {
        const unsigned char *record = data + font + 12 + 16 * (size_t)i;
        if ((uint64_t)be32(record + 8) + be32(record + 12) > size) return false;
    }
    return true;
}

std::vector<std::string> default_font_directories() {
    return {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2",
            "/usr/share/fonts/truetype/dejavu"};
}

std::vector<FontFace> find_system_fonts(const std::vector<std::string> &directories) {
    std::vector<FontFace> faces;
    for (const Offer &offer : kOffers) {
        for (uint32_t style = 0; style < 4; style++) {
            std::string found;
            for (const Family *family : offer.families) {
                for (const std::string &directory : directories) {
                    std::string path = directory + "/" + family->files[style];
                    if (file_exists(path)) {
                        found = path;
                        break;
                    }
                }
                if (!found.empty()) break;
            }
            if (!found.empty()) faces.push_back(FontFace{offer.name, style, found});
        }
    }
    return faces;
}

bool FontSet::add(const FontFace &face, bool asked) {
    if (files_.find(face.path) == files_.end()) {
        File file;
        if (!read_font_file(face.path, &file.data, &file.size)) {
            if (asked) std::fprintf(stderr, "lumo-play: cannot read font %s\n", face.path.c_str());
            return false;
        }
        if (!truetype_fits(file.data, file.size, 0)) {
            if (asked) std::fprintf(stderr, "lumo-play: %s is not a TrueType font or is damaged\n", face.path.c_str());
            std::free(const_cast<unsigned char *>(file.data));
            return false;
        }
        files_.emplace(face.path, file);
    }
    faces_.push_back(Entry{face, asked});
    return true;
}

int FontSet::install(const char *fallback_name) {
    if (faces_.empty()) return 0;
    // Room for every face, whatever the default maximum; a face installed again under the same name and
    // style replaces the earlier one, so the user's faces override the system's.
    LumoSetInstalledFontMaxCount((int32_t)faces_.size());
    InstallReports reports;
    LumoSetWarningCallback(count_report, &reports);
    int refused = 0;
    bool have_fallback = false;
    for (const Entry &entry : faces_) {
        const FontFace &face = entry.face;
        int before = reports.refused;
        LumoFontInstallTruetypeUTF8(files_[face.path].data, 0, face.name.c_str(), -1, face.style);
        if (reports.refused != before && entry.asked) {
            std::fprintf(stderr, "lumo-play: font %s could not be installed as %s\n", face.path.c_str(), face.name.c_str());
            refused++;
        }
        if (fallback_name != nullptr && face.name == fallback_name && face.style == 0)
            have_fallback = reports.refused == before;
    }
    if (have_fallback) {
        // The fallback font itself shows the replacement character for what it lacks too.
        LumoFontSetFallbackFontUTF8(fallback_name, -1, 0);
        LumoFontInstallTruetypeFallbackCodepointUTF8(fallback_name, -1, 0, 0xFFFD);
    }
    LumoSetWarningCallback(nullptr, nullptr);
    return refused;
}

FontSet::~FontSet() {
    for (auto &entry : files_) std::free(const_cast<unsigned char *>(entry.second.data));
}
