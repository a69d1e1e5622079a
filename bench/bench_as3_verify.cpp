// ABC loading, verification and conversion throughput in bytes of ABC per second, beside the time the SWF
// tag loop takes to read the same bytes, in the same run:
//   - load: the largest blocks available (the haxe movies', and the conformance corpus's when
//     LUMO_CONFORMANCE_DIR holds it; set the environment variable of that name to point elsewhere), each
//     loaded whole into a fresh virtual machine (pools, methods, classes, every body verified and
//     converted); the machine's creation is not timed;
//   - verify: bodies of 40000 bytes of ABC code assembled to the instruction mix of compiled code, where
//     verification and conversion are nearly all the work;
//   - tagloop: a library created from a movie that holds the same block in a DoABC tag, which the tag loop
//     reads and keeps without loading (the anchor).
// The table at the end gives each block's rates and the ratio load / tag loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abc_writer.h"
#include "as3vm_abc.h"
#include "as3vm_opcodes.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_blocks.h"

namespace {

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

struct Block {
    std::string name;
    swf_blocks::Bytes abc;
    swf_blocks::Bytes movie;  // an uncompressed movie holding the block in a DoABC tag
};

// A machine made outside the timed part; the block is loaded inside it.
struct Machine {
    Lumo *player = nullptr;
    Machine() {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        LUMO_FRAME_TRY(player) {
            as3vm_create(player, &config);
        } else {
        }
        lumo_frame_close(player);
    }
    ~Machine() {
        if (player->vm) as3vm_destroy(player->vm);
        lumo_destroy_record(player);
    }
    int32_t load(const swf_blocks::Bytes &abc) {
        volatile int32_t ok = 0;
        player->pending_error = 0;
        LUMO_FRAME_TRY(player) {
            As3AbcFile *file = (As3AbcFile *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3AbcFile), 8,
                                                                             LUMO_MEM_AS3_FILE_RAW_DATA_REF);
            std::memset(file, 0, sizeof *file);
            file->vm = player->vm;
            ok = as3vm_abc_decode(file, abc.data(), (uint32_t)abc.size(), -1);
        } else {
        }
        lumo_frame_close(player);
        return ok;
    }
};

void put_u32(swf_blocks::Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

swf_blocks::Bytes movie_of(const swf_blocks::Bytes &abc) {
    swf_blocks::Bytes m = {'F', 'W', 'S', 10, 0, 0, 0, 0, 0x00, 0x00, 0x18, 0x01, 0x00};
    m.push_back(0x3F);  // DoABC, long header
    m.push_back(0x12);
    put_u32(m, (uint32_t)abc.size());
    m.insert(m.end(), abc.begin(), abc.end());
    m.push_back(0x40);  // ShowFrame
    m.push_back(0x00);
    m.push_back(0x00);  // End
    m.push_back(0x00);
    uint32_t size = (uint32_t)m.size();
    std::memcpy(&m[4], &size, 4);
    return m;
}

// A script whose initialiser is one body of about 40000 bytes: locals, arithmetic, property access and
// calls, conditional branches and a switch, repeated.
swf_blocks::Bytes synthetic_block() {
    abc::Block b;
    uint32_t name = b.public_qname("value");
    uint32_t method = b.public_qname("update");
    uint32_t str = b.string("text");
    uint32_t big = b.int_(100000000);
    abc::Code c;
    c.op(abc::op::getlocal_0).op(abc::op::pushscope);
    int label = 0;
    while (c.size() < 39900) {
        std::string skip = "s" + std::to_string(label), a = "a" + std::to_string(label), d = "d" + std::to_string(label);
        label++;
        c.op(abc::op::getlocal_1).op(abc::op::pushbyte, 3).op(abc::op::add).op(abc::op::setlocal_2);
        c.op(abc::op::findpropstrict, method).op(abc::op::getlocal_2).op(abc::op::pushint, big);
        c.op(abc::op::callproperty, method, 2).op(abc::op::coerce_a).op(abc::op::setlocal_3);
        c.op(abc::op::getlocal_0).op(abc::op::getproperty, name).op(abc::op::pushstring, str).op(abc::op::add);
        c.op(abc::op::getlocal_0).op(abc::op::swap).op(abc::op::setproperty, name);
        c.op(abc::op::getlocal_2).op(abc::op::pushshort, 1000).branch(abc::op::ifge, skip);
        c.op(abc::op::inclocal_i, 1).op(abc::op::getlocal_3).op(abc::op::convert_i).op(abc::op::setlocal_1);
        c.label(skip).op(abc::op::getlocal_1).lookupswitch(d, {a, d});
        c.label(a).op(abc::op::pushnull).op(abc::op::pop).label(d);
    }
    c.op(abc::op::returnvoid);
    uint32_t init = b.method_with_body(c, 4, 4, 0, 1);
    b.script(init, {});
    return b.bytes();
}

std::vector<Block> largest_blocks(size_t count) {
    std::vector<Block> all;
    std::vector<std::string> files = swf_blocks::find_files(LUMO_MOVIE_DIR, ".swf");
    const char *corpus = std::getenv("LUMO_CONFORMANCE_DIR");
    std::vector<std::string> more = swf_blocks::find_files(corpus ? corpus : LUMO_CONFORMANCE_DIR, ".swf");
    files.insert(files.end(), more.begin(), more.end());
    for (const std::string &path : files) {
        std::vector<swf_blocks::Bytes> blocks = swf_blocks::abc_blocks(swf_blocks::read_file(path));
        // One-block movies only: such a block loads on its own.
        if (blocks.size() != 1) continue;
        std::string name = path;
        size_t cut = name.rfind("/test.swf");
        if (cut != std::string::npos) name = name.substr(0, cut);
        name = name.substr(name.find_last_of('/') + 1);
        all.push_back({name, blocks[0], {}});
    }
    std::sort(all.begin(), all.end(), [](const Block &a, const Block &b) { return a.abc.size() > b.abc.size(); });
    std::vector<Block> chosen;
    for (Block &b : all) {
        if (chosen.size() >= count) break;
        Machine m;
        if (!m.load(b.abc)) continue;  // a block that needs others, or one the loader refuses
        b.movie = movie_of(b.abc);
        chosen.push_back(std::move(b));
    }
    return chosen;
}

void load(benchmark::State &state, const Block *block) {
    for (auto _ : state) {
        state.PauseTiming();
        Machine *m = new Machine;
        state.ResumeTiming();
        if (!m->load(block->abc)) state.SkipWithError("refused");
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block->abc.size());
}

void tagloop(benchmark::State &state, const Block *block) {
    for (auto _ : state) {
        LumoLibrary library = LumoLibraryCreateFromMemory("bench.swf", block->movie.data(), block->movie.size(), nullptr);
        if (library < 0) state.SkipWithError("refused");
        LumoLibraryDestroy(library);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block->abc.size());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> speed;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (!r.error_occurred && it != r.counters.end()) speed[r.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    LumoInit(nullptr);
    std::vector<Block> blocks = largest_blocks(8);
    swf_blocks::Bytes synthetic = synthetic_block();
    blocks.push_back({"synthetic 40 KB body", synthetic, movie_of(synthetic)});
    for (const Block &b : blocks) {
        benchmark::RegisterBenchmark(("load/" + b.name).c_str(), load, &b)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("tagloop/" + b.name).c_str(), tagloop, &b)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-42s %10s %12s %14s %12s\n", "block", "bytes", "load MB/s", "tag loop MB/s", "load/tagloop");
    for (const Block &b : blocks) {
        auto l = reporter.speed.find("load/" + b.name), t = reporter.speed.find("tagloop/" + b.name);
        if (l == reporter.speed.end() || t == reporter.speed.end()) continue;
        std::printf("%-42s %10zu %12.1f %14.1f %12.3f\n", b.name.c_str(), b.abc.size(), l->second / 1e6,
                    t->second / 1e6, l->second / t->second);
    }
    benchmark::Shutdown();
    LumoShutdown();
    return 0;
}
