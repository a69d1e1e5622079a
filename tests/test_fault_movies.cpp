// Out of memory anywhere in whole movies. For each movie (timeline movies of the SWF writer, the demo
// movie, the haxe script movies and a sample of the conformance corpus) a run with clicks and keys
// between the frames must destroy cleanly; then a first run counts the allocations of creation, start-up
// and a few ticks and draws; then the same run is repeated with one of them failing (every one for small
// movies, a seeded sample of strata for large ones), with every one from a chosen one on failing, and with
// the host allocator refusing its n-th request. Each run must end in a refused creation, in a player
// stopped with 1001, or in the very output of the first run; then destroy and shutdown give every block
// back. ASan builds check the rest (no use of freed memory, no overrun).
// The script movies run once more with the collector's stress mode (a minor collection and an incremental
// step of the old generation at every allocation, the heap checker around each), and again with steps of a
// few words, so that marking and sweeping stay open across the script's work: their trace output and
// display list must be those of the normal run, and the checker must find nothing.
//
// Environment (the defaults keep CI short):
//   LUMO_FAULT_SAMPLES=n  runs per movie and plan when a movie has more allocations (default 120)
//   LUMO_FAULT_FULL=1     every allocation and every host request, for the long run
//   LUMO_FAULT_AT=k       only the run failing allocation k (with LUMO_FAULT_PLAN=once|from|host|hostfrom),
//                         with a line about the failure: the reproducer of a finding
//   LUMO_FAULT_VERBOSE=1  names each run before it starts (to find the run that crashes)
//   LUMO_FAULT_INPUT=1    the faulted runs send the clicks and keys too (every run sends them once)
//   LUMO_FAULT_CORPUS_ALL=1  every movie of the conformance corpus, not only the sample
//   LUMO_FAULT_COUNT_ONLY=1  only the two counting runs of each movie (with LUMO_FAULT_CORPUS_ALL, a sweep
//                         of the whole corpus for faults that need no injected failure)
//   LUMO_CONFORMANCE=dir  the conformance corpus, when it is not beside the checkout
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "as3vm_gc.h"
#include "backend_recording.h"
#include "counting_allocator.h"
#include "lumo_base.h"
#include "lumo_config.h"
#include "lumo_fault.h"
#include "lumo_heap.h"
#include "lumo_player.h"
#include "movie_families.h"
#include "swf_blocks.h"
#include "swf_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MovieCase {
    std::string name;
    Bytes bytes;
    int frames;  // draws, each followed by a tick
};

enum Plan { PLAN_COUNT, PLAN_ONCE, PLAN_FROM, PLAN_HOST, PLAN_HOST_FROM, PLAN_GC_STRESS, PLAN_GC_STEPS };
const char *const k_plan_names[] = {"count", "once", "from", "host", "hostfrom", "gcstress", "gcsteps"};

// What one run of a movie gave.
struct Outcome {
    bool created = false;
    bool valid = false;
    LumoResult pending = 0;
    std::string trace;
    std::string dump;
    std::string last_frame;                       // the last draw's triangles and filter quads
    std::string open_pairs;                       // the host's pairs left open
    std::vector<std::pair<LumoResult, std::string>> reports;
    std::vector<std::string> leaks;               // leak reports of the destruction
    size_t host_live = 0;                         // host blocks still live after shutdown
    int64_t global_blocks = 0;                    // global-heap blocks the player left behind
    LumoFaultRecord fault{};
    uint64_t created_at = 0;                      // allocations made by the creation
    uint64_t last_draw_start = 0;                 // allocations made before the last draw
    int host_requests = 0;
    int host_failures = 0;
    bool scripted = false;                        // the player has a virtual machine
    uint64_t gc_steps = 0;                        // incremental steps' marking and sweeping work
    uint32_t gc_check_failures = 0;               // faults the heap checker found
    std::string gc_check_message;
};

Outcome *g_outcome = nullptr;

void on_warning(void *, Lumo *, LumoResult code, const char *text) {
    if (g_outcome != nullptr) g_outcome->reports.emplace_back(code, text != nullptr ? text : "");
}
void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (g_outcome != nullptr && text != nullptr) g_outcome->trace.append(text, (size_t)bytes).push_back('\n');
}
void on_leak(const LumoLeakResult *leak) {
    if (g_outcome == nullptr) return;
    g_outcome->leaks.push_back(std::string(leak->file != nullptr ? leak->file : "?") + ":" +
                               std::to_string(leak->line) + " (" + std::to_string(leak->size) + " bytes)");
}

// The host's pairs that the run left open: "" when every begun build, target, tile and mask was ended.
std::string open_pairs(const std::vector<RecordedCall> &calls) {
    struct Pair {
        int begin, end;
        bool refusable;  // a begin that answers 0 opens nothing
    };
    const Pair pairs[] = {{PIXA_SLOT_MAKE_TEXTURE_BEGIN, PIXA_SLOT_MAKE_TEXTURE_END, true},
                          {PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN, PIXA_SLOT_MAKE_VERTEX_BUFFER_END, true},
                          {PIXA_SLOT_UPDATE_TEXTURE_BEGIN, PIXA_SLOT_UPDATE_TEXTURE_END, false},
                          {PIXA_SLOT_START_TEXTURE_DRAW_BUFFER, PIXA_SLOT_END_TEXTURE_DRAW_BUFFER, true},
                          {PIXA_SLOT_START_TILE, PIXA_SLOT_END_TILE, false},
                          {PIXA_SLOT_START_MASKING, PIXA_SLOT_END_MASKING, false},
                          {PIXA_SLOT_BEGIN_RENDERING, PIXA_SLOT_END_RENDERING, false}};
    std::string out;
    for (const Pair &pair : pairs) {
        long open = 0;
        for (const RecordedCall &call : calls) {
            if (call.slot == pair.begin && (!pair.refusable || call.result != 0)) open++;
            if (call.slot == pair.end) open--;
        }
        if (open != 0) out += std::string(RecordingBackend::slot_name(pair.begin)) + " " + std::to_string(open) + " ";
    }
    return out;
}

std::string frame_summary(const std::vector<RecordedCall> &calls, size_t first) {
    std::string out;
    for (size_t i = first; i < calls.size(); i++) {
        const RecordedCall &call = calls[i];
        if (call.slot == PIXA_SLOT_DRAW_INDEXED_TRIANGLES)
            out += "t" + std::to_string(call.mesh.vertex_count) + "/" + std::to_string(call.mesh.index_count) + " ";
        else if (call.slot == PIXA_SLOT_FILTER_QUAD)
            out += "q ";
    }
    return out;
}

uint64_t env_number(const char *name, uint64_t fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// Generated instance names count over every player of the process: "instance<n>" reads "instance#", so
// that runs compare.
std::string without_instance_numbers(const std::string &text) {
    std::string out;
    const std::string word = "instance";
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, word.size(), word) == 0 && i + word.size() < text.size() &&
            isdigit((unsigned char)text[i + word.size()])) {
            out += word + "#";
            i += word.size();
            while (i < text.size() && isdigit((unsigned char)text[i])) i++;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Input between the frames: the pointer moves to a point of the stage, clicks there (which focuses an
// input field under it), types a character, presses a letter, Tab (moving the focus) and Enter. Frame f
// walks points f, f + 3, f + 6... of the list, so that the frames of a run reach different objects.
void send_input(Lumo *player, int frame) {
    const LumoProperties *properties = LumoPlayerProperties(player);
    int32_t w = LUMO_MAX(properties->stage_width, 1), h = LUMO_MAX(properties->stage_height, 1);
    const int32_t points[][2] = {{w / 2, h / 2}, {125, 125}, {350, 110}, {w / 4, h / 4}, {3 * w / 4, h / 4},
                                 {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}, {20, 20}, {w / 8, h / 2}};
    const int count = (int)(sizeof points / sizeof points[0]);
    LumoEvent event;
    auto send = [&]() { LumoPlayerDispatchEventRS(player, &event, nullptr); };
    for (int i = frame % 3; i < count; i += 3) {
        LumoMakeEventMouseMove(&event, points[i][0], points[i][1]);
        send();
        LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_DOWN);
        send();
        LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_UP);
        send();
        LumoMakeEventChar(&event, 'q');
        send();
        for (int32_t key : {65, 9, 13}) {
            LumoMakeEventKey(&event, LUMO_EVENT_KEY_DOWN, key, 0);
            send();
            LumoMakeEventKey(&event, LUMO_EVENT_KEY_UP, key, 0);
            send();
        }
    }
}

// Creates, starts, draws and ticks the movie under the plan (n: the allocation or host request that
// fails, or from which all fail), then destroys the player and shuts the library down.
Outcome play(const MovieCase &movie, Plan plan, uint64_t n, bool input) {
    Outcome out;
    g_outcome = &out;
    CountingAllocator host;
    // The old heap chooses among its chunks by their addresses: the same addresses make every run of a
    // movie repeat its allocations exactly.
    host.set_ordered(size_t(512) << 20);
    LumoInit(host.table());
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoDebugSetLeakResultCallback(on_leak);
    LumoConfigureBool(1, 1);  // movies of later SWF versions play too
    RecordingBackend rec;
    rec.set_renderer_info(0, 8);
    LumoSetPixa(RecordingBackend::table());
    int64_t global_before = lumo_heap_blocks_in_use(lumo_global_heap);

    int requests_before = host.requests();
    lumo_fault_start(plan == PLAN_ONCE || plan == PLAN_FROM ? n : 0, plan == PLAN_FROM);
    if (plan == PLAN_HOST) host.fail_nth((int)n);
    if (plan == PLAN_HOST_FROM) host.fail_from((int)n);

    LumoPlayerConfig config = {};
    config.allocator = *host.table();
    Lumo *player = LumoPlayerCreateFromMemory(movie.bytes.data(), movie.bytes.size(), &config);
    out.created = player != nullptr;
    out.created_at = lumo_fault_record()->count;
    if (player != nullptr) {
        out.scripted = player->vm != nullptr;
        if ((plan == PLAN_GC_STRESS || plan == PLAN_GC_STEPS) && player->vm != nullptr) {
            lumo_gc_set_stress(player->vm, 1);
            lumo_gc_set_checking(player->vm, 1);
            // A collection and a check at every allocation make a run many times slower (more so in the
            // sanitizer build on a busy machine): the run bound gets its most, so that it cannot stop a
            // run the plain play finished.
            player->script_time_limit = (uint16_t)lumo_script_time_limit_max;
        }
        // Steps of a few words: each allocation's step marks or sweeps a little, so that the old
        // generation's cycles stay open across everything the script does.
        if (plan == PLAN_GC_STEPS && player->vm != nullptr) {
            As3GcTuning *tuning = &player->vm->gc.tuning;
            tuning->step_words = 16;
            tuning->per_heap_word = 0;
            tuning->per_alloc_word = 0;
            tuning->sweep_factor = 1;
        }
        double now = 1.0;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        const LumoProperties *properties = LumoPlayerProperties(player);
        LumoPlayerSetDisplaySize(player, properties->stage_width, properties->stage_height);
        double period = properties->frame_rate > 0 ? 1.0 / properties->frame_rate : 1.0 / 24;
        for (int frame = 0; frame < movie.frames; frame++) {
            bool last = frame == movie.frames - 1;
            size_t first_call = rec.size();
            if (last) out.last_draw_start = lumo_fault_record()->count;
            LumoPlayerDraw(player);
            if (last) out.last_frame = frame_summary(rec.calls(), first_call);
            now += period;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
            LumoPlayerTickRS(player);
            if (input) send_input(player, frame);
        }
    }
    out.fault = *lumo_fault_record();
    out.trace = without_instance_numbers(out.trace);
    if (out.fault.failures > 0 && env_number("LUMO_FAULT_VERBOSE", 0) != 0)
        std::fprintf(stderr, "  failed: site %u, %zu bytes, category %u, %s:%d; created %d valid %d\n",
                     out.fault.site, out.fault.size, out.fault.category, out.fault.file ? out.fault.file : "?",
                     out.fault.line, out.created, player != nullptr && LumoPlayerGetValid(player) != 0);
    out.open_pairs = open_pairs(rec.calls());
    out.host_requests = host.requests() - requests_before;
    out.host_failures = host.failures();
    lumo_fault_stop();
    host.fail_nth(0);
    host.fail_from(0);

    if (player != nullptr) {
        if (player->vm != nullptr) {
            out.gc_steps = player->vm->gc.mark_work + player->vm->gc.sweep_work;
            out.gc_check_failures = player->vm->gc.check_failures;
            out.gc_check_message = player->vm->gc.check_message;
        }
        out.valid = LumoPlayerGetValid(player) != 0;
        out.pending = player->pending_error;
        int32_t length = LumoPlayerDebugDumpDisplayList(player, nullptr, 0);
        std::string dump((size_t)length + 1, '\0');
        LumoPlayerDebugDumpDisplayList(player, &dump[0], length + 1);
        dump.resize((size_t)length);
        out.dump = without_instance_numbers(dump);
        LumoPlayerDestroy(player);
    }
    out.global_blocks = (int64_t)lumo_heap_blocks_in_use(lumo_global_heap) - global_before;
    LumoShutdown();
    out.host_live = host.live_blocks();
    g_outcome = nullptr;
    return out;
}

bool is_prefix(const std::string &part, const std::string &whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// What a faulted run may report beyond what the first run reported.
bool allowed_report(const Outcome &run, LumoResult code, const std::string &text) {
    if (code == LUMO_ERROR_OUT_OF_MEMORY) return true;
    // The scratch stack's own failure report.
    return code == LUMO_ERROR_INTERNAL && run.fault.failed_by_site[LUMO_FAULT_SCRATCH] > 0 &&
           text.find("Internal temporary allocation failed") != std::string::npos;
}

// The end of a long text, for findings.
std::string tail_of(const std::string &text) {
    return text.size() <= 160 ? text : "..." + text.substr(text.size() - 160);
}

// "" when the faulted run ended soundly, else what went wrong.
// The display list dump without its detached nodes.
std::string attached_part(const std::string &dump) {
    size_t at = dump.find("\ndetached\n");
    return at == std::string::npos ? dump : dump.substr(0, at + 1);
}

std::string judge(const Outcome &first, const Outcome &run, Plan plan, uint64_t n) {
    if (!run.leaks.empty()) return "leaked " + std::to_string(run.leaks.size()) + " blocks, first " + run.leaks[0];
    if (!run.open_pairs.empty()) return "left the host's pairs open: " + run.open_pairs;
    if (run.host_live != 0) return std::to_string(run.host_live) + " host blocks live after shutdown";
    if (run.global_blocks > first.global_blocks)
        return "left " + std::to_string(run.global_blocks - first.global_blocks) + " global-heap blocks";
    std::map<std::pair<LumoResult, std::string>, int> expected;
    for (const auto &report : first.reports) expected[report]++;
    for (const auto &report : run.reports)
        if (expected[report]-- <= 0 && !allowed_report(run, report.first, report.second))
            return "reported " + std::to_string(report.first) + " \"" + report.second + "\"";
    bool failed = plan == PLAN_HOST || plan == PLAN_HOST_FROM ? run.host_failures > 0 : run.fault.failures > 0;
    if (!run.created) {
        if (!failed) return "creation refused without a failure";
        if (!run.trace.empty()) return "traced before a refused creation";
        return "";
    }
    if (!is_prefix(run.trace, first.trace)) return "trace output differs: \"" + tail_of(run.trace) + "\"";
    // A movie that stops by itself (a script error at start-up) may stop the same way when the failure
    // did not reach it.
    if (!run.valid && !first.valid && run.pending == first.pending && run.trace == first.trace) return "";
    if (run.valid && !first.valid) return "went on where the clean run stopped";
    if (!run.valid) {
        if (!failed) return "stopped without a failure";
        if (run.pending != LUMO_ERROR_OUT_OF_MEMORY) return "stopped with " + std::to_string(run.pending);
        return "";
    }
    if (run.trace != first.trace) return "went on but lost trace output: \"" + tail_of(run.trace) + "\"";
    // Detached nodes that nothing reaches are garbage that the failure's run may have reclaimed sooner.
    if (attached_part(run.dump) != attached_part(first.dump))
        return "went on with another display list:\n" + tail_of(run.dump);
    // A single failure before the last draw may cost earlier frames, not the last one.
    if (plan == PLAN_ONCE && n <= first.last_draw_start && run.last_frame != first.last_frame)
        return "went on but drew the last frame differently: " + run.last_frame;
    return "";
}


// Numbers to fail among first..last: all of them when they fit the budget, else one seeded random number
// from each of `samples` equal strata, so that every part of the range is reached.
void choose_range(uint64_t first, uint64_t last, uint64_t samples, std::mt19937_64 *random,
                  std::vector<uint64_t> *picks) {
    if (last < first) return;
    uint64_t total = last - first + 1;
    if (env_number("LUMO_FAULT_FULL", 0) != 0 || total <= samples) {
        for (uint64_t k = first; k <= last; k++) picks->push_back(k);
        return;
    }
    for (uint64_t s = 0; s < samples; s++) {
        uint64_t low = first + s * total / samples, high = first + (s + 1) * total / samples - 1;
        picks->push_back(low + (high > low ? (*random)() % (high - low + 1) : 0));
    }
}

// The creation (mostly the virtual machine's built-in classes in script movies) and what follows it (the
// start-up, ticks and draws) are sampled apart, so that a large creation does not crowd out the ticks.
std::vector<uint64_t> choose(uint64_t created_at, uint64_t total, uint64_t samples, const std::string &seed) {
    std::seed_seq seq(seed.begin(), seed.end());
    std::mt19937_64 random(seq);
    std::vector<uint64_t> picks;
    choose_range(1, LUMO_MIN(created_at, total), samples, &random, &picks);
    choose_range(created_at + 1, total, samples, &random, &picks);
    return picks;
}

struct Tally {
    int runs = 0, refused = 0, stopped = 0, completed = 0;
    std::vector<std::string> findings;
};

// The faulted runs send input too on request: a failure inside an event costs that event's script work,
// which the judge does not yet tell apart from lost output.
bool input_in_sweeps() { return env_number("LUMO_FAULT_INPUT", 0) != 0; }

void sweep(const MovieCase &movie, const Outcome &first, Plan plan, uint64_t created_at, uint64_t total,
           uint64_t samples, Tally *tally) {
    bool announce = env_number("LUMO_FAULT_VERBOSE", 0) != 0;
    for (uint64_t k : choose(created_at, total, samples, movie.name + k_plan_names[plan])) {
        if (announce) std::fprintf(stderr, "%s %llu\n", k_plan_names[plan], (unsigned long long)k);
        Outcome run = play(movie, plan, k, input_in_sweeps());
        tally->runs++;
        if (!run.created) tally->refused++;
        else if (!run.valid) tally->stopped++;
        else tally->completed++;
        std::string finding = judge(first, run, plan, k);
        if (!finding.empty() && tally->findings.size() < 40) {
            char where[200] = "";
            if (run.fault.failures > 0)
                std::snprintf(where, sizeof where, " [site %u, %zu bytes, category %u, %s:%d]", run.fault.site,
                              run.fault.size, run.fault.category, run.fault.file ? run.fault.file : "?",
                              run.fault.line);
            tally->findings.push_back(std::string(k_plan_names[plan]) + " " + std::to_string(k) + ": " + finding +
                                      where);
        }
    }
}

// ---- the movies ----

std::string corpus_dir() {
    const char *dir = std::getenv("LUMO_CONFORMANCE");
    return dir != nullptr ? dir : LUMO_CORPUS_DIR;
}

std::vector<MovieCase> writer_movies() {
    std::vector<MovieCase> movies;
    for (const movie_families::Family &family : movie_families::kFamilies) {
        swfw::Movie m = movie_families::movie_with(family.tags());
        m.add(swfw::show_frame());
        movies.push_back({family.name, m.bytes(), 3});
    }
    return movies;
}

const char *const k_corpus_sample[] = {
    "timeline/frame_script_construct",   "timeline/missing_frame_scripts",
    "timeline/swf_9_frame_script_dynamic_goto",
    "avm2/morph_shape",                  "avm2/button_nested_frame",       "avm2/place_and_lookup/swf10",
    // Focus, keys, buttons and a root taken off the stage: the input of the plain counting run reaches them.
    "avm2/focus_events_key_basic",       "avm2/focus_events_code",         "avm2/displayobject_hittestpoint_root",
    "avm2/asymmetric_key_events",
};

std::vector<std::string> movie_names() {
    std::vector<std::string> names;
    for (const movie_families::Family &family : movie_families::kFamilies) names.push_back(family.name);
    names.push_back("demo");
    for (const std::string &main : swf_blocks::find_files(LUMO_MOVIE_SOURCE_DIR, "/Main.hx")) {
        std::string dir = main.substr(0, main.size() - 8);
        names.push_back("haxe/" + dir.substr(dir.find_last_of('/') + 1));
    }
    if (env_number("LUMO_FAULT_CORPUS_ALL", 0) != 0) {
        std::string dir = corpus_dir();
        for (const std::string &path : swf_blocks::find_files(dir, "/test.swf"))
            names.push_back("corpus/" + path.substr(dir.size() + 1, path.size() - dir.size() - 10));
    } else {
        for (const char *name : k_corpus_sample) names.push_back(std::string("corpus/") + name);
    }
    return names;
}

// The movie of a name; empty bytes when it is not there (a corpus that is not beside the checkout).
MovieCase load(const std::string &name) {
    for (MovieCase &m : writer_movies())
        if (m.name == name) return m;
    if (name == "demo") return {name, swf_blocks::read_file(LUMO_DEMO_MOVIE), 4};
    if (name.compare(0, 5, "haxe/") == 0)
        return {name, swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/" + name.substr(5) + ".swf"), 3};
    return {name, swf_blocks::read_file(corpus_dir() + "/" + name.substr(7) + "/test.swf"), 3};
}

std::string test_name(const ::testing::TestParamInfo<std::string> &info) {
    std::string out;
    for (char c : info.param) out += isalnum((unsigned char)c) ? c : '_';
    return out;
}

class FaultMovies : public ::testing::TestWithParam<std::string> {};

TEST_P(FaultMovies, EveryFailedAllocationEndsInARefusalOrAStopAndGivesEveryBlockBack) {
    MovieCase movie = load(GetParam());
    if (movie.bytes.empty()) GTEST_SKIP() << "the movie is not here";
    // Clicks and keys reach focus, text input and button paths; the destruction after them must be as
    // clean as after the plain run.
    Outcome typed = play(movie, PLAN_COUNT, 0, true);
    if (!typed.created && GetParam().compare(0, 7, "corpus/") == 0) GTEST_SKIP() << "the player refuses the movie";
    ASSERT_TRUE(typed.created) << GetParam();
    ASSERT_TRUE(typed.leaks.empty()) << "with input: " << typed.leaks[0];
    ASSERT_EQ(typed.host_live, 0u) << "with input";
    ASSERT_EQ(typed.open_pairs, "") << "with input";
    bool input = input_in_sweeps();
    Outcome first = input ? typed : play(movie, PLAN_COUNT, 0, false);
    ASSERT_TRUE(first.created) << GetParam();
    if (!first.valid) std::printf("%s stops by itself with %d\n", GetParam().c_str(), first.pending);
    ASSERT_TRUE(first.leaks.empty()) << first.leaks[0];
    ASSERT_EQ(first.host_live, 0u);
    ASSERT_EQ(first.open_pairs, "");
    Outcome again = play(movie, PLAN_COUNT, 0, input);
    ASSERT_EQ(again.fault.count, first.fault.count) << "the run is not repeatable";
    ASSERT_EQ(again.host_requests, first.host_requests);
    uint64_t total = first.fault.count;
    uint64_t host_total = (uint64_t)first.host_requests;

    if (env_number("LUMO_FAULT_COUNT_ONLY", 0) != 0) return;
    const char *at = std::getenv("LUMO_FAULT_AT");
    if (at != nullptr && *at) {
        std::string plan_name = std::getenv("LUMO_FAULT_PLAN") ? std::getenv("LUMO_FAULT_PLAN") : "once";
        Plan plan = PLAN_ONCE;
        for (int p = 0; p < 5; p++)
            if (plan_name == k_plan_names[p]) plan = (Plan)p;
        uint64_t k = std::strtoull(at, nullptr, 10);
        Outcome run = play(movie, plan, k, input);
        std::printf("%s of %llu: site %u, %zu bytes, category %u, %s:%d; created %d valid %d pending %d\n",
                    plan_name.c_str(), (unsigned long long)total, run.fault.site, run.fault.size, run.fault.category,
                    run.fault.file ? run.fault.file : "?", run.fault.line, run.created, run.valid, run.pending);
        EXPECT_EQ(judge(first, run, plan, k), "");
        return;
    }

    uint64_t samples = env_number("LUMO_FAULT_SAMPLES", 120);
    auto start = std::chrono::steady_clock::now();
    Tally tally;
    sweep(movie, first, PLAN_ONCE, first.created_at, total, samples, &tally);
    sweep(movie, first, PLAN_FROM, first.created_at, total, samples / 4, &tally);
    // Host requests are few: each is failed in turn.
    sweep(movie, first, PLAN_HOST, host_total, host_total, host_total, &tally);
    sweep(movie, first, PLAN_HOST_FROM, host_total, host_total, host_total, &tally);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %llu allocations (heap %llu, arena %llu, scratch %llu, old heap %llu), %llu host requests; "
                "%d runs: %d refused, %d stopped, %d went on; %.1f s\n",
                GetParam().c_str(), (unsigned long long)total,
                (unsigned long long)first.fault.by_site[LUMO_FAULT_HEAP],
                (unsigned long long)first.fault.by_site[LUMO_FAULT_ARENA],
                (unsigned long long)first.fault.by_site[LUMO_FAULT_SCRATCH],
                (unsigned long long)first.fault.by_site[LUMO_FAULT_OLD_HEAP], (unsigned long long)host_total,
                tally.runs, tally.refused, tally.stopped, tally.completed, seconds);
    EXPECT_EQ(tally.findings, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Movies, FaultMovies, ::testing::ValuesIn(movie_names()), test_name);

class GcStressMovies : public ::testing::TestWithParam<std::string> {};

TEST_P(GcStressMovies, ACollectionAtEveryAllocationChangesNothingAScriptShows) {
    MovieCase movie = load(GetParam());
    if (movie.bytes.empty()) GTEST_SKIP() << "the movie is not here";
    Outcome normal = play(movie, PLAN_COUNT, 0, false);
    if (!normal.created && GetParam().compare(0, 7, "corpus/") == 0) GTEST_SKIP() << "the player refuses the movie";
    ASSERT_TRUE(normal.created);
    if (!normal.scripted) GTEST_SKIP() << "no script";
    for (Plan plan : {PLAN_GC_STRESS, PLAN_GC_STEPS}) {
        SCOPED_TRACE(k_plan_names[plan]);
        Outcome stressed = play(movie, plan, 0, false);
        EXPECT_EQ(stressed.gc_check_failures, 0u) << stressed.gc_check_message;
        EXPECT_EQ(stressed.valid, normal.valid);
        EXPECT_EQ(stressed.trace, normal.trace);
        // Detached nodes that nothing reaches are garbage the collections may already have reclaimed.
        EXPECT_EQ(attached_part(stressed.dump), attached_part(normal.dump));
        EXPECT_EQ(stressed.leaks, std::vector<std::string>{});
        EXPECT_EQ(stressed.host_live, 0u);
        if (plan == PLAN_GC_STEPS) EXPECT_GT(stressed.gc_steps, 0u);
    }
}

std::vector<std::string> script_movie_names() {
    std::vector<std::string> names;
    for (const std::string &name : movie_names())
        if (name.compare(0, 5, "haxe/") == 0 || name.compare(0, 7, "corpus/") == 0) names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Movies, GcStressMovies, ::testing::ValuesIn(script_movie_names()), test_name);

}  // namespace
