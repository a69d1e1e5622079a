// The ABC blocks of an SWF file, for tests, fuzz seeds, benchmarks and the block sweep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swf_blocks {

using Bytes = std::vector<uint8_t>;

// The DoABC and DoABC2 blocks of a movie (plain "FWS" or zlib "CWS"), in tag order; none for anything
// that is not a readable movie.
std::vector<Bytes> abc_blocks(const Bytes &swf);
// A whole file; empty when it cannot be read.
Bytes read_file(const std::string &path);
// The files under a directory whose names end with suffix, sorted; none when the directory is missing.
std::vector<std::string> find_files(const std::string &dir, const std::string &suffix);

}  // namespace swf_blocks
