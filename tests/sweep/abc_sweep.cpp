// Loads every ABC block of the SWF files (and every raw block, *.abc) under the given directories, each
// movie's blocks in one fresh virtual machine in tag order, and lists the blocks that are refused, with the
// report, and the converted bodies that a check of the format finds fault with. For checking the loader
// and the verifier against the output of real compilers:
//   build/<dir>/tests/abc_sweep ../shared/conformance build/<dir>/tests/movies
#include <cstdio>
#include <string>

#include "abc_check.h"
#include "abc_support.h"
#include "as3vm_opcodes.h"
#include "swf_blocks.h"

int main(int argc, char **argv) {
    as3vm_init_opcode_table();
    size_t files = 0, blocks = 0, refused = 0, bytes = 0, methods = 0;
    for (int a = 1; a < argc; a++) {
        std::vector<std::string> paths = swf_blocks::find_files(argv[a], ".swf");
        std::vector<std::string> raw = swf_blocks::find_files(argv[a], ".abc");
        paths.insert(paths.end(), raw.begin(), raw.end());
        for (const std::string &path : paths) {
            files++;
            bool is_raw = path.compare(path.size() - 4, 4, ".abc") == 0;
            std::vector<swf_blocks::Bytes> movie;
            if (is_raw) movie.push_back(swf_blocks::read_file(path));
            else movie = swf_blocks::abc_blocks(swf_blocks::read_file(path));
            if (movie.empty()) continue;
            std::unique_ptr<As3TestVm> t = as3_test_vm_create();
            if (!t->vm) {
                std::fprintf(stderr, "%s: no VM\n", path.c_str());
                return 2;
            }
            for (size_t i = 0; i < movie.size(); i++) {
                blocks++;
                bytes += movie[i].size();
                AbcLoad r = abc_load(t->vm, movie[i]);
                if (r.ok) {
                    methods += r.file->body_count;
                    // Every converted body must be well formed.
                    for (uint32_t b = 0; b < r.file->body_count; b++) {
                        std::string fault = abc_check_converted(&r.file->bodies[b]);
                        if (fault.empty()) continue;
                        refused++;
                        std::printf("%s block %zu body %u: %s\n", path.c_str(), i, b, fault.c_str());
                    }
                    continue;
                }
                refused++;
                std::printf("%s block %zu: %s\n", path.c_str(), i, r.errors.empty() ? "(no report)" : r.errors[0].c_str());
            }
            as3_test_vm_destroy(t.get());
        }
    }
    std::printf("%zu files, %zu blocks (%zu bytes), %zu method bodies verified, %zu blocks refused\n", files, blocks,
                bytes, methods, refused);
    return refused == 0 ? 0 : 1;
}
