// Writes src/flash/lumo_case_tables.inc, the library's Unicode case tables, from the Unicode character
// database as Debian's unicode-data package installs it:
//
//   gen_case_tables /usr/share/unicode > src/flash/lumo_case_tables.inc
//
// The tables hold the simple (one-to-one) upper- and lower-case mappings of UnicodeData.txt (fields 12 and
// 13) for the Basic Multilingual Plane, surrogates left out, where both the unit and its mapping were
// assigned by Unicode 5.1 (DerivedAge.txt), so that later versions of the database give the same tables.
// Units without such a mapping map to themselves.
//
// Layout of one set: a mapping array whose first 512 entries map U+0000..U+01FF directly; a page map of
// 1024 bytes, one per 64-unit page (0: nothing on the page changes, n: descriptor n); descriptors
// {first entry in the mapping array, entry count}, where descriptor 0 is never used and descriptors 1 to 7
// point pages 1 to 7 into the direct part. Pages from U+0200 on get the entries up to their last mapped
// unit, appended in page order.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::ifstream open_or_exit(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return in;
}

const int kPlane = 0x10000;
const int kDirect = 512;
const int kPage = 64;

std::vector<int> assigned_by_5_1(const std::string &path) {
    std::vector<int> ok(kPlane, 0);
    std::ifstream in = open_or_exit(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string range = line.substr(0, semi);
        char *end = nullptr;
        long major = std::strtol(line.c_str() + semi + 1, &end, 10);
        long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
        unsigned lo = 0, hi = 0;
        size_t dots = range.find("..");
        lo = (unsigned)std::strtoul(range.c_str(), nullptr, 16);
        hi = dots == std::string::npos ? lo : (unsigned)std::strtoul(range.c_str() + dots + 2, nullptr, 16);
        if (major > 5 || (major == 5 && minor > 1)) continue;
        for (unsigned c = lo; c <= hi && c < (unsigned)kPlane; c++) ok[c] = 1;
    }
    return ok;
}

struct CaseSet {
    std::vector<int> map;  // by unit; -1 for none
};

void read_mappings(const std::string &path, const std::vector<int> &ok, CaseSet *upper, CaseSet *lower) {
    upper->map.assign(kPlane, -1);
    lower->map.assign(kPlane, -1);
    std::ifstream in = open_or_exit(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, ';')) fields.push_back(f);
        if (fields.size() < 14) fields.resize(14);
        unsigned c = (unsigned)std::strtoul(fields[0].c_str(), nullptr, 16);
        if (c >= (unsigned)kPlane || (c >= 0xD800 && c <= 0xDFFF) || !ok[c]) continue;
        for (int which = 12; which <= 13; which++) {
            if (fields[which].empty()) continue;
            unsigned t = (unsigned)std::strtoul(fields[which].c_str(), nullptr, 16);
            if (t >= (unsigned)kPlane || !ok[t]) continue;
            (which == 12 ? upper : lower)->map[c] = (int)t;
        }
    }
}

void emit_set(const char *name, const CaseSet &set) {
    std::vector<unsigned> units;
    for (int c = 0; c < kDirect; c++) units.push_back(set.map[c] >= 0 ? (unsigned)set.map[c] : (unsigned)c);
    std::vector<unsigned> pages(kPlane / kPage, 0);
    std::vector<std::pair<unsigned, unsigned>> descriptors;
    descriptors.push_back({0, 0});
    for (int p = 1; p < kDirect / kPage; p++) {
        descriptors.push_back({(unsigned)(p * kPage), (unsigned)kPage});
        pages[p] = (unsigned)p;
    }
    for (int p = kDirect / kPage; p < kPlane / kPage; p++) {
        int count = 0;
        for (int i = 0; i < kPage; i++)
            if (set.map[p * kPage + i] >= 0) count = i + 1;
        if (count == 0) continue;
        pages[p] = (unsigned)descriptors.size();
        descriptors.push_back({(unsigned)units.size(), (unsigned)count});
        for (int i = 0; i < count; i++) {
            int c = p * kPage + i;
            units.push_back(set.map[c] >= 0 ? (unsigned)set.map[c] : (unsigned)c);
        }
    }
    std::printf("\nstatic const lumo_char16 k_%s_units[%zu] = {", name, units.size());
    for (size_t i = 0; i < units.size(); i++) std::printf("%s0x%04X,", i % 12 ? " " : "\n    ", units[i]);
    std::printf("\n};\n\nstatic const uint8_t k_%s_pages[%zu] = {", name, pages.size());
    for (size_t i = 0; i < pages.size(); i++) std::printf("%s%u,", i % 24 ? " " : "\n    ", pages[i]);
    std::printf("\n};\n\nstatic const LumoCasePage k_%s_descriptors[%zu] = {", name, descriptors.size());
    for (size_t i = 0; i < descriptors.size(); i++)
        std::printf("%s{%u, %u},", i % 6 ? " " : "\n    ", descriptors[i].first, descriptors[i].second);
    std::printf("\n};\n");
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : "/usr/share/unicode";
    std::vector<int> ok = assigned_by_5_1(dir + "/DerivedAge.txt");
    CaseSet upper, lower;
    read_mappings(dir + "/UnicodeData.txt", ok, &upper, &lower);
    std::printf(
        "// The Unicode case tables: simple upper- and lower-case mappings of the Basic Multilingual Plane, both\n"
        "// the unit and its mapping assigned by Unicode 5.1. Generated by scripts/gen_case_tables.cpp from\n"
        "// UnicodeData.txt and DerivedAge.txt; do not edit.\n");
    emit_set("upper", upper);
    emit_set("lower", lower);
    return 0;
}
