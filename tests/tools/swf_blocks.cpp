/*
 * Collects the ActionScript bytecode blocks of an SWF file, and reads and finds files for that
 * work. The movie's body is inflated or copied first, then its frame header is stepped over and
 * its tags are walked one by one. A movie whose tags break off keeps the blocks gathered up to
 * that point, while an unreadable header or body gives none.
 */
#include "swf_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace swf_blocks {

static bool inflate_body(const Bytes &swf, Bytes &out) {
    uint32_t size = swf[4] | (swf[5] << 8) | (swf[6] << 16) | ((uint32_t)swf[7] << 24);
    // The declared size includes the 8-byte header, so a smaller one would wrap the subtraction
    // below. Sizes above 256 MiB are refused before allocating.
    if (size < 8 || size > (256u << 20)) return false;
    out.resize(size - 8);
    uLongf length = (uLongf)out.size();
    int status = uncompress(out.data(), &length, swf.data() + 8, (uLong)(swf.size() - 8));
    // Z_BUF_ERROR passes, so a body longer than declared still yields its leading part.
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    out.resize(length);
    return true;
}

std::vector<Bytes> abc_blocks(const Bytes &swf) {
    std::vector<Bytes> blocks;
    if (swf.size() < 9 || swf[1] != 'W' || swf[2] != 'S') return blocks;
    Bytes body;
    if (swf[0] == 'C') {
        if (!inflate_body(swf, body)) return blocks;
    } else if (swf[0] == 'F') {
        body.assign(swf.begin() + 8, swf.end());
    } else {
        return blocks;
    }
    if (body.empty()) return blocks;
    // A 5-bit width, then four fields of that width. A width of 15 gives 65 bits, or 9 bytes, and
    // 4 more hold the frame rate and count.
    size_t rect_bits = 5 + 4 * (size_t)(body[0] >> 3);
    size_t p = (rect_bits + 7) / 8 + 4;
    while (p + 2 <= body.size()) {
        uint32_t header = body[p] | (body[p + 1] << 8);
        p += 2;
        uint32_t code = header >> 6;
        size_t length = header & 63;
        if (length == 63) {
            if (p + 4 > body.size()) break;
            length = body[p] | (body[p + 1] << 8) | (body[p + 2] << 16) | ((size_t)body[p + 3] << 24);
            p += 4;
        }
        // Compared by subtraction, so a huge length cannot overflow the sum.
        if (length > body.size() - p) break;
        if (code == 72) {
            blocks.emplace_back(body.begin() + (long)p, body.begin() + (long)(p + length));
        } else if (code == 82 && length >= 4) {
            // Skips the 4 flag bytes and the zero-terminated name. Without a terminator there is
            // no block.
            size_t q = p + 4;
            while (q < p + length && body[q] != 0) q++;
            if (q < p + length) blocks.emplace_back(body.begin() + (long)(q + 1), body.begin() + (long)(p + length));
        }
        if (code == 0) break;
        p += length;
    }
    return blocks;
}

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> find_files(const std::string &dir, const std::string &suffix) {
    std::vector<std::string> out;
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string path = it->path().generic_string();  // "/" between the parts, on Windows too
        if (it->is_regular_file(error) && path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(path);
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace swf_blocks
