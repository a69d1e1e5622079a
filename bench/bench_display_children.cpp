// Child lists read and emptied by index (bench/programs/children): a container of 100, 1,000 and 10,000
// shapes on the stage, one pass of getChildAt(i) for i from 0 to numChildren - 1, one pass of
// getChildIndex over the children in order, and a remove-all by removeChildAt(0) while numChildren is
// above 0. The host calls each pass as a script function and times it; the best of several runs is
// printed per child, so that a list whose cost grows with its length shows as a time per child that grows
// with the count. The anchor, in the same run, is a plain C++ doubly linked list of as many nodes: a walk
// reading each node, a walk counting each node's position, and unlinking every node from the front onto a
// second list. The last lines print the ratios and how the time per child grows from 100 to 10,000.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "lumo.h"

namespace {

const int kCounts[] = {100, 1000, 10000};
const int kCountKinds = 3;
const double kMinSeconds = 0.2;  // each measurement repeats until this much time was spent on it
const int kMinRuns = 5;

enum Pass { PASS_READ = 0, PASS_INDEX = 1, PASS_REMOVE = 2, PASSES = 3 };
const char *const kPassNames[PASSES] = {"getChildAt pass", "getChildIndex pass", "removeChildAt(0) all"};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void *host_alloc(void *, size_t size, size_t *actual) {
    if (actual) *actual = size;
    return std::malloc(size);
}
void host_free(void *, void *block) { std::free(block); }

// ---- the library ----

struct Movie {
    Lumo *player = nullptr;
    LumoName fill, pass, indexes, remove_all;

    double call(LumoName function, int32_t argument) { return call_with_number(player, function, argument); }
};

// The best time per child of each pass at n children.
bool measure_library(Movie *movie, int n, double *best) {
    for (int p = 0; p < PASSES; p++) best[p] = 1e30;
    double spent = 0;
    for (int run = 0; run < kMinRuns || spent < kMinSeconds * PASSES; run++) {
        if (movie->call(movie->fill, n) != n) return false;
        LumoName functions[PASSES] = {movie->pass, movie->indexes, movie->remove_all};
        for (int p = 0; p < PASSES; p++) {
            auto start = std::chrono::steady_clock::now();
            double answer = movie->call(functions[p], 0);
            double t = seconds_since(start);
            if (answer < 0) return false;
            spent += t;
            if (t / n < best[p]) best[p] = t / n;
        }
    }
    return true;
}

// ---- the anchor ----

struct Node {
    Node *prev, *next;
    double y;
};
struct List {
    Node *first = nullptr, *last = nullptr;
    void append(Node *node) {
        node->prev = last;
        node->next = nullptr;
        if (last) last->next = node;
        else first = node;
        last = node;
    }
    Node *take_first() {
        Node *node = first;
        first = node->next;
        if (first) first->prev = nullptr;
        else last = nullptr;
        node->next = nullptr;
        return node;
    }
};

volatile double g_sink;

void measure_anchor(int n, double *best) {
    std::vector<Node> nodes((size_t)n);
    for (int p = 0; p < PASSES; p++) best[p] = 1e30;
    double spent = 0;
    for (int run = 0; run < kMinRuns || spent < kMinSeconds * PASSES; run++) {
        List list, detached;
        for (int i = 0; i < n; i++) {
            nodes[(size_t)i].y = i;
            list.append(&nodes[(size_t)i]);
        }
        auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (Node *node = list.first; node; node = node->next) sum += node->y;
        g_sink = sum;
        double read = seconds_since(start);
        start = std::chrono::steady_clock::now();
        long positions = 0, index = 0;
        for (Node *node = list.first; node; node = node->next) positions += index++;
        g_sink = (double)positions;
        double counted = seconds_since(start);
        start = std::chrono::steady_clock::now();
        while (list.first) detached.append(list.take_first());
        g_sink = detached.last->y;
        double removed = seconds_since(start);
        double t[PASSES] = {read, counted, removed};
        for (int p = 0; p < PASSES; p++) {
            spent += t[p];
            if (t[p] / n < best[p]) best[p] = t[p] / n;
        }
    }
}

}  // namespace

int main() {
    std::string swf;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/children.swf", &swf)) {
        std::fprintf(stderr, "children.swf was not built (haxe is needed)\n");
        return 1;
    }
    LumoAllocator allocator = {nullptr, host_alloc, host_free};
    LumoInit(&allocator);
    LumoSetWarningCallback(on_warning, nullptr);
    Movie movie;
    movie.player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    if (movie.player == nullptr || LumoPlayerInitializeAndTickRS(movie.player) != 0) {
        std::fprintf(stderr, "the children movie did not start\n");
        return 1;
    }
    movie.fill = LumoPlayerCreateFastNameUTF8(movie.player, "fill", -1);
    movie.pass = LumoPlayerCreateFastNameUTF8(movie.player, "pass", -1);
    movie.indexes = LumoPlayerCreateFastNameUTF8(movie.player, "indexes", -1);
    movie.remove_all = LumoPlayerCreateFastNameUTF8(movie.player, "removeAll", -1);

    double lumo[kCountKinds][PASSES], anchor[kCountKinds][PASSES];
    for (int c = 0; c < kCountKinds; c++) {
        if (!measure_library(&movie, kCounts[c], lumo[c])) {
            std::fprintf(stderr, "a script call failed at %d children\n", kCounts[c]);
            return 1;
        }
        measure_anchor(kCounts[c], anchor[c]);
    }
    LumoPlayerDestroy(movie.player);
    LumoShutdown();

    std::printf("%-22s %9s %16s %16s %12s\n", "pass", "children", "lumo ns/child", "list ns/child", "lumo/list");
    for (int p = 0; p < PASSES; p++)
        for (int c = 0; c < kCountKinds; c++)
            std::printf("%-22s %9d %16.1f %16.2f %12.1f\n", kPassNames[p], kCounts[c], lumo[c][p] * 1e9,
                        anchor[c][p] * 1e9, lumo[c][p] / anchor[c][p]);
    for (int p = 0; p < PASSES; p++)
        std::printf("growth of the %s's time per child from 100 to 10,000 children: lumo %.2fx, list %.2fx "
                    "(1.00 is linear)\n",
                    kPassNames[p], lumo[kCountKinds - 1][p] / lumo[0][p], anchor[kCountKinds - 1][p] / anchor[0][p]);
    return 0;
}
