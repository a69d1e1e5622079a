// Writes the seed corpus of the collector harness (fuzz_gc.cpp): programs that make every kind and store
// it everywhere; that walk a cycle step by step and phase by phase with stores between them, sweep steps
// and full collections over a sweep under way; that overflow the grey list and the remembered set; that
// run a fixed old heap out of memory; that store Numbers into old arrays; that hold weak handles; that run
// under stress; churns of mixed containers, small and large live sets, elements up to 8192, as script
// programs churn them, some of which met a fault of the heap; and programs of names made at run time, kept
// by every kind of holder and by prototypes, stored, deleted, stored again and looked up by their texts
// while collections and marking run, some of which met faults of the collector.
//   gc_fuzz_seeds OUT_DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_gc_ops.h"

namespace {

enum : uint32_t {
    M_INTS = 1u << GCK_INTS,
    M_NUMBERS = 1u << GCK_NUMBERS,
    M_REFS = 1u << GCK_REFS,
    M_STRING = 1u << GCK_STRING,
    M_RECORD = 1u << GCK_RECORD,
    M_DYNAMIC = 1u << GCK_DYNAMIC,
    M_NUMBER = 1u << GCK_NUMBER,
    M_CHAIN = 1u << GCK_CHAIN,
    M_MIXED = M_INTS | M_NUMBERS | M_STRING | M_DYNAMIC | M_CHAIN
};

// The top bit of a size operand: sizes near the heap's edges (fuzz_gc_ops.h).
enum : uint32_t { NEAR_EDGES = 0x8000 };

// Holder operands: a register's object, or a prototype.
enum : uint32_t {
    P_OBJECT = 8 | GCR_OBJECT,
    P_STRING = 8 | GCR_STRING,
    P_ARRAY = 8 | GCR_ARRAY,
    P_CLASS = 8 | GCR_CLASS
};
// NAME_FILL's modes: the value from a register (its number times 16), every other text deleted, and
// stored again.
enum : uint32_t { FILL_FROM_REGISTER = 1, FILL_DELETE_HALF = 2, FILL_STORE_AGAIN = 4 };

// Header indices into the tables of fuzz_gc_ops.h.
struct Sizes {
    uint8_t young = 0, old = 0, grey = 0, remembered = 0, check = 0;
};

class Seed {
public:
    explicit Seed(Sizes s = Sizes()) { bytes_ = {s.young, s.old, s.grey, s.remembered, s.check}; }
    Seed &op(GcFuzzOp o) { return b(o); }
    Seed &b(uint32_t v) {
        bytes_.push_back((uint8_t)v);
        return *this;
    }
    Seed &w(uint32_t v) { return b(v & 0xFF).b(v >> 8 & 0xFF); }

    Seed &make(uint32_t kind, uint32_t reg, uint32_t size, uint32_t seed = 0) {
        return op(GCF_NEW).b(kind).b(reg).w(size).b(seed);
    }
    Seed &store(uint32_t container, uint32_t index, uint32_t source) { return op(GCF_STORE).b(container).w(index).b(source); }
    Seed &store_number(uint32_t container, uint32_t index, uint32_t value) {
        return op(GCF_STORE_NUMBER).b(container).w(index).w(value);
    }
    Seed &load(uint32_t target, uint32_t container, uint32_t index) { return op(GCF_LOAD).b(target).b(container).w(index); }
    Seed &move(uint32_t target, uint32_t source) { return op(GCF_MOVE).b(target).b(source); }
    Seed &drop(uint32_t reg) { return op(GCF_DROP).b(reg); }
    Seed &minor() { return op(GCF_MINOR); }
    Seed &step(uint32_t budget) { return op(GCF_STEP).w(budget); }
    Seed &pay() { return op(GCF_PAY); }
    Seed &collect() { return op(GCF_COLLECT); }
    Seed &full() { return op(GCF_FULL); }
    Seed &full_only() { return op(GCF_FULL_ONLY); }
    Seed &sweep(uint32_t budget) { return op(GCF_SWEEP).w(budget); }
    Seed &weak(uint32_t reg) { return op(GCF_WEAK).b(reg); }
    Seed &fill(uint32_t container, uint32_t mask, uint32_t size, uint32_t seed = 0) {
        return op(GCF_FILL).b(container).b(mask).w(size).b(seed);
    }
    // count replacements (rounded down to a multiple of 8), the heap checked every 2^check of them.
    Seed &churn(uint32_t container, uint32_t mask, uint32_t size, uint32_t count, uint32_t check, uint32_t seed,
                uint32_t stir = 0) {
        return op(GCF_CHURN).b(container).b(mask).w(size).w(count / 8).b(check).w(seed).b(stir);
    }
    Seed &stress(bool on) { return op(GCF_STRESS).b(on ? 1 : 0); }
    Seed &phase(GcFuzzPhase p, uint32_t budget = 0) { return op(GCF_PHASE).b(p).w(budget); }

    // A text operand from letters 'a' to 'p' (the program's units 0 to 15), four-fold when long.
    Seed &text(const std::string &letters, bool long_form = false) {
        b((uint32_t)(letters.size() - 1) | (long_form ? GC_FUZZ_TEXT_LONG : 0));
        for (char c : letters) b((uint32_t)(c - 'a'));
        return *this;
    }
    Seed &make_text(uint32_t reg, const std::string &letters, bool long_form = false) {
        return op(GCF_TEXT).b(reg).text(letters, long_form);
    }
    Seed &name_store(uint32_t holder, uint32_t key, uint32_t source) { return op(GCF_NAME_STORE).b(holder).b(key).b(source); }
    Seed &text_store(uint32_t holder, uint32_t source, const std::string &letters, bool long_form = false) {
        return op(GCF_TEXT_STORE).b(holder).b(source).text(letters, long_form);
    }
    Seed &name_delete(uint32_t holder, const std::string &letters) { return op(GCF_NAME_DELETE).b(holder).text(letters); }
    Seed &lookup(uint32_t target, uint32_t receiver, GcFuzzLookup path, const std::string &letters, bool long_form = false) {
        return op(GCF_NAME_LOOKUP).b(target).b(receiver).b(path).text(letters, long_form);
    }
    Seed &hide(uint32_t holder, const std::string &letters) { return op(GCF_NAME_HIDE).b(holder).text(letters); }
    Seed &holder(GcFuzzHolder kind, uint32_t reg, uint32_t size = 0) { return op(GCF_HOLDER).b(kind).b(reg).b(size); }
    Seed &name_fill(uint32_t holder, uint32_t count, uint32_t seed, uint32_t mode = 0) {
        return op(GCF_NAME_FILL).b(holder).b(count).b(seed).b(mode);
    }
    Seed &blacken(uint32_t holder, uint32_t budget = 64) { return op(GCF_BLACKEN).b(holder).w(budget); }
    // The tuning's operands (fuzz_gc_ops.h): nursery in 256 bytes (0 all), step words, budget per 256 heap
    // words and per 16 allocated words, sweep words per 4 budget words.
    Seed &tune(uint32_t nursery, uint32_t step_words, uint32_t per_heap, uint32_t per_alloc, uint32_t sweep) {
        return op(GCF_TUNE).b(nursery).w(step_words).b(per_heap).b(per_alloc).b(sweep);
    }
    // Steps of one word: marking goes on only where the program takes it.
    Seed &slow_marking() { return tune(0, 1, 0, 0, 32); }

    void write(const std::string &dir, const std::string &name) const {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write((const char *)bytes_.data(), (std::streamsize)bytes_.size());
        std::printf("%s: %zu bytes\n", name.c_str(), bytes_.size());
    }

private:
    std::vector<uint8_t> bytes_;
};

// Every kind in a register, stored into containers young and old, read back, collected every way.
Seed kinds() {
    Seed s;
    for (uint32_t k = 0; k < GCK_KIND_COUNT; k++) s.make(k, k, k == GCK_REFS ? 16 : 40 + k, k);
    s.store(GCK_REFS, 0, GCK_INTS).store(GCK_REFS, 1, GCK_STRING).store(GCK_REFS, 2, GCK_CHAIN);
    s.store(GCK_RECORD, 0, GCK_NUMBER).store(GCK_RECORD, 1, GCK_STRING).store(GCK_RECORD, 2, GCK_REFS);
    s.store(GCK_DYNAMIC, 3, GCK_NUMBERS).store(GCK_DYNAMIC, 40, GCK_RECORD);
    s.minor();
    s.make(GCK_STRING, GCK_STRING, 300, 9).store(GCK_REFS, 3, GCK_STRING);  // young into old
    s.store_number(GCK_NUMBERS, 5, 77).store_number(GCK_NUMBERS, 6, 79).store_number(GCK_REFS, 4, 80);
    s.store_number(GCK_RECORD, 0, 1003).store_number(GCK_DYNAMIC, 7, 1001);
    s.load(GCK_NUMBER, GCK_REFS, 2).drop(GCK_CHAIN).collect().full();
    s.load(GCK_CHAIN, GCK_NUMBER, 2).drop(GCK_REFS).full_only().minor();
    return s;
}

// A cycle in small steps with stores between them: young objects into black containers, old ones moved
// about, sweep steps, a full collection over a sweep under way.
Seed incremental() {
    Seed s;
    s.make(GCK_REFS, 0, 120).fill(0, M_MIXED | M_RECORD | M_NUMBER, 64, 1).minor();
    s.make(GCK_REFS, 1, 32).fill(1, M_MIXED, 40, 2);
    for (uint32_t i = 0; i < 16; i++) {
        s.step(20 + i * 30);
        s.make(i % GCK_KIND_COUNT, 2, 30 + i, i).store(0, i * 7, 2).store(1, i, 2);
        s.load(3, 0, i * 7 + 3).store(1, 31 - i, 3).store_number(0, i * 5, 2 * i + 1);
    }
    s.fill(1, M_NUMBERS | M_STRING, 100, 3);
    for (uint32_t i = 0; i < 24; i++) s.sweep(100).make(GCK_INTS, 4, 100 + i * 40, i).store(0, i * 3, 4);
    s.step(100).step(100).full_only();
    for (uint32_t i = 0; i < 16; i++) s.step(1000).make(GCK_CHAIN, 4, i, i).store(0, i, 4).pay();
    s.full();
    return s;
}

// A cycle one phase at a time, with stores between the phases: young objects into black containers, an
// old one dropped after the roots were marked, the end of marking tried before and after the grey list
// ran empty, then sweep steps with allocation between them.
Seed phases() {
    Seed s;
    s.make(GCK_REFS, 0, 64).fill(0, M_MIXED | M_RECORD, 48, 6).make(GCK_REFS, 1, 16).fill(1, M_MIXED, 32, 7).minor();
    s.phase(GCP_BEGIN_CYCLE).phase(GCP_MARK_ROOTS).make(GCK_CHAIN, 2, 5, 1).store(0, 3, 2).load(3, 0, 9);
    s.phase(GCP_MARK_STEP, 40).drop(1).store(0, 10, 3).phase(GCP_MARK_STACKS).phase(GCP_END_MARKING, 20);
    for (uint32_t i = 0; i < 12; i++)
        s.make(i % GCK_KIND_COUNT, 2, 20 + i, i).store(0, i * 5, 2).phase(GCP_MARK_STEP, 30 + 20 * i);
    s.phase(GCP_END_MARKING, 60000).phase(GCP_MARK_ROOTS);
    for (uint32_t i = 0; i < 12; i++) s.sweep(64).make(GCK_INTS, 2, 40 + i * 30, i).store(0, i * 3 + 1, 2);
    s.phase(GCP_BEGIN_CYCLE).phase(GCP_END_MARKING, 60000).full();
    return s;
}

// A grey list of 8 entries and a remembered set of 8: overflows and the rescans after them.
Seed overflows() {
    Sizes z;
    z.grey = 2;
    z.remembered = 2;
    Seed s(z);
    s.make(GCK_REFS, 0, 400).fill(0, M_RECORD | M_CHAIN | M_REFS, 8, 4).minor();
    for (uint32_t i = 0; i < 40; i++) s.make(GCK_NUMBER, 1, i, i).store(0, i * 5, 1);
    s.minor().step(500).step(500);
    for (uint32_t i = 0; i < 40; i++) s.make(GCK_STRING, 1, 8, i).store(0, i * 3 + 1, 1);
    s.step(60000).step(60000).collect().full();
    return s;
}

// A fixed old heap of 1 MB filled until it runs out.
Seed fixed_heap() {
    Sizes z;
    z.old = 6;
    Seed s(z);
    s.make(GCK_REFS, 0, 400);
    for (uint32_t i = 0; i < 6; i++) s.fill(0, M_INTS | M_NUMBERS, 1000, i).collect();
    return s;
}

// Number stores into old int and Number arrays and records (cells, the barrier's copies) during a cycle.
Seed numbers() {
    Seed s;
    s.make(GCK_NUMBERS, 0, 600, 1).make(GCK_INTS, 1, 300, 2).make(GCK_RECORD, 2, 0).minor();
    for (uint32_t i = 0; i < 40; i++) {
        s.store_number(0, i * 13, i * 4 + 1).store_number(1, i * 7, i * 4 + 3).store_number(2, i, i * 2 + 1);
        if (i % 8 == 0) s.step(300);
    }
    s.full();
    for (uint32_t i = 0; i < 40; i++) s.store_number(0, i * 3, i * 4 + 3);
    s.collect().full();
    return s;
}

// Weak handles to objects kept and dropped, over minor and full collections.
Seed weak_handles() {
    Seed s;
    s.make(GCK_REFS, 0, 8);
    for (uint32_t i = 0; i < 6; i++) s.make(GCK_KIND_COUNT - 1 - i % 3, 1, 20, i).weak(1).store(0, i, 1);
    s.make(GCK_STRING, 2, 10).weak(2).drop(2).minor().full();
    s.make(GCK_RECORD, 3, 0).weak(3).store(3, 2, 3).drop(3).full();
    s.store_number(0, 1, 3).store_number(0, 4, 8).full().step(100).drop(0).full();
    return s;
}

// The stress mode (a minor collection at every allocation) over small churns.
Seed stress() {
    Sizes z;
    z.check = 4;
    Seed s(z);
    s.stress(true).make(GCK_REFS, 0, 60).fill(0, M_MIXED | M_RECORD, 60, 5);
    s.churn(0, M_MIXED, 80, 200, 6, 1).stress(false).churn(0, M_MIXED, 200, 2000, 8, 2, 32).full();
    return s;
}

// A churn: alive containers of the kinds in the mask, each of 1 to size elements (units, properties, links),
// replaced count times at random, with a collector operation after a share stir / 256 of the replacements.
Seed churn(uint8_t young, uint32_t mask, uint32_t alive, uint32_t size, uint32_t count, uint32_t seed, uint32_t stir) {
    Sizes z;
    z.young = young;
    Seed s(z);
    s.make(GCK_REFS, 0, alive).fill(0, mask, size, seed).churn(0, mask, size, count, 15, seed, stir).full();
    return s;
}

// Names made at run time in every kind of holder and in the prototypes: stored under the texts of Strings
// kept and of Strings made for the store alone, long texts among them; looked up by QName, by the bare
// name and along prototypes (an Array, a plain object, a String and a prototype reading what the
// prototypes hold); deleted, hidden, and stored again once the Strings of their texts are gone and
// collections ran.
Seed names() {
    Seed s;
    s.holder(GCH_PLAIN, 0).holder(GCH_LITERAL, 1, 20).holder(GCH_DICTIONARY, 2).holder(GCH_WEAK_DICTIONARY, 3);
    s.make(GCK_REFS, 4, 8).make(GCK_DYNAMIC, 5, 6, 1).make_text(6, "ab").make(GCK_STRING, 7, 30, 3);
    const uint32_t holders[] = {0, 1, 2, 3, 4, 5, P_OBJECT, P_STRING, P_ARRAY, P_CLASS};
    for (uint32_t h : holders) {
        std::string own(1, (char)('c' + h % 12));
        s.name_store(h, 6, 7).text_store(h, 4, own + "x").text_store(h, 5, "long", true);
    }
    s.drop(6).minor().collect();
    for (uint32_t h : holders) s.lookup(7, h, GCL_QNAME, "ab").lookup(7, h, GCL_BARE, "long", true);
    s.text_store(P_ARRAY, 5, "arr").text_store(P_STRING, 4, "str").text_store(P_OBJECT, 1, "obj").full();
    s.lookup(7, 4, GCL_CHAIN, "arr").lookup(7, 4, GCL_CHAIN, "obj").lookup(7, 0, GCL_CHAIN, "obj");
    s.make_text(6, "zz").lookup(7, 6, GCL_CHAIN, "str").lookup(7, 6, GCL_CHAIN, "obj").lookup(7, P_CLASS, GCL_CHAIN, "obj");
    for (uint32_t h : holders) s.name_delete(h, "ab").hide(h, "long");
    s.drop(6).drop(7).full();
    for (uint32_t h : holders) s.make_text(6, "ab").name_store(h, 6, 0).name_fill(h, 30, h, FILL_DELETE_HALF | FILL_STORE_AGAIN);
    s.step(500).step(500).drop(6).drop(2).full().drop(0).drop(4).collect().full();
    return s;
}

// Stores of names into black old tables while marking runs: each holder's table is made black, then
// names go in (growth copies among them), every phase of the cycle in turn, the Strings dropped between.
Seed names_in_marking() {
    Seed s;
    s.holder(GCH_PLAIN, 0).holder(GCH_LITERAL, 1, 40).holder(GCH_DICTIONARY, 2).make(GCK_REFS, 3, 16);
    s.make(GCK_DYNAMIC, 4, 3, 2).make_text(5, "pq").make(GCK_CHAIN, 6, 4, 1);
    const uint32_t holders[] = {0, 1, 2, 3, 4, P_STRING, P_ARRAY, P_CLASS, P_OBJECT};
    for (uint32_t h : holders) s.name_fill(h, 6, h + 1).name_store(h, 5, 6);
    s.minor();
    for (uint32_t h : holders) {
        s.blacken(h).text_store(h, 6, "mark").name_fill(h, 12, h + 2).name_store(h, 5, 3);
        s.make(GCK_STRING, 7, 40, h).text_store(h, 7, "young").drop(7).phase(GCP_MARK_STEP, 200);
        s.name_delete(h, "mark").phase(GCP_END_MARKING, 60000).sweep(300);
    }
    s.drop(5).full();
    for (uint32_t h : holders) s.lookup(7, h, GCL_BARE, "young").lookup(7, h, GCL_CHAIN, "pq");
    s.full();
    return s;
}

// Names kept by a prototype's table lost: its table copied while marking runs, the copy made black by the
// minor collection that the allocation of its flags block ran (the stress mode collects at every
// allocation), and the keys put in after it, so that the names only the table holds are freed at the end
// of marking. Steps of one word leave the marking to the program.
Seed names_copy_in_marking() {
    Seed s;
    s.slow_marking().name_fill(P_OBJECT, 10, 1).minor().phase(GCP_BEGIN_CYCLE);
    s.stress(true).name_fill(P_OBJECT, 10, 2).stress(false).phase(GCP_END_MARKING, 60000);
    s.full();
    return s;
}

// The same without the stress mode, as a normal run meets it more rarely: a class's prototype on the
// smallest nursery, which a String leaves too full for the copy's flags block.
Seed names_copy_small_nursery() {
    Sizes z;
    z.young = 1;
    Seed s(z);
    s.slow_marking().name_fill(P_CLASS, 8, 1).minor().phase(GCP_BEGIN_CYCLE);
    s.make(GCK_STRING, 7, 100, 1).name_fill(P_CLASS, 8, 2).phase(GCP_END_MARKING, 60000).full();
    return s;
}

// A prototype's table large enough to go to the old heap at once, whose young flags block must be
// remembered: its slot lies before the values, which alone are logged.
Seed names_large_copy() {
    Sizes z;
    z.young = 1;
    Seed s(z);
    s.name_fill(P_OBJECT, 120, 3).full();
    return s;
}

// As scripts lose a prototype's names: fifty names on Object.prototype, garbage of other names in plain
// objects (40 rounds of 500, a collection after each), the fifty read back, half deleted and stored again,
// under the stress mode.
Seed names_lost_under_stress() {
    Seed s;
    s.stress(true).name_fill(P_OBJECT, 50, 0);
    for (uint32_t j = 0; j < 40; j++) {
        uint32_t seed = 1 + j % 15;
        s.holder(GCH_PLAIN, 1).name_fill(1, 250, seed).name_fill(1, 250, seed | 16).drop(1).collect();
    }
    s.name_fill(P_OBJECT, 50, 0, FILL_DELETE_HALF | FILL_STORE_AGAIN).stress(false).full();
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gc_fuzz_seeds OUT_DIR\n");
        return 1;
    }
    std::string dir = argv[1];
    kinds().write(dir, "kinds");
    incremental().write(dir, "incremental");
    phases().write(dir, "phases");
    overflows().write(dir, "overflows");
    fixed_heap().write(dir, "fixed_heap");
    numbers().write(dir, "numbers");
    weak_handles().write(dir, "weak_handles");
    stress().write(dir, "stress");
    // Churns that met the heap's fault of carving promoted copies from the largest free block, under a
    // sweep (a container overwritten, freed while live, or a bad block the checker reports).
    churn(3, M_INTS, 20, 512, 2000, 53921, 255).write(dir, "fault_int_vectors");
    churn(0, M_INTS | M_NUMBERS, 200, 512, 4000, 44990, 255).write(dir, "fault_vectors");
    churn(4, M_INTS | M_NUMBERS | M_STRING | M_CHAIN, 200, 1024, 24000, 49928, 0).write(dir, "fault_paced_mixed");
    churn(3, 0xFF, 100, 1024, 24000, 51696, 255).write(dir, "fault_all_kinds");
    churn(3, M_INTS | M_NUMBERS, 500, 512, 24000, 51534, 255).write(dir, "fault_heap_checker");
    churn(0, M_MIXED, 200, NEAR_EDGES | 8192, 4000, 7, 16).write(dir, "fault_sizes_near_edges");
    // The mixed family as scripts churn it: live sets from 200 to 8000, elements up to 8192.
    churn(0, M_INTS, 500, 2048, 8000, 12345, 0).write(dir, "churn_int_vectors");
    churn(0, M_MIXED, 200, 8192, 2000, 1, 0).write(dir, "churn_large_elements");
    churn(0, M_MIXED, 2000, 512, 8000, 2, 16).write(dir, "churn_mixed");
    churn(0, M_MIXED, 8000, 256, 16000, 3, 4).write(dir, "churn_many");
    names().write(dir, "names");
    names_in_marking().write(dir, "names_in_marking");
    // Programs that met the faults of names kept by prototypes' tables (a black copy holding white names; a
    // large copy holding its young flags block unremembered).
    names_copy_in_marking().write(dir, "names_copy_in_marking");
    names_copy_small_nursery().write(dir, "names_copy_small_nursery");
    names_large_copy().write(dir, "names_large_copy");
    names_lost_under_stress().write(dir, "names_lost_under_stress");
    return 0;
}
