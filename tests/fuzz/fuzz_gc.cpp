// libFuzzer harness of the collector. Each input is a program (fuzz_gc_ops.h) run on the heap of one
// virtual machine: it makes objects of the kinds scripts make (int and Number arrays of up to 8192
// elements, containers, Strings, records, dynamic objects, boxed Numbers), stores them into young and old
// containers and drops them, and drives the collector through minor collections, incremental steps of
// chosen budgets, each phase of a cycle on its own, the allocation's pacing, sweep steps and full
// collections. It makes names at run time from texts of the input, as script code does, and stores them as
// keys into plain objects, object literals, Arrays, Dictionaries and the prototypes of Object, String,
// Array and a class, deletes them, looks them up by text again (own, by the bare name, along prototypes),
// drops the Strings of their texts, and stores into black old tables while marking runs. Beside the heap
// runs a model of what each register reaches and what every object holds, its named properties included.
// After every operation what it touched is compared with the model and the tables of the holders it
// touched are checked (every key of a run-time name live and listed once, marked when a black table holds
// it during marking, every young value remembered or logged); every few operations and at the end the heap
// checker runs and everything the registers and the prototypes reach is compared: kinds, lengths, every
// element, String units, property values, and identity (one object for one model object, shared where
// the model shares). A weak handle must keep its object while the model reaches it, and after a full
// collection hold nothing once the model no longer does. Any report of the checker (or of the VM's own
// checks around collections), any difference, or a crash, aborts. Running out of memory ends a program on
// a fixed old heap (or once the program has asked for the whole of its memory region); otherwise it is a
// fault too. Every program ends once its work reaches a bound, so that every input runs in seconds. A VM
// is made once for each choice of heap sizes and kept as an image of its memory, from which every input
// starts. The replay program runs the seeds of tests/fuzz/corpus/gc as tests.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_host.h"
#include "as3vm_imp_array.h"
#include "as3vm_interp.h"
#include "as3vm_names.h"
#include "as3vm_props.h"
#include "fuzz_gc_ops.h"
#include "lumo_asan.h"
#include "lumo_config.h"
#include "lumo_player.h"

namespace {

// ---- the players' memory ----
//
// A player's memory comes from one region at a fixed address, handed out the same way in every run of an
// input (a freed block serves the next request of its size, else the region grows): the heap's addresses,
// and so the order of its chunks and the shape of its free tree, are the same in every run, and a finding
// repeats. Where the address cannot be had the region lies elsewhere and only the order of addresses
// repeats. A VM just made is kept as an image of the region (its bytes in a memory file, and under
// AddressSanitizer the shadow of what the heaps poisoned), which each input of the same sizes starts from:
// the file is mapped over the region copy-on-write, so that an input copies only the pages it writes.
struct VmImage {
    uint32_t sizes[4] = {};  // young heap, old heap, grey list, remembered set
    bool made = false;       // the VM could be made (a fixed old heap may be too small for its start)
    uint64_t last_use = 0;
    size_t used = 0;
    int file = -1;  // the bytes, whole pages of them
    std::vector<uint8_t> shadow;
    std::map<size_t, std::vector<uint8_t *>> free;
    Lumo *player = nullptr;
    As3Vm *vm = nullptr;
    As3Value *regs[GC_FUZZ_REGISTERS] = {};
};

#if LUMO_ASAN
// The shadow bytes of the region, read and written without the checks that would look at the shadow's own
// shadow.
uint8_t *shadow_of(const uint8_t *p) {
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    return (uint8_t *)(((uintptr_t)p >> scale) + offset);
}
size_t shadow_bytes(size_t bytes) {
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    return bytes >> scale;
}
LUMO_NO_ASAN void copy_raw(uint8_t *to, const uint8_t *from, size_t n) {
    volatile uint64_t *t = (volatile uint64_t *)to;
    const volatile uint64_t *f = (const volatile uint64_t *)from;
    for (size_t i = 0; i < n / 8; i++) t[i] = f[i];
    for (size_t i = n & ~(size_t)7; i < n; i++) ((volatile uint8_t *)to)[i] = ((const volatile uint8_t *)from)[i];
}
#endif

size_t whole_pages(size_t bytes) { return (bytes + 4095) & ~(size_t)4095; }

class Region {
public:
    static void *alloc(void *user, size_t size, size_t *actual) {
        Region *r = (Region *)user;
        size = (size + 15) & ~(size_t)15;
        if (actual) *actual = size;
        auto found = r->free_.find(size);
        if (found != r->free_.end() && !found->second.empty()) {
            uint8_t *block = found->second.back();
            found->second.pop_back();
            return block;
        }
        if (!r->base_ || r->used_ + size + 16 > k_bytes) {
            r->refused_ = true;
            return nullptr;
        }
        uint8_t *head = r->base_ + r->used_;
        r->used_ += size + 16;
        std::memcpy(head, &size, sizeof size);
        return head + 16;
    }
    static void release(void *user, void *block) {
        if (!block) return;
        size_t size;
        std::memcpy(&size, (uint8_t *)block - 16, sizeof size);
        ((Region *)user)->free_[size].push_back((uint8_t *)block);
    }
    LumoAllocator table() { return LumoAllocator{this, alloc, release}; }
    // Empties the region: nothing poisoned, every byte 0.
    void clear() {
        if (base_ && used_) {
            LUMO_UNPOISON(base_, used_);
            zero(0, whole_pages(used_));
        }
        used_ = 0;
        free_.clear();
        refused_ = false;
    }
    // Keeps the region as it is in the image; false when no memory file can be had.
    bool save(VmImage *image) {
        image->used = used_;
        image->free = free_;
        size_t bytes = whole_pages(used_);
        int file = memfd_create("lumo-vm-image", MFD_CLOEXEC);
        if (file < 0 || ftruncate(file, (off_t)bytes) != 0) {
            if (file >= 0) close(file);
            return false;
        }
#if LUMO_ASAN
        image->shadow.resize(shadow_bytes(used_));
        copy_raw(image->shadow.data(), shadow_of(base_), image->shadow.size());
        LUMO_UNPOISON(base_, used_);
#endif
        bool written = true;
        for (size_t done = 0; done < bytes && written;) {
            ssize_t n = pwrite(file, base_ + done, bytes - done, (off_t)done);
            written = n > 0;
            done += written ? (size_t)n : 0;
        }
#if LUMO_ASAN
        copy_raw(shadow_of(base_), image->shadow.data(), image->shadow.size());
#endif
        if (!written) {
            close(file);
            return false;
        }
        image->file = file;
        return true;
    }
    // Puts the region back as the image holds it: the image's pages mapped over it copy-on-write, what the
    // last input took beyond them zeroed.
    void restore(const VmImage &image) {
        size_t bytes = whole_pages(image.used), last = whole_pages(used_);
        LUMO_UNPOISON(base_, LUMO_MAX(bytes, last));
        if (mmap(base_, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, image.file, 0) == MAP_FAILED)
            std::abort();
        if (last > bytes) zero(bytes, last);
#if LUMO_ASAN
        copy_raw(shadow_of(base_), image.shadow.data(), image.shadow.size());
#endif
        used_ = image.used;
        free_ = image.free;
        refused_ = false;
    }
    // Whether a request found the region full (a program that asks for more than a fuzzer's memory).
    bool refused() const { return refused_; }
    const void *base() const { return base_; }
    Region() {
        void *want = (void *)(uintptr_t)0x520000000000ull;  // clear of the sanitizers' ranges
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void *p = mmap(want, k_bytes, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) p = mmap(nullptr, k_bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : (uint8_t *)p;
    }

private:
    // Fresh zero pages from the page at from to the one at to.
    void zero(size_t from, size_t to) {
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED;
        if (mmap(base_ + from, to - from, PROT_READ | PROT_WRITE, flags, -1, 0) == MAP_FAILED) std::abort();
    }
    static constexpr size_t k_bytes = (size_t)1 << 30;
    uint8_t *base_ = nullptr;
    bool refused_ = false;
    size_t used_ = 0;
    std::map<size_t, std::vector<uint8_t *>> free_;
};

Region &region() {
    static Region r;
    return r;
}

// The images kept, the least recently used given up first beyond this many (an image holds the VM's
// memory: a few megabytes, more with a fixed old heap).
enum { VM_IMAGES_KEPT = 32 };
std::vector<VmImage> &images() {
    static std::vector<VmImage> list;
    return list;
}

// ---- contents that follow from seeds ----

uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}
int32_t int_element(uint32_t seed, uint32_t i) { return (int32_t)(mix(seed, i) & 0x3FFFFFFF) - 0x20000000; }
double number_element(uint32_t seed, uint32_t i) { return (double)(mix(seed ^ 0x5bd1e995u, i) & 0xFFFFF) + 0.5; }
lumo_char16 string_unit(uint32_t seed, uint32_t i) {
    uint32_t h = mix(seed ^ 0x27d4eb2fu, i);
    return (lumo_char16)(h & 0x100 ? 0x41 + h % 58 : 0x3B1 + h % 40);
}
// A dynamic object's property k: an integer for odd k, a Number for even k.
bool property_is_number(uint32_t k) { return (k & 1) == 0; }
int32_t property_int(uint32_t seed, uint32_t k) { return (int32_t)(mix(seed, k + 77) & 0xFFFFFF); }
double property_number(uint32_t seed, uint32_t k) { return (double)(mix(seed, k + 99) & 0xFFFF) + 0.25; }

enum { CHAIN_STRING_UNITS = 24 };

// A text of the program's own units (fuzz_gc_ops.h), as the model keeps it.
typedef std::u16string Text;
bool is_program_text(const lumo_char16 *units, uint32_t length) {
    return length > 0 && units[0] >= GC_FUZZ_TEXT_UNIT && units[0] < GC_FUZZ_TEXT_UNIT + 16;
}
Text repeated(const Text &t, bool long_form) {
    if (!long_form) return t;
    Text out;
    for (uint32_t i = 0; i < GC_FUZZ_TEXT_REPEAT; i++) out += t;
    return out;
}
// The text NAME_FILL stores at index i of a fill of the seed.
Text fill_text(uint32_t seed, uint32_t i) {
    Text t = {(char16_t)(GC_FUZZ_TEXT_UNIT + (seed & 15)), (char16_t)(GC_FUZZ_TEXT_UNIT + (i >> 4 & 15)),
              (char16_t)(GC_FUZZ_TEXT_UNIT + (i & 15))};
    return repeated(t, seed & 0x10);
}

// ---- the model ----

enum ValueType : uint8_t { MV_UNDEFINED, MV_NULL, MV_INT, MV_NUMBER, MV_REF };
struct MValue {
    ValueType type = MV_UNDEFINED;
    int32_t node = -1;
    int64_t i = 0;
    double d = 0;
};
MValue mv_int(int64_t i) {
    MValue v;
    v.type = MV_INT;
    v.i = i;
    return v;
}
MValue mv_number(double d) {
    MValue v;
    v.type = MV_NUMBER;
    v.d = d;
    return v;
}
MValue mv_ref(int32_t node) {
    MValue v;
    v.type = MV_REF;
    v.node = node;
    return v;
}
MValue mv_null() {
    MValue v;
    v.type = MV_NULL;
    return v;
}
MValue mv_absent() {
    MValue v;
    v.node = -2;
    return v;
}

// The model's kinds beyond those a program's NEW, FILL and CHURN make: a String of a text of the input, a
// holder (GcFuzzHolder), one of the prototypes (GcFuzzPrototype; the first nodes of every program).
enum : uint8_t { NODE_TEXT = GCK_KIND_COUNT, NODE_HOLDER, NODE_PROTOTYPE };

struct Node {
    uint8_t kind;
    uint32_t seed;
    uint32_t length;                                     // elements, units or properties
    std::vector<MValue> slots;                           // containers' elements, records' slots
    std::vector<std::pair<uint32_t, MValue>> overrides;  // stores into int and Number arrays, in order
    std::vector<std::pair<uint32_t, MValue>> props;      // dynamic properties written after creation
    Text text;                                           // a text's units
    uint8_t which = 0;                                   // the holder's kind, the prototype's number
    std::map<Text, MValue> names;                        // properties named at run time, by text
    bool named = false;                                  // names were stored into it: its table is scanned
};

struct Weak {
    As3Value *handle;
    int32_t node;
};

struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 11);
    }
};

const char *kind_name(uint32_t kind) {
    static const char *const names[] = {"int array", "Number array", "container", "String",    "record",
                                        "dynamic object", "Number",  "chain",     "text String", "holder",
                                        "prototype"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}

class Program {
public:
    Program(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    void run();

private:
    // ---- input ----
    const uint8_t *data_;
    size_t size_, at_ = 0;
    bool more() const { return at_ < size_; }
    bool take(uint8_t *out) {
        if (at_ >= size_) return false;
        *out = data_[at_++];
        return true;
    }
    bool take16(uint32_t *out) {
        if (at_ + 2 > size_) {
            at_ = size_;
            return false;
        }
        *out = (uint32_t)data_[at_] | (uint32_t)data_[at_ + 1] << 8;
        at_ += 2;
        return true;
    }
    // A text operand (fuzz_gc_ops.h).
    bool take_text(Text *out) {
        uint8_t length = 0, b = 0;
        if (!take(&length)) return false;
        Text t;
        for (uint32_t i = 0; i <= (length & 15u); i++) {
            if (!take(&b)) return false;
            t.push_back((char16_t)(GC_FUZZ_TEXT_UNIT + (b & 15)));
        }
        *out = repeated(t, length & GC_FUZZ_TEXT_LONG);
        return true;
    }

    // ---- the VM ----
    VmImage *image_ = nullptr;
    Lumo *player_ = nullptr;
    As3Vm *vm_ = nullptr;
    bool fixed_heap_ = false;
    As3Value *regs_[GC_FUZZ_REGISTERS] = {};
    MValue model_regs_[GC_FUZZ_REGISTERS];
    As3Value prototypes_[GCR_PROTOTYPE_COUNT] = {};  // model nodes 0 to 3
    std::vector<Node> nodes_;
    std::vector<Weak> weaks_;
    std::vector<lumo_char16> units_;
    uint32_t op_index_ = 0;
    // The program's work so far: elements, units and properties made (GC_FUZZ_NUMBER_WORK each for a Number's
    // boxing, store and cell) and compared, what the heap checks walk, and the minor collections.
    uint64_t work_ = 0;
#ifdef LUMO_FUZZ_REPLAY
    static constexpr uint64_t k_work = GC_FUZZ_WORK;
#else
    static constexpr uint64_t k_work = GC_FUZZ_SEARCH_WORK;
#endif
    uint32_t minors_counted_ = 0;
    uint64_t marked_counted_ = 0, swept_counted_ = 0;
    uint32_t steps_counted_ = 0;
    uint64_t work_at_clock_ = 0;
    // The work counts what the program asks for, the same in every run. When fuzzing, the processor time it
    // took bounds what the counts miss (scans that grow with what a minor collection meets); only a program
    // that would otherwise run far longer than most reaches it, and the seeds, replayed in full, never do.
    std::clock_t started_ = std::clock();
    // The steps a heap check takes: for every word of the old heap, and for every free cell and every
    // reference to a cell, a look-up that walks half the chunks on average. A step counts as an eighth of an
    // element made.
    uint64_t check_steps() const {
        const As3GcState &gc = vm_->gc;
        uint64_t cells = (uint64_t)gc.cell_chunk_count * (AS3_GC_CELL_CHUNK_BYTES / AS3_GC_CELL_BYTES) + gc.cell_live;
        return (uint64_t)gc.live_bytes / 8 * (1 + gc.chunk_count / 2) + cells * (1 + gc.cell_chunk_count / 2);
    }
    uint64_t check_cost() const { return check_steps() / 8; }
    // Counts the collector's work since the last call: GC_FUZZ_MINOR_WORK for each minor collection (under
    // stress, where each comes with a step whose sweep walks the old heap's chunks to their ends,
    // GC_FUZZ_STRESS_WORK and an eighth of those words), and in check mode the VM's checker before and after
    // a share of them (as it samples them). When fuzzing also its checks after so many steps and full
    // collections, and the words marked and swept (a word marked as much as an element made, a word swept an
    // eighth); the seeds replay with the counts they were written for. The VM's checks stop once one would
    // take more than GC_FUZZ_CHECK_STEPS: the harness's own go on.
    void count_minors() {
        const As3GcState &gc = vm_->gc;
        if (gc.checking && check_steps() > GC_FUZZ_CHECK_STEPS) lumo_gc_set_checking(vm_, 0);
        uint64_t each = gc.stress ? (uint64_t)GC_FUZZ_STRESS_WORK + gc.chunk_bytes / 64 : (uint64_t)GC_FUZZ_MINOR_WORK;
        uint64_t checks =
            gc.checking ? check_cost() / ((uint64_t)gc.checking * (1 + gc.live_bytes / AS3_GC_CHECK_SAMPLE_BYTES)) : 0;
        work_ += (uint64_t)(gc.minor_collections - minors_counted_) * (each + 3 * checks);
#ifndef LUMO_FUZZ_REPLAY
        work_ += (uint64_t)(gc.major_steps - steps_counted_) * checks;
        work_ += gc.mark_work - marked_counted_ + (gc.sweep_work - swept_counted_) / 8;
        // The clock is read once every so much work: reading it costs as much as a few hundred elements.
        if (work_ - work_at_clock_ >= 2048) {
            work_at_clock_ = work_;
            if (std::clock() - started_ > (std::clock_t)GC_FUZZ_SEARCH_MS * CLOCKS_PER_SEC / 1000) work_ = k_work;
        }
#endif
        minors_counted_ = gc.minor_collections;
        steps_counted_ = gc.major_steps;
        marked_counted_ = gc.mark_work;
        swept_counted_ = gc.sweep_work;
        // A program past its bound ends after the operation under way, which finishes without the modes.
        if (work_ >= k_work && (gc.stress || gc.checking)) {
            lumo_gc_set_stress(vm_, 0);
            lumo_gc_set_checking(vm_, 0);
        }
    }
    bool worked_out() {
        count_minors();
        return work_ >= k_work;
    }
    bool summary_ = std::getenv("GC_FUZZ_SUMMARY") != nullptr;  // what the program did, for writing seeds
    // Every check whole after every operation, as when looking into a finding.
    bool check_everything_ = std::getenv("GC_FUZZ_CHECK_ALL") != nullptr;
    const char *op_name_ = "set-up";

    // ---- checking ----
    std::vector<As3Value> seen_;      // the object found for each node in this check (0: not reached)
    std::vector<int32_t> touched_;    // nodes whose seen_ entry is set
    std::unordered_map<As3Value, int32_t> owner_;  // object -> node, in this check
    std::vector<std::pair<As3Value, int32_t>> queue_;  // objects found whose contents are still to compare
    std::vector<const As3Value *> logged_;  // the slot log, in address order, while a check runs
    std::vector<std::pair<const As3Value *, int32_t>> holders_touched_;  // the holders the operation stored into

    [[noreturn]] void fail(const std::string &what) {
        std::fprintf(stderr, "fuzz_gc: operation %u (%s), input byte %zu: %s\n", op_index_, op_name_, at_,
                     what.c_str());
        std::abort();
    }

    // ---- making objects (each returns a value that the caller stores before allocating again) ----
    As3Value new_array(uint32_t n) { return lumo_new_array_with_capacity(vm_, n, n); }
    As3Value new_ints(uint32_t n, uint32_t seed) {
        As3Value a = new_array(n);
        As3Value *e = as3_array_elements(a);
        for (uint32_t i = 0; i < n; i++) e[i] = as3_from_small_int(int_element(seed, i));
        return a;
    }
    As3Value new_numbers(uint32_t n, uint32_t seed) {
        as3vm_root_push(vm_, new_array(n));
        for (uint32_t i = 0; i < n; i++) {
            // Under stress every box collects.
            if (i % (vm_->gc.stress ? 16 : 256) == 15) count_minors();
            As3Value number = lumo_box_number(vm_, number_element(seed, i));
            As3ValueArray *s = as3_array_storage(vm_->root_top[-1]);
            lumo_gc_store(vm_, &s->header, &as3_array_values(s)[i], number);
        }
        return as3vm_root_pop(vm_);
    }
    As3Value new_string(uint32_t n, uint32_t seed) {
        units_.resize(n + 1);
        for (uint32_t i = 0; i < n; i++) units_[i] = string_unit(seed, i);
        return lumo_new_string_utf16(vm_, units_.data(), (int32_t)n);
    }
    As3Value new_text_string(const Text &t) {
        work_ += t.size() + 1;
        return lumo_new_string_utf16(vm_, (const lumo_char16 *)t.data(), (int32_t)t.size());
    }
    As3Value new_record() {
        return as3vm_new_trait_object(vm_, AS3_KIND_OBJECT, AS3_TRAIT_HEAD_WORDS + 3, 3, nullptr);
    }
    As3Value new_dynamic(uint32_t keys, uint32_t seed) {
        as3vm_root_push(vm_, lumo_new_object_of_kind(vm_, AS3_KIND_OBJECT));
        for (uint32_t k = 0; k < keys; k++) {
            As3Value v = property_is_number(k) ? lumo_box_number(vm_, property_number(seed, k))
                                               : as3_from_small_int(property_int(seed, k));
            as3vm_table_put(vm_, vm_->root_top[-1], as3_from_small_int(k), v);
        }
        return as3vm_root_pop(vm_);
    }
    static uint32_t chain_string_length(uint32_t seed, uint32_t j) { return 1 + mix(seed, j + 1000) % CHAIN_STRING_UNITS; }
    static double chain_number(uint32_t seed, uint32_t j) { return (double)(mix(seed, j + 2000) & 0xFFFF) + 0.75; }
    static As3Value *record_slots(As3Value record) { return as3_object_words(as3_to_object(record)) + AS3_TRAIT_HEAD_WORDS; }
    As3Value new_chain(uint32_t links, uint32_t seed) {
        as3vm_root_push(vm_, AS3_NULL);
        for (uint32_t j = links; j-- > 0;) {
            as3vm_root_push(vm_, new_string(chain_string_length(seed, j), seed + j));
            as3vm_root_push(vm_, lumo_box_number(vm_, chain_number(seed, j)));
            As3Value record = new_record();
            As3Value number = as3vm_root_pop(vm_), string = as3vm_root_pop(vm_), next = as3vm_root_pop(vm_);
            As3ObjectHeader *h = as3_to_object(record);
            As3Value *slots = record_slots(record);
            lumo_gc_store(vm_, h, &slots[0], number);
            lumo_gc_store(vm_, h, &slots[1], string);
            lumo_gc_store(vm_, h, &slots[2], next);
            as3vm_root_push(vm_, record);
        }
        return as3vm_root_pop(vm_);
    }
    // A holder of GcFuzzHolder: an object literal's table is made for its pairs as the interpreter makes it,
    // a Dictionary as its construction does (a table of weak keys its own from the start).
    As3Value new_holder(uint32_t kind, uint32_t size) {
        if (kind == GCH_PLAIN) return lumo_new_object_of_kind(vm_, AS3_KIND_OBJECT);
        if (kind == GCH_LITERAL) {
            uint32_t want = (size % 64) * 5 / 4, pairs = 4;
            while (pairs < want) pairs *= 2;
            as3vm_root_push(vm_, lumo_new_object_of_kind(vm_, AS3_KIND_OBJECT));
            as3vm_object_copy_table(vm_, vm_->root_top[-1], 2 * pairs);
            return as3vm_root_pop(vm_);
        }
        As3Class *dictionary = vm_->core_classes[AS3_CORE_DICTIONARY];
        as3vm_root_push(vm_, lumo_construct_instance(vm_, dictionary));
        as3_to_object(vm_->root_top[-1])->kind = dictionary->type_code;
        if (kind == GCH_WEAK_DICTIONARY) {
            As3Value table = as3vm_clone_value_array(vm_, as3_trait_object(vm_->root_top[-1])->table);
            As3ValueArray *t = (As3ValueArray *)as3_to_object(table);
            t->weak_link = 1;
            t->header.extra &= (uint8_t)~AS3_TABLE_SHARED;
            As3TraitObject *o = as3_trait_object(vm_->root_top[-1]);
            lumo_gc_store(vm_, &o->header, &o->table, table);
        }
        return as3vm_root_pop(vm_);
    }

    static uint32_t size_of(uint32_t kind, uint32_t size) {
        switch (kind) {
        case GCK_INTS:
        case GCK_NUMBERS:
        case GCK_REFS: return size % 8193;
        case GCK_STRING: return size % 4097;
        case GCK_DYNAMIC: return size % 33;
        case GCK_CHAIN: return size % 17 + 1;
        default: return 0;
        }
    }

    // The real object of the kind and the model's value for it.
    As3Value make(uint32_t kind, uint32_t size, uint32_t seed, MValue *model) {
        uint32_t n = size_of(kind, size);
        work_ += (uint64_t)(n + 1) * (kind == GCK_NUMBERS ? GC_FUZZ_NUMBER_WORK : 1);
        switch (kind) {
        case GCK_INTS: *model = model_node(kind, seed, n); return new_ints(n, seed);
        case GCK_NUMBERS: *model = model_node(kind, seed, n); return new_numbers(n, seed);
        case GCK_REFS: *model = model_node(kind, seed, n); return new_array(n);
        case GCK_STRING: *model = model_node(kind, seed, n); return new_string(n, seed);
        case GCK_RECORD: *model = model_node(kind, seed, 3); return new_record();
        case GCK_DYNAMIC: *model = model_node(kind, seed, n); return new_dynamic(n, seed);
        case GCK_NUMBER: {
            double d = number_element(seed, size);
            *model = mv_number(d);
            return lumo_box_number(vm_, d);
        }
        default: {
            // The model's chain is made after the real one: what it is does not depend on the order.
            As3Value chain = new_chain(n, seed);
            *model = model_chain(n, seed);
            return chain;
        }
        }
    }

    MValue model_node(uint32_t kind, uint32_t seed, uint32_t length) {
        Node node;
        node.kind = (uint8_t)kind;
        node.seed = seed;
        node.length = length;
        if (kind == GCK_REFS) node.slots.assign(length, MValue());
        if (kind == GCK_RECORD) node.slots.assign(3, mv_int(0));
        nodes_.push_back(std::move(node));
        return mv_ref((int32_t)nodes_.size() - 1);
    }
    MValue model_chain(uint32_t links, uint32_t seed) {
        MValue next = mv_null();
        for (uint32_t j = links; j-- > 0;) {
            MValue string = model_node(GCK_STRING, seed + j, chain_string_length(seed, j));
            MValue record = model_node(GCK_RECORD, seed, 3);
            Node &r = nodes_[(size_t)record.node];
            r.slots[0] = mv_number(chain_number(seed, j));
            r.slots[1] = string;
            r.slots[2] = next;
            next = record;
        }
        return next;
    }
    MValue model_text(const Text &t) {
        MValue m = model_node(NODE_TEXT, 0, (uint32_t)t.size());
        nodes_[(size_t)m.node].text = t;
        return m;
    }

    // ---- element access ----
    bool is_indexed(const Node &n) const { return n.kind == GCK_INTS || n.kind == GCK_NUMBERS || n.kind == GCK_REFS; }
    // The number of places of a container: elements, slots or property keys (0: none).
    uint32_t places(const MValue &v) const {
        if (v.type != MV_REF) return 0;
        const Node &n = nodes_[(size_t)v.node];
        if (is_indexed(n)) return n.length;
        if (n.kind == GCK_RECORD) return 3;
        if (n.kind == GCK_DYNAMIC) return 33;
        return 0;
    }
    MValue model_get(const Node &n, uint32_t i) const {
        if (n.kind == GCK_REFS || n.kind == GCK_RECORD) return n.slots[i];
        if (n.kind == GCK_DYNAMIC) {
            for (size_t k = n.props.size(); k-- > 0;)
                if (n.props[k].first == i) return n.props[k].second;
            if (i >= n.length) return mv_absent();
            return property_is_number(i) ? mv_number(property_number(n.seed, i)) : mv_int(property_int(n.seed, i));
        }
        for (size_t k = n.overrides.size(); k-- > 0;)
            if (n.overrides[k].first == i) return n.overrides[k].second;
        return n.kind == GCK_INTS ? mv_int(int_element(n.seed, i)) : mv_number(number_element(n.seed, i));
    }
    void model_set(Node &n, uint32_t i, const MValue &v) {
        if (n.kind == GCK_REFS || n.kind == GCK_RECORD) {
            n.slots[i] = v;
        } else if (n.kind == GCK_DYNAMIC) {
            for (auto &p : n.props)
                if (p.first == i) {
                    p.second = v;
                    return;
                }
            n.props.push_back({i, v});
        } else {
            for (auto &o : n.overrides)
                if (o.first == i) {
                    o.second = v;
                    return;
                }
            n.overrides.push_back({i, v});
        }
    }
    // Stores a value into place i of the container (a value that must not move meanwhile: it is stored at
    // once, or rooted by the table's insertion).
    void real_set(As3Value container, const Node &n, uint32_t i, As3Value v) {
        if (is_indexed(n)) {
            As3ValueArray *s = as3_array_storage(container);
            lumo_gc_store(vm_, &s->header, &as3_array_values(s)[i], v);
        } else if (n.kind == GCK_RECORD) {
            lumo_gc_store(vm_, as3_to_object(container), &record_slots(container)[i], v);
        } else {
            as3vm_table_put(vm_, container, as3_from_small_int(i), v);
        }
    }
    As3Value real_get(As3Value container, const Node &n, uint32_t i) {
        if (is_indexed(n)) return as3_array_elements(container)[i];
        if (n.kind == GCK_RECORD) return record_slots(container)[i];
        return as3vm_table_get(container, as3_from_small_int(i));
    }

    // ---- names ----
    // Objects whose tables take names: Arrays, dynamic objects, holders and prototypes.
    static bool holds_names(const Node &n) {
        return n.kind == GCK_INTS || n.kind == GCK_NUMBERS || n.kind == GCK_REFS || n.kind == GCK_DYNAMIC ||
               n.kind == NODE_HOLDER || n.kind == NODE_PROTOTYPE;
    }
    // The holder a holder operand names: its node (-1 when it is none) and the slot that holds its object.
    int32_t holder_of(uint32_t operand, const As3Value **slot) {
        if (operand & 8) {
            uint32_t p = operand & 3;
            *slot = &prototypes_[p];
            return (int32_t)p;
        }
        uint32_t r = operand % GC_FUZZ_REGISTERS;
        const MValue &m = model_regs_[r];
        if (m.type != MV_REF || !holds_names(nodes_[(size_t)m.node])) return -1;
        *slot = regs_[r];
        return m.node;
    }
    // The same, noted for the check after the operation.
    int32_t touch_holder(uint32_t operand, const As3Value **slot) {
        int32_t id = holder_of(operand, slot);
        if (id >= 0) holders_touched_.push_back({*slot, id});
        return id;
    }
    static std::string text_name(const Text &t) {
        std::string s = "\"";
        for (size_t i = 0; i < t.size() && i < 16; i++) s += (char)('a' + (t[i] - GC_FUZZ_TEXT_UNIT));
        if (t.size() > 16) s += "... (" + std::to_string(t.size()) + " units)";
        return s + "\"";
    }
    // The public QName of a text as a check finds it, adding nothing: null when no name of the text, or no
    // such QName of it, exists.
    As3QName *qname_of(const Text &t) {
        As3InternedString *name = as3vm_intern_string(vm_, (int32_t)t.size(), (const lumo_char16 *)t.data(), AS3_INTERN_FIND);
        return name ? as3vm_find_qname(vm_, name, vm_->public_namespace, 0) : nullptr;
    }
    // Stores the value under the String's text as script code stores under a run-time name: the String
    // interned (a run-time name of its text, which the String then holds), its public QName made, the
    // property set. The String's slot is a root throughout, so the name stays held while the store may
    // collect.
    void store_name(const As3Value *holder, As3Value *string, const As3Value *value, int32_t id, const Text &t,
                    const MValue &m) {
        As3InternedString *name = as3vm_intern_string_object(vm_, *string, AS3_INTERN_RUN_TIME);
        As3QName *q = as3vm_find_qname(vm_, name, vm_->public_namespace, 1);
        if (!as3vm_set_property(vm_, *holder, (As3Value)(uintptr_t)q, *value, 0))
            wrong(id, "refused the store of " + text_name(t));
        Node &n = nodes_[(size_t)id];
        n.names[t] = m;
        n.named = true;
        work_ += 8;
    }
    // The same with a String made for the text and dropped after.
    void store_text(const As3Value *holder, const As3Value *value, int32_t id, const Text &t, const MValue &m) {
        as3vm_root_push(vm_, new_text_string(t));
        store_name(holder, &vm_->root_top[-1], value, id, t, m);
        as3vm_root_drop(vm_, 1);
    }
    // Deletes the text's property as script code deletes under a run-time name (the name found through a
    // String of the text, adding nothing).
    void delete_text(const As3Value *holder, int32_t id, const Text &t) {
        as3vm_root_push(vm_, new_text_string(t));
        As3InternedString *name = as3vm_intern_string_object(vm_, vm_->root_top[-1], AS3_INTERN_FIND);
        As3QName *q = name ? as3vm_find_qname(vm_, name, vm_->public_namespace, 0) : nullptr;
        int32_t deleted = q ? as3vm_delete_property(vm_, *holder, (As3Value)(uintptr_t)q) : 0;
        as3vm_root_drop(vm_, 1);
        Node &n = nodes_[(size_t)id];
        bool held = n.names.erase(t) != 0;
        if (deleted != (int32_t)held)
            wrong(id, std::string(deleted ? "deleted " : "did not delete ") + text_name(t) +
                          (held ? ", which it holds" : ", which it does not hold") +
                          (name ? "" : " (no name of the text exists)"));
        work_ += 8;
    }
    // The holders (model nodes) that a lookup along the value's prototypes passes, in order; false when the
    // model does not know them (records, chains, undefined, null).
    bool lookup_chain(const MValue &v, int32_t *chain, uint32_t *count) const {
        *count = 0;
        if (v.type == MV_INT || v.type == MV_NUMBER) {
            chain[(*count)++] = GCR_OBJECT;
            return true;
        }
        if (v.type != MV_REF) return false;
        const Node &n = nodes_[(size_t)v.node];
        if (n.kind == GCK_STRING || n.kind == NODE_TEXT) {
            chain[(*count)++] = GCR_STRING;
        } else if (is_indexed(n)) {
            chain[(*count)++] = v.node;
            chain[(*count)++] = GCR_ARRAY;
        } else if (n.kind == GCK_DYNAMIC || n.kind == NODE_HOLDER || n.kind == NODE_PROTOTYPE) {
            chain[(*count)++] = v.node;
        } else {
            return false;
        }
        if (chain[*count - 1] != GCR_OBJECT) chain[(*count)++] = GCR_OBJECT;
        return true;
    }
    // receiver[text] by the path (GcFuzzLookup), as script code reads under a run-time name (a String of
    // the text interned without adding); compared with the model, and the value into the target register
    // when the model has one.
    void lookup(uint32_t target, uint32_t receiver, uint32_t path, const Text &t) {
        int32_t chain[4];
        uint32_t links = 0;
        const As3Value *object = nullptr;
        if (path == GCL_CHAIN) {
            bool prototype = receiver & 8;
            if (prototype) {
                chain[0] = (int32_t)(receiver & 3);
                links = chain[0] == GCR_OBJECT ? 1 : 2;
                chain[1] = GCR_OBJECT;
                object = &prototypes_[receiver & 3];
            } else {
                if (!lookup_chain(model_regs_[receiver % GC_FUZZ_REGISTERS], chain, &links)) return;
                object = regs_[receiver % GC_FUZZ_REGISTERS];
            }
        } else {
            chain[0] = holder_of(receiver, &object);
            if (chain[0] < 0) return;
            links = 1;
        }
        MValue expected = mv_absent();
        for (uint32_t i = 0; i < links; i++) {
            auto found = nodes_[(size_t)chain[i]].names.find(t);
            if (found != nodes_[(size_t)chain[i]].names.end()) {
                expected = found->second;
                break;
            }
        }
        as3vm_root_push(vm_, new_text_string(t));
        As3InternedString *name = as3vm_intern_string_object(vm_, vm_->root_top[-1], AS3_INTERN_FIND);
        As3QName *q = name ? as3vm_find_qname(vm_, name, vm_->public_namespace, 0) : nullptr;
        As3Value v = AS3_NONE;
        if (path == GCL_BARE && name)
            v = as3vm_get_own_property(vm_, *object, as3_interned_name(name));
        else if (path == GCL_QNAME && q)
            v = as3vm_get_own_property(vm_, *object, (As3Value)(uintptr_t)q);
        else if (path == GCL_CHAIN && q)
            v = as3vm_get_property_bound(vm_, *object, (As3Value)(uintptr_t)q);
        as3vm_root_drop(vm_, 1);
        if (vm_->pending_exception) fail("reading " + text_name(t) + " raised an exception");
        static const char *const paths[] = {"by its QName", "by the bare name", "along the prototypes"};
        std::string where = "the lookup of " + text_name(t) + " " + paths[path] + (name ? "" : " (no name of the text exists)");
        begin_compare();
        compare(v, expected, where.c_str(), 0);
        end_shallow_compare();
        if (expected.type != MV_UNDEFINED || expected.node != -2) set_register(target, v, expected);
    }

    // ---- comparison with the model ----
    std::string describe(As3Value v) const {
        char text[96];
        if (as3_is_small_int(v))
            std::snprintf(text, sizeof text, "the integer %lld", (long long)as3_small_int(v));
        else if (as3_is_object(v))
            std::snprintf(text, sizeof text, "object %p (kind %d, flags %d)", (void *)as3_to_object(v),
                          as3_to_object(v)->kind, as3_to_object(v)->gc);
        else
            std::snprintf(text, sizeof text, "the word %#llx", (unsigned long long)v);
        return text;
    }
    std::string describe(const MValue &m) const {
        char text[96];
        switch (m.type) {
        case MV_UNDEFINED: return m.node == -2 ? "no property" : "undefined";
        case MV_NULL: return "null";
        case MV_INT: std::snprintf(text, sizeof text, "the integer %lld", (long long)m.i); return text;
        case MV_NUMBER: std::snprintf(text, sizeof text, "the Number %.17g", m.d); return text;
        default: {
            const Node &n = nodes_[(size_t)m.node];
            static const char *const prototypes[] = {"Object.prototype", "String.prototype", "Array.prototype",
                                                     "Point.prototype"};
            static const char *const holders[] = {"plain object", "object literal", "Dictionary",
                                                  "Dictionary of weak keys"};
            if (n.kind == NODE_PROTOTYPE) return prototypes[n.which];
            if (n.kind == NODE_HOLDER) std::snprintf(text, sizeof text, "%s #%d", holders[n.which], m.node);
            else if (n.kind == NODE_TEXT) std::snprintf(text, sizeof text, "String #%d of %s", m.node, text_name(n.text).c_str());
            else std::snprintf(text, sizeof text, "%s #%d of length %u", kind_name(n.kind), m.node, n.length);
            return text;
        }
        }
    }
    bool is_number_object(As3Value v) const {
        return as3_is_object(v) && as3_to_object(v)->kind == AS3_KIND_NUMBER;
    }

    // Compares a value with the model's; a node met for the first time is queued for its contents.
    void compare(As3Value v, const MValue &m, const char *where, uint32_t index) {
        work_++;
        bool same = false;
        switch (m.type) {
        case MV_UNDEFINED: same = v == (m.node == -2 ? (As3Value)AS3_NONE : AS3_UNDEFINED); break;
        case MV_NULL: same = v == AS3_NULL; break;
        case MV_INT: same = as3_is_small_int(v) && as3_small_int(v) == m.i; break;
        case MV_NUMBER:
            same = is_number_object(v) &&
                   std::memcmp(&((As3Number *)as3_to_object(v))->value, &m.d, sizeof m.d) == 0;
            break;
        case MV_REF: {
            As3Value known = seen_[(size_t)m.node];
            if (known) {
                same = known == v;
                break;
            }
            if (!as3_is_object(v)) break;
            auto found = owner_.find(v);
            if (found != owner_.end()) {
                fail(std::string(where) + " " + std::to_string(index) + " holds " + describe(v) + ", which is " +
                     describe(mv_ref(found->second)) + ", in place of " + describe(m));
            }
            seen_[(size_t)m.node] = v;
            touched_.push_back(m.node);
            owner_[v] = m.node;
            queue_.push_back({v, m.node});
            return;
        }
        }
        if (!same)
            fail(std::string(where) + " " + std::to_string(index) + " holds " + describe(v) + " in place of " +
                 describe(m));
    }

    [[noreturn]] void wrong(int32_t node, const std::string &what) { fail(describe(mv_ref(node)) + " " + what); }

    bool is_logged(const As3Value *slot) const {
        auto at = std::lower_bound(logged_.begin(), logged_.end(), slot);
        return at != logged_.end() && *at == slot;
    }
    void collect_logged() {
        logged_.assign(vm_->gc.slot_log_start, vm_->gc.slot_log_top);
        std::sort(logged_.begin(), logged_.end());
    }
    // An old object holding a young one must be remembered, or (a value of a large array) have the slot
    // logged; a permanent one has its own record of young stores.
    void expect_remembered(const As3ObjectHeader *parent, const As3Value *slot, int32_t id, const char *what) {
        As3Value v = *slot;
        if (!as3_is_object(v) || !lumo_gc_is_young(vm_, as3_to_object(v))) return;
        if (!(parent->gc & AS3_GC_OLD) || as3_header_is_permanent(parent) || (parent->gc & AS3_GC_REMEMBERED)) return;
        if (parent->kind == AS3_KIND_VALUE_ARRAY && slot >= as3_array_values((As3ValueArray *)parent) && is_logged(slot)) return;
        char text[160];
        std::snprintf(text, sizeof text, "has old %p (kind %d) holding young %p in its %s, neither remembered nor logged",
                      (const void *)parent, parent->kind, (void *)as3_to_object(v), what);
        wrong(id, text);
    }

    // The table of an object that holds names against the model: every name the model holds there is found
    // by its text, with its value; every key of a program's text that the table holds is live, the model's,
    // listed once, and its name marked whenever a black table holds it while marking runs; a young value in
    // an old table (its flags block too) is remembered or logged, and no logged slot lies in the table
    // outside its values.
    void check_names(As3Value object, int32_t id) {
        const Node &n = nodes_[(size_t)id];
        if (!as3_is_trait_object(object)) wrong(id, "is " + describe(object) + ", which has no table");
        As3TraitObject *o = as3_trait_object(object);
        As3Value table = o->table;
        if (!as3_is_object(table) || as3_to_object(table)->kind != AS3_KIND_VALUE_ARRAY)
            wrong(id, "has the table " + describe(table));
        if (n.names.empty() && !n.named) return;
        As3PropertyTable *t = as3_table(table);
        for (const auto &p : n.names) {
            As3QName *q = qname_of(p.first);
            if (!q) wrong(id, "holds " + text_name(p.first) + " but no name of that text exists");
            As3Value *found = as3vm_table_find(table, as3_qname_key(q));
            if (!found) wrong(id, "has lost " + text_name(p.first) + " from its table " + describe(table));
            compare(*found, p.second, ("the property " + text_name(p.first)).c_str(), 0);
        }
        int32_t colours = vm_->gc.marking && !vm_->gc.in_tenure;
        uint32_t capacity = as3_table_capacity(t), listed = 0;
        As3Value *pairs = as3_table_pairs(t);
        for (uint32_t i = 0; i + 1 < capacity; i += 2) {
            As3Value key = pairs[i];
            if ((key & AS3_TAG_MASK) != AS3_TAG_NAME || key <= AS3_NONE) continue;
            const char *fault = as3vm_name_key_fault(vm_, t, key, colours);
            if (fault) wrong(id, "has a table " + describe(table) + " that " + fault + " (pair " + std::to_string(i / 2) + ")");
            const As3QName *q = as3_key_qname(key);
            const As3InternedString *name = q->name;
            if (!is_program_text(as3_interned_units(name), as3_interned_length(name))) continue;
            Text text((const char16_t *)as3_interned_units(name), as3_interned_length(name));
            if (!n.names.count(text)) wrong(id, "lists " + text_name(text) + ", which it does not hold");
            if (q->ns != vm_->public_namespace) wrong(id, "lists " + text_name(text) + " in another namespace");
            listed++;
        }
        if (listed != n.names.size())
            wrong(id, "lists " + std::to_string(listed) + " names of the program's for " + std::to_string(n.names.size()));
        work_ += capacity / 2 + 4 * n.names.size();
        for (uint32_t i = 1; i < capacity; i += 2) expect_remembered(&t->header, &pairs[i], id, "values");
        check_table_barrier(object, id);
    }
    // What the barrier recorded of an object's table: the table itself and its flags block remembered when
    // young in an old holder, and no logged slot in the table outside its values.
    void check_table_barrier(As3Value object, int32_t id) {
        As3TraitObject *o = as3_trait_object(object);
        As3PropertyTable *t = as3_table(o->table);
        expect_remembered(&o->header, &o->table, id, "table slot");
        expect_remembered(&t->header, &t->extra, id, "flags block slot");
        const As3Value *values = as3_table_pairs(t);
        auto at = std::lower_bound(logged_.begin(), logged_.end(), (const As3Value *)(const void *)t);
        if (at != logged_.end() && *at < values) {
            char text[96];
            std::snprintf(text, sizeof text, "has a logged slot %p in its table %p outside the values", (const void *)*at,
                          (void *)t);
            wrong(id, text);
        }
    }

    // The contents of one node's object.
    void compare_contents(As3Value v, int32_t id) {
        const Node &n = nodes_[(size_t)id];
        As3ObjectHeader *h = as3_to_object(v);
        switch (n.kind) {
        case GCK_INTS:
        case GCK_NUMBERS:
        case GCK_REFS: {
            if (h->kind != AS3_KIND_ARRAY || h->words.size != AS3_ARRAY_WORDS) wrong(id, "is " + describe(v));
            As3Value storage = ((As3ArrayObject *)h)->storage;
            if (!as3_is_object(storage) || as3_to_object(storage)->kind != AS3_KIND_VALUE_ARRAY)
                wrong(id, "has the storage " + describe(storage));
            As3ValueArray *s = (As3ValueArray *)as3_to_object(storage);
            if (s->count != (int32_t)n.length || s->header.count < n.length)
                wrong(id, "has a storage of " + std::to_string(s->count) + " of " + std::to_string(s->header.count) +
                              " elements");
            As3Value *e = as3_array_values(s);
            // Elements nothing has written since the object was made are compared without the model's lookup.
            if (n.kind == GCK_INTS && n.overrides.empty()) {
                for (uint32_t i = 0; i < n.length; i++)
                    if (e[i] != as3_from_small_int(int_element(n.seed, i))) compare(e[i], model_get(n, i), "element", i);
                work_ += n.length;
            } else if (n.kind == GCK_NUMBERS && n.overrides.empty()) {
                for (uint32_t i = 0; i < n.length; i++) {
                    double d = number_element(n.seed, i);
                    if (!is_number_object(e[i]) || std::memcmp(&((As3Number *)as3_to_object(e[i]))->value, &d, sizeof d) != 0)
                        compare(e[i], model_get(n, i), "element", i);
                }
                work_ += n.length;
            } else {
                for (uint32_t i = 0; i < n.length; i++) compare(e[i], model_get(n, i), "element", i);
            }
            check_names(v, id);
            break;
        }
        case GCK_STRING:
        case NODE_TEXT: {
            int32_t length = -1;
            const lumo_char16 *units = h->kind == AS3_KIND_STRING ? as3vm_string_units(v, &length) : nullptr;
            if (!units || length != (int32_t)n.length)
                wrong(id, "is " + describe(v) + " of " + std::to_string(length) + " units");
            for (uint32_t i = 0; i < n.length; i++)
                if (units[i] != (n.kind == NODE_TEXT ? (lumo_char16)n.text[i] : string_unit(n.seed, i)))
                    wrong(id, "has unit " + std::to_string(units[i]) + " at " + std::to_string(i));
            work_ += n.length;
            break;
        }
        case GCK_RECORD:
            if (h->kind != AS3_KIND_OBJECT || h->words.size != AS3_TRAIT_HEAD_WORDS + 3 || h->words.traced != 3)
                wrong(id, "is " + describe(v));
            for (uint32_t i = 0; i < 3; i++) compare(record_slots(v)[i], n.slots[i], "slot", i);
            break;
        case GCK_DYNAMIC: {
            if (h->kind != AS3_KIND_OBJECT || h->words.size != AS3_TRAIT_HEAD_WORDS) wrong(id, "is " + describe(v));
            As3Value table = ((As3TraitObject *)h)->table;
            if (!as3_is_object(table) || as3_to_object(table)->kind != AS3_KIND_VALUE_ARRAY)
                wrong(id, "has the table " + describe(table));
            for (uint32_t k = 0; k < 33; k++) compare(as3vm_table_get(v, as3_from_small_int(k)), model_get(n, k), "property", k);
            check_names(v, id);
            break;
        }
        case NODE_HOLDER: {
            bool dictionary = n.which == GCH_DICTIONARY || n.which == GCH_WEAK_DICTIONARY;
            if (h->kind != (dictionary ? AS3_KIND_DICTIONARY : AS3_KIND_OBJECT)) wrong(id, "is " + describe(v));
            check_names(v, id);
            As3Value table = ((As3TraitObject *)h)->table;
            if ((((As3ValueArray *)as3_to_object(table))->weak_link != 0) != (n.which == GCH_WEAK_DICTIONARY))
                wrong(id, "has the table " + describe(table) + " of the other kind of keys");
            break;
        }
        case NODE_PROTOTYPE: check_names(v, id); break;
        default: break;
        }
    }

    void drain_queue() {
        while (!queue_.empty()) {
            std::pair<As3Value, int32_t> w = queue_.back();
            queue_.pop_back();
            compare_contents(w.first, w.second);
        }
    }
    void forget_seen() {
        for (int32_t id : touched_) seen_[(size_t)id] = 0;
        touched_.clear();
        owner_.clear();
    }
    void begin_compare() {
        if (seen_.size() < nodes_.size()) seen_.resize(nodes_.size() + nodes_.size() / 2 + 16, 0);
        forget_seen();
        collect_logged();
    }

    void check_heap(const char *when) {
        // A check that would take the program past its bound ends the program instead.
        uint64_t cost = check_cost();
        if (work_ + cost > k_work) {
            work_ = k_work;
            return;
        }
        work_ += cost;
        char message[512];
        if (lumo_gc_check_heap(vm_, message, sizeof message)) fail(std::string("the heap checker ") + when + ": " + message);
        if (vm_->gc.check_failures) fail(std::string("the VM's heap check: ") + vm_->gc.check_message);
    }

    // The heap, then everything the registers and the prototypes reach, then the weak handles.
    void check_all(bool after_full) {
        check_heap("after the operation");
        check_light();
        begin_compare();
        for (uint32_t p = 0; p < GCR_PROTOTYPE_COUNT; p++) {
            compare(prototypes_[p], mv_ref((int32_t)p), "prototype", p);
            drain_queue();
        }
        for (uint32_t r = 0; r < GC_FUZZ_REGISTERS; r++) {
            compare(*regs_[r], model_regs_[r], "register", r);
            drain_queue();
        }
        for (const Weak &w : weaks_) {
            As3Value known = seen_[(size_t)w.node], held = *w.handle;
            if (known && held != known)
                fail("a weak handle to " + describe(mv_ref(w.node)) + ", reachable as " + describe(known) + ", holds " +
                     describe(held));
            if (!known && after_full && held != AS3_NONE)
                fail("after a full collection a weak handle to " + describe(mv_ref(w.node)) +
                     ", which nothing reaches, holds " + describe(held));
        }
        forget_seen();
    }
    // What every operation leaves: an empty root stack and no report of the VM's own checks.
    void check_light() {
        if (vm_->root_top != vm_->root_base) fail("the root stack is not empty");
        if (vm_->gc.check_failures) fail(std::string("the VM's heap check: ") + vm_->gc.check_message);
    }
    // The cheap check after an operation: the registers' objects themselves (not what they hold), and the
    // holders the operation stored into, their tables and what the model says they hold by name.
    void check_touched() {
        check_light();
        begin_compare();
        for (uint32_t r = 0; r < GC_FUZZ_REGISTERS; r++) compare(*regs_[r], model_regs_[r], "register", r);
        for (const auto &h : holders_touched_) {
            compare(*h.first, mv_ref(h.second), "the holder", 0);
            check_names(*h.first, h.second);
        }
        end_shallow_compare();
        holders_touched_.clear();
    }
    // Ends a compare without the contents of what it found: the objects are of the model's kinds, and what
    // they hold waits for the next whole check.
    void end_shallow_compare() {
        for (const auto &q : queue_) {
            const Node &n = nodes_[(size_t)q.second];
            uint8_t kind = as3_to_object(q.first)->kind;
            bool same = n.kind == GCK_STRING || n.kind == NODE_TEXT ? kind == AS3_KIND_STRING
                        : is_indexed(n)                             ? kind == AS3_KIND_ARRAY
                        : n.kind == NODE_HOLDER && (n.which == GCH_DICTIONARY || n.which == GCH_WEAK_DICTIONARY)
                            ? kind == AS3_KIND_DICTIONARY
                            : kind == AS3_KIND_OBJECT;
            if (!same) wrong(q.second, "is " + describe(q.first));
        }
        queue_.clear();
        forget_seen();
    }

    // One element of a container against the model (the churn's check of what it replaces, in full; a
    // store's, of the element alone).
    void check_element(As3Value container, const Node &n, uint32_t i, bool whole = true) {
        begin_compare();
        compare(real_get(container, n, i), model_get(n, i), "element", i);
        if (!whole) {
            end_shallow_compare();
            return;
        }
        drain_queue();
        forget_seen();
    }

    // ---- operations ----
    Node *container_of(uint32_t r) {
        const MValue &m = model_regs_[r];
        return places(m) ? &nodes_[(size_t)m.node] : nullptr;
    }
    void set_register(uint32_t r, As3Value v, const MValue &m) {
        *regs_[r] = v;
        model_regs_[r] = m;
    }
    uint32_t pick_kind(Rng &rng, uint32_t mask) {
        mask &= (1u << GCK_KIND_COUNT) - 1;
        if (!mask) mask = (1u << GCK_KIND_COUNT) - 1;
        uint32_t count = (uint32_t)__builtin_popcount(mask), k = rng.next() % count;
        for (uint32_t kind = 0;; kind++)
            if ((mask >> kind & 1) && k-- == 0) return kind;
    }
    // The size of an object a fill or a churn makes: from 1 to the operand's low 15 bits; with its top bit,
    // every other one instead takes a size whose old-heap block lies within a few words of a size where the
    // heap changes its ways (the smallest block, the size classes, the large objects that skip a full
    // nursery, the free tree, the slot-logging arrays, a tenure region, a cell chunk).
    static uint32_t pick_size(Rng &rng, uint32_t kind, uint32_t operand) {
        uint32_t most = LUMO_MAX(operand & 0x7FFF, 1u);
        if (!(operand & 0x8000) || (kind != GCK_INTS && kind != GCK_NUMBERS && kind != GCK_REFS && kind != GCK_STRING) ||
            rng.next() % 2)
            return 1 + rng.next() % most;
        static const uint32_t k_edges[] = {32, 88, 256, 512, 1024, 1792, 2048, 4096, 8192, 32768, 65536};
        int32_t bytes = (int32_t)k_edges[rng.next() % LUMO_ARRAY_COUNT(k_edges)] + 8 * ((int32_t)(rng.next() % 13) - 6);
        // An array's block is its storage of 4 + n words; a String's character block 12 bytes and 2 a unit.
        int32_t n = kind == GCK_STRING ? (bytes - 12) / 2 : bytes / 8 - 4;
        return (uint32_t)LUMO_MAX(n, 1);
    }
    // Replaces element i of the container in register r (one of at least i + 1 places) by a new object.
    void replace(uint32_t r, uint32_t i, uint32_t kind, uint32_t size, uint32_t seed) {
        MValue m;
        As3Value v = make(kind, size, seed, &m);
        Node &n = nodes_[(size_t)model_regs_[r].node];
        real_set(*regs_[r], n, i, v);
        model_set(n, i, m);
    }

    void fill(uint32_t r, uint32_t mask, uint32_t size, uint32_t seed);
    void churn(uint32_t r, uint32_t mask, uint32_t size, uint32_t count, uint32_t check, uint32_t seed, uint32_t stirs);
    void stir(Rng &rng);
    void step(int32_t words);
    void phase(uint32_t which, uint32_t budget);
    void name_fill(uint32_t holder, uint32_t count, uint32_t seed, uint32_t mode);
    void blacken(uint32_t holder, uint32_t budget);
    bool run_op(uint8_t op, bool *after_full);
    bool run_name_op(uint8_t op);
    bool start();
    void make_image(VmImage *image, const LumoPlayerGCSizes &sizes);
};

// One phase of a cycle, in the state it belongs to, the nursery emptied first (marking and the sweep see
// only the old heap).
void Program::phase(uint32_t which, uint32_t budget) {
    As3GcState *gc = &vm_->gc;
    lumo_gc_tenure(vm_);
    if (which == GCP_BEGIN_CYCLE) {
        if (!gc->marking && !gc->sweep_position) lumo_gc_begin_cycle(vm_);
        return;
    }
    if (!gc->marking) return;
    switch (which) {
    case GCP_MARK_ROOTS: lumo_gc_mark_roots(vm_); break;
    case GCP_MARK_STACKS: lumo_gc_mark_stacks(vm_); break;
    case GCP_MARK_STEP: lumo_gc_mark_step(vm_, budget); break;
    default:
        lumo_gc_mark_roots(vm_);
        lumo_gc_mark_stacks(vm_);
        lumo_gc_mark_step(vm_, budget);
        // Once the grey list is empty, a step of one word finds marking complete: it finalizes, starts the
        // sweep and sweeps its first block.
        if (gc->grey_top == gc->grey_start && !gc->grey_overflow && !gc->partial_array) step(1);
        break;
    }
}

// One incremental step of a budget of exactly `words` (marking words, or sweeping words at one per budget
// word), through tuning that is restored after it.
void Program::step(int32_t words) {
    As3GcTuning saved = vm_->gc.tuning;
    As3GcTuning &tuning = vm_->gc.tuning;
    tuning.step_words = words;
    tuning.per_heap_word = 0;
    tuning.per_alloc_word = 0;
    tuning.sweep_factor = 1;
    lumo_gc_incremental(vm_);
    vm_->gc.tuning = saved;
}

void Program::fill(uint32_t r, uint32_t mask, uint32_t size, uint32_t seed) {
    Node *n = container_of(r);
    if (!n) return;
    Rng rng{(uint64_t)seed * 0x9E3779B97F4A7C15ull + 1};
    uint32_t count = places(model_regs_[r]);
    for (uint32_t i = 0; i < count && !worked_out(); i++) {
        uint32_t kind = pick_kind(rng, mask);
        uint32_t object_seed = rng.next(), object_size = pick_size(rng, kind, size);
        replace(r, i, kind, object_size, object_seed);
    }
}

// A collector operation chosen at random: a minor collection, a step, a sweep step or the pacing.
void Program::stir(Rng &rng) {
    switch (rng.next() % 4) {
    case 0: lumo_gc_tenure(vm_); break;
    case 1: step((int32_t)(1 + rng.next() % 8192)); break;
    case 2:
        if (vm_->gc.sweep_position) lumo_gc_sweep_step(vm_, 1 + rng.next() % 8192);
        break;
    default: lumo_gc_pay_debt(vm_, 0); break;
    }
}

void Program::churn(uint32_t r, uint32_t mask, uint32_t size, uint32_t count, uint32_t check, uint32_t seed,
                    uint32_t stirs) {
    if (!container_of(r)) return;
    Rng rng{(uint64_t)seed * 0x9E3779B97F4A7C15ull + 7};
    uint32_t places_count = places(model_regs_[r]), interval = 1u << (check % 16);
    for (uint32_t round = 0; round < count && !worked_out(); round++) {
        uint32_t i = rng.next() % places_count;
        check_element(*regs_[r], nodes_[(size_t)model_regs_[r].node], i);
        uint32_t kind = pick_kind(rng, mask);
        uint32_t object_seed = rng.next(), object_size = pick_size(rng, kind, size);
        replace(r, i, kind, object_size, object_seed);
        if (stirs && rng.next() % 256 < stirs) stir(rng);
        if ((round + 1) % interval == 0) check_heap("during a churn");
        if (summary_ && (round + 1) % 10000 == 0) std::fprintf(stderr, "fuzz_gc: churn round %u\n", round + 1);
    }
}

// count texts of the seed stored into the holder (fuzz_gc_ops.h), each through its own String, and with the
// mode every other deleted again, and then stored again.
void Program::name_fill(uint32_t holder, uint32_t count, uint32_t seed, uint32_t mode) {
    const As3Value *object = nullptr;
    int32_t id = touch_holder(holder, &object);
    if (id < 0) return;
    uint32_t source = (mode >> 4) % GC_FUZZ_REGISTERS;
    for (uint32_t pass = 0; pass < 3 && !worked_out(); pass++) {
        if ((pass == 1 && !(mode & 2)) || (pass == 2 && !(mode & 4))) continue;
        for (uint32_t i = pass ? 1 : 0; i < count; i += pass ? 2 : 1) {
            Text t = fill_text(seed, i);
            if (pass == 1) {
                delete_text(object, id, t);
            } else {
                As3Value index = as3_from_small_int((int32_t)(seed << 8 | i));
                bool from_register = mode & 1;
                store_text(object, from_register ? regs_[source] : &index, id, t,
                           from_register ? model_regs_[source] : mv_int((int64_t)(seed << 8 | i)));
            }
            // A store may leave the table in a state that the next allocation would mend or hide.
            collect_logged();
            check_table_barrier(*object, id);
        }
    }
}

// Marking under way with the holder's table black (fuzz_gc_ops.h).
void Program::blacken(uint32_t holder, uint32_t budget) {
    const As3Value *object = nullptr;
    if (touch_holder(holder, &object) < 0) return;
    As3GcState *gc = &vm_->gc;
    lumo_gc_tenure(vm_);
    while (gc->sweep_position) lumo_gc_sweep_step(vm_, 1u << 20);
    if (!gc->marking) lumo_gc_begin_cycle(vm_);
    lumo_gc_mark_roots(vm_);
    for (uint32_t i = 0; i < 4096 && gc->marking; i++) {
        As3ObjectHeader *table = as3_to_object(as3_trait_object(*object)->table);
        if ((table->gc & AS3_GC_BLACK) == AS3_GC_BLACK) break;
        if (gc->grey_top == gc->grey_start && !gc->grey_overflow && !gc->partial_array) break;
        lumo_gc_mark_step(vm_, budget);
    }
}

bool Program::run_name_op(uint8_t op) {
    uint8_t a = 0, b = 0, c = 0, d = 0;
    uint32_t x = 0;
    Text t;
    switch (op) {
    case GCF_TEXT: {
        if (!take(&a) || !take_text(&t)) return false;
        As3Value s = new_text_string(t);
        set_register(a % GC_FUZZ_REGISTERS, s, model_text(t));
        break;
    }
    case GCF_NAME_STORE: {
        if (!take(&a) || !take(&b) || !take(&c)) return false;
        const As3Value *object = nullptr;
        const MValue &key = model_regs_[b % GC_FUZZ_REGISTERS];
        if (key.type != MV_REF || nodes_[(size_t)key.node].kind != NODE_TEXT) break;
        int32_t id = touch_holder(a, &object);
        if (id < 0) break;
        Text text = nodes_[(size_t)key.node].text;
        store_name(object, regs_[b % GC_FUZZ_REGISTERS], regs_[c % GC_FUZZ_REGISTERS], id, text,
                   model_regs_[c % GC_FUZZ_REGISTERS]);
        break;
    }
    case GCF_TEXT_STORE: {
        if (!take(&a) || !take(&b) || !take_text(&t)) return false;
        const As3Value *object = nullptr;
        int32_t id = touch_holder(a, &object);
        if (id >= 0) store_text(object, regs_[b % GC_FUZZ_REGISTERS], id, t, model_regs_[b % GC_FUZZ_REGISTERS]);
        break;
    }
    case GCF_NAME_DELETE: {
        if (!take(&a) || !take_text(&t)) return false;
        const As3Value *object = nullptr;
        int32_t id = touch_holder(a, &object);
        if (id >= 0) delete_text(object, id, t);
        break;
    }
    case GCF_NAME_LOOKUP:
        if (!take(&a) || !take(&b) || !take(&c) || !take_text(&t)) return false;
        lookup(a % GC_FUZZ_REGISTERS, b, c % GCL_PATH_COUNT, t);
        break;
    case GCF_NAME_HIDE: {
        if (!take(&a) || !take_text(&t)) return false;
        const As3Value *object = nullptr;
        int32_t id = touch_holder(a, &object);
        if (id < 0) break;
        As3QName *q = qname_of(t);
        int32_t held = nodes_[(size_t)id].names.count(t) != 0;
        int32_t hidden = q ? as3vm_dyntable_set_dontenum(vm_, *object, q) : 0;
        if (hidden != held) wrong(id, std::string(hidden ? "hid " : "did not hide ") + text_name(t));
        break;
    }
    case GCF_HOLDER: {
        if (!take(&a) || !take(&b) || !take(&c)) return false;
        uint32_t kind = a % GCH_HOLDER_COUNT;
        As3Value v = new_holder(kind, c);
        MValue m = model_node(NODE_HOLDER, 0, 0);
        nodes_[(size_t)m.node].which = (uint8_t)kind;
        set_register(b % GC_FUZZ_REGISTERS, v, m);
        break;
    }
    case GCF_NAME_FILL:
        if (!take(&a) || !take(&b) || !take(&c) || !take(&d)) return false;
        name_fill(a, b, c, d);
        break;
    case GCF_BLACKEN:
        if (!take(&a) || !take16(&x)) return false;
        blacken(a, x + 1);
        break;
    case GCF_TUNE: {
        uint8_t e = 0;
        if (!take(&a) || !take16(&x) || !take(&b) || !take(&c) || !take(&e)) return false;
        LumoGCTuning tuning;
        tuning.nursery_cap = a ? (uint32_t)a * 256 * 8 : 0xFFFFFFFFu;
        tuning.step_words = (int32_t)x;
        tuning.budget_per_old_word = b / 256.0f;
        tuning.budget_per_allocated_word = c / 16.0f;
        tuning.sweep_per_budget_word = e / 4.0f;
        as3vm_configure_gc(player_, nullptr, &tuning);
        break;
    }
    default: break;
    }
    return true;
}

bool Program::run_op(uint8_t op, bool *after_full) {
    static const char *const names[] = {
        "new",         "store",     "store a number", "load",        "move",        "drop",
        "minor collection", "step", "pay",            "collect",     "full collection", "full collection alone",
        "sweep step",  "weak handle", "fill",         "churn",       "stress",      "phase",
        "text",        "name store", "text store",    "name delete", "name lookup", "name hide",
        "holder",      "name fill", "blacken",        "tune"};
    static_assert(sizeof names / sizeof names[0] == GCF_OP_COUNT, "a name for every operation");
    op %= GCF_OP_COUNT;
    op_name_ = names[op];
    if (op >= GCF_TEXT) return run_name_op(op);
    uint8_t a = 0, b = 0, c = 0, d = 0;
    uint32_t x = 0, y = 0, z = 0;
    As3Vm *vm = vm_;
    switch (op) {
    case GCF_NEW: {
        if (!take(&a) || !take(&b) || !take16(&x) || !take(&c)) return false;
        uint32_t kind = a % GCK_KIND_COUNT, r = b % GC_FUZZ_REGISTERS;
        MValue m;
        As3Value v = make(kind, x, c * 0x01000193u + op_index_, &m);
        set_register(r, v, m);
        break;
    }
    case GCF_STORE: {
        if (!take(&a) || !take16(&x) || !take(&b)) return false;
        uint32_t r = a % GC_FUZZ_REGISTERS, s = b % GC_FUZZ_REGISTERS;
        Node *n = container_of(r);
        if (!n) break;
        uint32_t i = x % places(model_regs_[r]);
        real_set(*regs_[r], *n, i, *regs_[s]);
        model_set(*n, i, model_regs_[s]);
        check_element(*regs_[r], *n, i, false);
        break;
    }
    case GCF_STORE_NUMBER: {
        if (!take(&a) || !take16(&x) || !take16(&y)) return false;
        uint32_t r = a % GC_FUZZ_REGISTERS;
        Node *n = container_of(r);
        if (!n) break;
        uint32_t i = x % places(model_regs_[r]);
        if (y % 2 == 0) {
            real_set(*regs_[r], *n, i, as3_from_small_int(y / 2));
            model_set(*n, i, mv_int(y / 2));
            break;
        }
        double d = y + 0.125;
        // As the interpreter stores an arithmetic result: into a Number cell at once when the barrier
        // would copy the box there anyway, else a young box through the barrier.
        As3Value *slot = is_indexed(*n) ? &as3_array_elements(*regs_[r])[i]
                         : n->kind == GCK_RECORD ? &record_slots(*regs_[r])[i] : nullptr;
        As3ObjectHeader *parent = is_indexed(*n) ? &as3_array_storage(*regs_[r])->header : as3_to_object(*regs_[r]);
        if (!(y & 2) || !slot || !lumo_gc_number_cell_for(vm, parent, d, slot)) {
            As3Value number = lumo_box_number(vm, d);
            real_set(*regs_[r], *n, i, number);
        }
        model_set(*n, i, mv_number(d));
        check_element(*regs_[r], *n, i, false);
        break;
    }
    case GCF_LOAD: {
        if (!take(&a) || !take(&b) || !take16(&x)) return false;
        uint32_t target = a % GC_FUZZ_REGISTERS, r = b % GC_FUZZ_REGISTERS;
        Node *n = container_of(r);
        if (!n) break;
        uint32_t i = x % places(model_regs_[r]);
        MValue m = model_get(*n, i);
        if (m.type == MV_UNDEFINED && m.node == -2) break;  // an absent property: nothing to load
        set_register(target, real_get(*regs_[r], *n, i), m);
        break;
    }
    case GCF_MOVE:
        if (!take(&a) || !take(&b)) return false;
        set_register(a % GC_FUZZ_REGISTERS, *regs_[b % GC_FUZZ_REGISTERS], model_regs_[b % GC_FUZZ_REGISTERS]);
        break;
    case GCF_DROP:
        if (!take(&a)) return false;
        set_register(a % GC_FUZZ_REGISTERS, AS3_UNDEFINED, MValue());
        break;
    case GCF_MINOR: lumo_gc_tenure(vm); break;
    case GCF_STEP: {
        if (!take16(&x)) return false;
        step((int32_t)x + 1);
        break;
    }
    case GCF_PAY: lumo_gc_pay_debt(vm, 0); break;
    case GCF_COLLECT: lumo_gc_collect(vm); break;
    case GCF_FULL:
    case GCF_FULL_ONLY:
        // A full collection that finds a cycle's marking under way finishes it: what that marking reached
        // before the program dropped it stays till the next cycle. Otherwise it marks from the roots alone.
        *after_full = !vm->gc.marking;
        if (op == GCF_FULL)
            lumo_gc_collect_full(vm);
        else
            lumo_gc_full_collection(vm);
        break;
    case GCF_SWEEP:
        if (!take16(&x)) return false;
        if (vm->gc.sweep_position) lumo_gc_sweep_step(vm, x + 1);
        break;
    case GCF_WEAK: {
        if (!take(&a)) return false;
        const MValue &m = model_regs_[a % GC_FUZZ_REGISTERS];
        if (m.type != MV_REF || weaks_.size() >= 64) break;
        weaks_.push_back({as3vm_handle_alloc(vm, *regs_[a % GC_FUZZ_REGISTERS], 1), m.node});
        break;
    }
    case GCF_FILL:
        if (!take(&a) || !take(&b) || !take16(&x) || !take(&c)) return false;
        fill(a % GC_FUZZ_REGISTERS, b, x, c * 0x01000193u + op_index_);
        break;
    case GCF_CHURN:
        if (!take(&a) || !take(&b) || !take16(&x) || !take16(&y) || !take(&c) || !take16(&z) || !take(&d)) return false;
        churn(a % GC_FUZZ_REGISTERS, b, x, y * 8, c, z, d);
        break;
    case GCF_STRESS:
        if (!take(&a)) return false;
        count_minors();
        lumo_gc_set_stress(vm, a & 1);
        break;
    case GCF_PHASE:
        if (!take(&a) || !take16(&x)) return false;
        phase(a % GCP_PHASE_COUNT, x + 1);
        break;
    default: break;
    }
    return true;
}

// Makes the VM of the sizes on a clear region and keeps its image.
void Program::make_image(VmImage *image, const LumoPlayerGCSizes &sizes) {
    region().clear();
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.gc_sizes = sizes;
    LumoAllocator allocator = region().table();
    Lumo *player = lumo_create_record(&allocator, 0);
    if (!player) fail("no player record");
    player->valid = 1;
    player->properties.version = 10;
    player->script_time_limit = LUMO_SCRIPT_TIME_LIMIT_MAX;
    As3Vm *vm = nullptr;
    LumoResult raised = as3_test_catch(player, [&] { vm = as3vm_create(player, &config); });
    if (raised || !vm) {
        // A fixed old heap too small for the VM's own start.
        if (!sizes.old_heap) fail("the VM could not be made");
        if (player->vm) as3vm_destroy(player->vm);
        lumo_destroy_record(player);
        region().clear();
        image->made = false;
        return;
    }
    lumo_gc_set_stress(vm, 0);
    lumo_gc_set_checking(vm, 0);
    lumo_gc_set_suspended(vm, 0);
    for (uint32_t r = 0; r < GC_FUZZ_REGISTERS; r++) image->regs[r] = as3vm_handle_alloc(vm, AS3_UNDEFINED, 0);
    char message[512];
    if (lumo_gc_check_heap(vm, message, sizeof message)) fail(std::string("the heap checker on a new VM: ") + message);
    image->player = player;
    image->vm = vm;
    image->made = true;
    if (!region().save(image)) fail("no memory file for the VM's image");
}

// Sets up the program's VM from the image of its sizes (made when there is none); false when a VM of
// those sizes cannot be made.
bool Program::start() {
    uint8_t header[GC_FUZZ_HEADER] = {};
    for (uint8_t &h : header) take(&h);
    LumoPlayerGCSizes sizes;
    std::memset(&sizes, 0, sizeof sizes);
    sizes.young_heap = k_gc_fuzz_young_sizes[header[0] % LUMO_ARRAY_COUNT(k_gc_fuzz_young_sizes)];
    sizes.old_heap = k_gc_fuzz_old_sizes[header[1] % LUMO_ARRAY_COUNT(k_gc_fuzz_old_sizes)];
    sizes.grey_list = k_gc_fuzz_grey_sizes[header[2] % LUMO_ARRAY_COUNT(k_gc_fuzz_grey_sizes)];
    sizes.remembered_set = k_gc_fuzz_remembered_sizes[header[3] % LUMO_ARRAY_COUNT(k_gc_fuzz_remembered_sizes)];
    uint32_t checking = k_gc_fuzz_check_intervals[header[4] % LUMO_ARRAY_COUNT(k_gc_fuzz_check_intervals)];
    fixed_heap_ = sizes.old_heap != 0;
    const uint32_t key[4] = {sizes.young_heap, sizes.old_heap, sizes.grey_list, sizes.remembered_set};
    static uint64_t uses = 0;
    std::vector<VmImage> &list = images();
    for (VmImage &i : list)
        if (std::memcmp(i.sizes, key, sizeof key) == 0) image_ = &i;
    if (image_) {
        if (image_->made) region().restore(*image_);
    } else {
        if (list.size() >= VM_IMAGES_KEPT) {
            auto oldest = std::min_element(list.begin(), list.end(),
                                           [](const VmImage &p, const VmImage &q) { return p.last_use < q.last_use; });
            close(oldest->file);
            list.erase(oldest);
        }
        list.emplace_back();
        image_ = &list.back();
        std::memcpy(image_->sizes, key, sizeof key);
        make_image(image_, sizes);
    }
    image_->last_use = ++uses;
    if (!image_->made) return false;
    player_ = image_->player;
    vm_ = image_->vm;
    for (uint32_t r = 0; r < GC_FUZZ_REGISTERS; r++) regs_[r] = image_->regs[r];
    minors_counted_ = vm_->gc.minor_collections;
    marked_counted_ = vm_->gc.mark_work;
    steps_counted_ = vm_->gc.major_steps;
    swept_counted_ = vm_->gc.sweep_work;
    lumo_gc_set_checking(vm_, checking);
    // The prototypes are the program's first nodes (their numbers those of GcFuzzPrototype).
    As3Class *const classes[GCR_PROTOTYPE_COUNT] = {vm_->core_classes[AS3_CORE_OBJECT], vm_->core_classes[AS3_CORE_STRING],
                                                    vm_->core_classes[AS3_CORE_ARRAY], vm_->well_known.point};
    for (uint32_t p = 0; p < GCR_PROTOTYPE_COUNT; p++) {
        prototypes_[p] = classes[p]->prototype;
        MValue m = model_node(NODE_PROTOTYPE, 0, 0);
        nodes_[(size_t)m.node].which = (uint8_t)p;
    }
    return true;
}

void Program::run() {
    if (!start()) return;
    if (summary_)
        std::fprintf(stderr, "fuzz_gc: a VM of %u chunks from %p, %u live bytes, nursery at %p, ready after %.3f s\n",
                     vm_->gc.chunk_count, (void *)vm_->gc.chunks, vm_->gc.live_bytes, (void *)vm_->gc.nursery_start,
                     (double)(std::clock() - started_) / CLOCKS_PER_SEC);
    // The whole check comes every GC_FUZZ_CHECK_EVERY operations, but no more often than the operations since
    // the last one did as much work as it took, so that checking at most doubles a program's work.
    uint32_t since_whole = 0;
    uint64_t whole_cost = 0, work_at_whole = 0;
    while (more()) {
        op_index_++;
        uint8_t op = 0;
        take(&op);
        bool complete = true, after_full = false;
        LumoResult raised = as3_test_catch(player_, [&] { complete = run_op(op, &after_full); });
        if (raised) {
            // An operation cut short leaves the model behind the heap: the program ends unchecked.
            if (raised == LUMO_ERROR_OUT_OF_MEMORY && (fixed_heap_ || region().refused())) return;
            fail("the operation raised " + std::to_string(raised));
        }
        if (!complete) break;
        if (after_full || check_everything_ ||
            (++since_whole >= GC_FUZZ_CHECK_EVERY && work_ - work_at_whole >= whole_cost)) {
            uint64_t before = work_;
            check_all(after_full);
            whole_cost = work_ - before;
            work_at_whole = work_;
            since_whole = 0;
            holders_touched_.clear();
        } else {
            check_touched();
        }
        if (summary_)
            std::fprintf(stderr, "fuzz_gc: operation %u (%s): %s, work %llu, %u minor collections, %.3f s\n", op_index_,
                         op_name_, vm_->gc.marking ? "marking" : vm_->gc.sweep_position ? "sweeping" : "between cycles",
                         (unsigned long long)work_, vm_->gc.minor_collections,
                         (double)(std::clock() - started_) / CLOCKS_PER_SEC);
        if (worked_out()) break;
    }
    check_all(false);
    if (summary_)
        std::fprintf(stderr, "fuzz_gc: %u operations, work %llu, %zu model objects, %u minor collections, old heap %u "
                     "bytes in %u chunks, %u live, %u Number cells, %u run-time names; memory at %p; %.4f s\n", op_index_,
                     (unsigned long long)work_, nodes_.size(), vm_->gc.minor_collections, vm_->gc.chunk_bytes,
                     vm_->gc.chunk_count, vm_->gc.live_bytes, vm_->gc.cell_live, vm_->name_pool.names, region().base(),
                     (double)(std::clock() - started_) / CLOCKS_PER_SEC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialised = false;
    if (!initialised) {
        LumoInit(nullptr);
        initialised = true;
    }
    Program program(data, size);
    program.run();
    return 0;
}
