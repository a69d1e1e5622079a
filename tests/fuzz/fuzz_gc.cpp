// libFuzzer harness of the collector. Each input is a program (fuzz_gc_ops.h) run on the heap of one fresh
// virtual machine: it makes objects of the kinds scripts make (int and Number arrays of up to 8192
// elements, containers, Strings, records, dynamic objects, boxed Numbers), stores them into young and old
// containers and drops them, and drives the collector through minor collections, incremental steps of
// chosen budgets, each phase of a cycle on its own, the allocation's pacing, sweep steps and full
// collections. Beside the heap runs a model
// of what each register reaches and what every object holds. After every operation the heap checker runs,
// and everything the registers reach is compared with the model: kinds, lengths, every element, String
// units, property values, and identity (one object for one model object, shared where the model shares).
// A weak handle must keep its object while the model reaches it, and after a full collection hold nothing
// once the model no longer does. Any report of the checker (or of the VM's own checks around collections),
// any difference, or a crash, aborts. Running out of memory ends a program on a fixed old heap (or once the
// program has asked for the whole of its memory region); otherwise it is a fault too. Every program ends
// once its work reaches a bound, so that every input runs in seconds. The replay program runs the seeds of
// tests/fuzz/corpus/gc as tests.
#include <sys/mman.h>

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
#include "as3vm_class.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "fuzz_gc_ops.h"
#include "lumo_config.h"
#include "lumo_player.h"

namespace {

// ---- the players' memory ----
//
// A player's memory comes from one region at a fixed address, handed out the same way in every run of an
// input (a freed block serves the next request of its size, else the region grows), and zeroed again after
// each input: the heap's addresses, and so the order of its chunks and the shape of its free tree, are the
// same in every run, and a finding repeats. Where the address cannot be had the region lies elsewhere and
// only the order of addresses repeats.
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
    void reset() {
        if (base_ && used_) madvise(base_, used_, MADV_DONTNEED);
        used_ = 0;
        free_.clear();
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

struct Node {
    GcFuzzKind kind;
    uint32_t seed;
    uint32_t length;                                     // elements, units or properties
    std::vector<MValue> slots;                           // containers' elements, records' slots
    std::vector<std::pair<uint32_t, MValue>> overrides;  // stores into int and Number arrays, in order
    std::vector<std::pair<uint32_t, MValue>> props;      // dynamic properties written after creation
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
    static const char *const names[] = {"int array", "Number array", "container", "String",
                                        "record",    "dynamic object", "Number", "chain"};
    return kind < GCK_KIND_COUNT ? names[kind] : "?";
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

    // ---- the VM ----
    LumoAllocator allocator_ = region().table();
    Lumo *player_ = nullptr;
    As3Vm *vm_ = nullptr;
    bool fixed_heap_ = false;
    As3Value *regs_[GC_FUZZ_REGISTERS] = {};
    MValue model_regs_[GC_FUZZ_REGISTERS];
    std::vector<Node> nodes_;
    std::vector<Weak> weaks_;
    std::vector<lumo_char16> units_;
    uint32_t op_index_ = 0;
    // The program's work so far: elements, units and properties made (GC_FUZZ_NUMBER_WORK each for a Number's
    // boxing, store and cell) and compared, what the heap checks walk, and the minor collections.
    uint64_t work_ = 0;
    uint32_t minors_counted_ = 0;
    // The work counts what the program asks for, the same in every run. When fuzzing, the processor time it
    // took bounds what the counts miss (the VM's own checks in check mode, scans that grow with what a minor
    // collection meets); only a program that would otherwise run for far too long reaches it, and the seeds,
    // replayed in full, never do.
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
    // Counts the minor collections since the last call into the work: under stress each ran a step too, and
    // in check mode the VM's checker runs before and after a share of them and after as many steps (as it
    // samples them). The VM's checks stop once one would take more than GC_FUZZ_CHECK_STEPS: the harness's
    // own go on.
    void count_minors() {
        const As3GcState &gc = vm_->gc;
        if (gc.checking && check_steps() > GC_FUZZ_CHECK_STEPS) lumo_gc_set_checking(vm_, 0);
        uint64_t each = gc.stress ? GC_FUZZ_STRESS_WORK : GC_FUZZ_MINOR_WORK;
        if (gc.checking) each += 3 * check_cost() / ((uint64_t)gc.checking * (1 + gc.live_bytes / AS3_GC_CHECK_SAMPLE_BYTES));
        work_ += (uint64_t)(gc.minor_collections - minors_counted_) * each;
        minors_counted_ = gc.minor_collections;
#ifndef LUMO_FUZZ_REPLAY
        if (std::clock() - started_ > (std::clock_t)GC_FUZZ_SECONDS * CLOCKS_PER_SEC) work_ = GC_FUZZ_WORK;
#endif
        // A program past its bound ends after the operation under way, which finishes without the modes.
        if (work_ >= GC_FUZZ_WORK && (gc.stress || gc.checking)) {
            lumo_gc_set_stress(vm_, 0);
            lumo_gc_set_checking(vm_, 0);
        }
    }
    bool worked_out() {
        count_minors();
        return work_ >= GC_FUZZ_WORK;
    }
    bool summary_ = std::getenv("GC_FUZZ_SUMMARY") != nullptr;  // what the program did, for writing seeds
    const char *op_name_ = "set-up";

    // ---- checking ----
    std::vector<As3Value> seen_;      // the object found for each node in this check (0: not reached)
    std::vector<int32_t> touched_;    // nodes whose seen_ entry is set
    std::unordered_map<As3Value, int32_t> owner_;  // object -> node, in this check
    std::vector<std::pair<As3Value, int32_t>> queue_;  // objects found whose contents are still to compare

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
            if (i % 256 == 255) count_minors();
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
        node.kind = (GcFuzzKind)kind;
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
            if (i >= n.length) {
                MValue none;
                none.type = MV_UNDEFINED;
                none.node = -2;  // absent
                return none;
            }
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
        default:
            std::snprintf(text, sizeof text, "%s #%d of length %u", kind_name(nodes_[(size_t)m.node].kind), m.node,
                          nodes_[(size_t)m.node].length);
            return text;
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
            } else {
                for (uint32_t i = 0; i < n.length; i++) compare(e[i], model_get(n, i), "element", i);
            }
            break;
        }
        case GCK_STRING: {
            int32_t length = -1;
            const lumo_char16 *units = h->kind == AS3_KIND_STRING ? as3vm_string_units(v, &length) : nullptr;
            if (!units || length != (int32_t)n.length)
                wrong(id, "is " + describe(v) + " of " + std::to_string(length) + " units");
            for (uint32_t i = 0; i < n.length; i++)
                if (units[i] != string_unit(n.seed, i))
                    wrong(id, "has unit " + std::to_string(units[i]) + " at " + std::to_string(i));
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
            break;
        }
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
    }

    void check_heap(const char *when) {
        // A check that would take the program past its bound ends the program instead.
        uint64_t cost = check_cost();
        if (work_ + cost > GC_FUZZ_WORK) {
            work_ = GC_FUZZ_WORK;
            return;
        }
        work_ += cost;
        char message[512];
        if (lumo_gc_check_heap(vm_, message, sizeof message)) fail(std::string("the heap checker ") + when + ": " + message);
        if (vm_->gc.check_failures) fail(std::string("the VM's heap check: ") + vm_->gc.check_message);
    }

    // The heap, then everything the registers reach, then the weak handles.
    void check_all(bool after_full) {
        check_heap("after the operation");
        if (vm_->root_top != vm_->root_base) fail("the root stack is not empty");
        begin_compare();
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

    // One element of a container against the model (the churn's check of what it replaces).
    void check_element(As3Value container, const Node &n, uint32_t i) {
        begin_compare();
        compare(real_get(container, n, i), model_get(n, i), "element", i);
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
    bool run_op(uint8_t op, bool *after_full);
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

bool Program::run_op(uint8_t op, bool *after_full) {
    static const char *const names[] = {"new", "store", "store a number", "load", "move", "drop", "minor collection",
                                        "step", "pay", "collect", "full collection", "full collection alone",
                                        "sweep step", "weak handle", "fill", "churn", "stress", "phase"};
    static_assert(sizeof names / sizeof names[0] == GCF_OP_COUNT, "a name for every operation");
    op %= GCF_OP_COUNT;
    op_name_ = names[op];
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

void Program::run() {
    uint8_t header[GC_FUZZ_HEADER] = {};
    for (uint8_t &h : header) take(&h);
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    LumoPlayerGCSizes &sizes = config.gc_sizes;
    sizes.young_heap = k_gc_fuzz_young_sizes[header[0] % LUMO_ARRAY_COUNT(k_gc_fuzz_young_sizes)];
    sizes.old_heap = k_gc_fuzz_old_sizes[header[1] % LUMO_ARRAY_COUNT(k_gc_fuzz_old_sizes)];
    sizes.grey_list = k_gc_fuzz_grey_sizes[header[2] % LUMO_ARRAY_COUNT(k_gc_fuzz_grey_sizes)];
    sizes.remembered_set = k_gc_fuzz_remembered_sizes[header[3] % LUMO_ARRAY_COUNT(k_gc_fuzz_remembered_sizes)];
    uint32_t checking = k_gc_fuzz_check_intervals[header[4] % LUMO_ARRAY_COUNT(k_gc_fuzz_check_intervals)];
    fixed_heap_ = sizes.old_heap != 0;
    player_ = lumo_create_record(&allocator_, 0);
    if (!player_) fail("no player record");
    player_->valid = 1;
    player_->properties.version = 10;
    player_->script_time_limit = LUMO_SCRIPT_TIME_LIMIT_MAX;
    As3Vm *vm = nullptr;
    LumoResult raised = as3_test_catch(player_, [&] { vm = as3vm_create(player_, &config); });
    if (raised || !vm) {
        // A fixed old heap too small for the VM's own start.
        if (!fixed_heap_) fail("the VM could not be made");
        if (player_->vm) as3vm_destroy(player_->vm);
        lumo_destroy_record(player_);
        return;
    }
    vm_ = vm;
    minors_counted_ = vm->gc.minor_collections;
    lumo_gc_set_stress(vm, 0);
    lumo_gc_set_checking(vm, checking);
    lumo_gc_set_suspended(vm, 0);
    for (uint32_t r = 0; r < GC_FUZZ_REGISTERS; r++) regs_[r] = as3vm_handle_alloc(vm_, AS3_UNDEFINED, 0);
    if (summary_)
        std::fprintf(stderr, "fuzz_gc: a VM of %u chunks from %p, %u live bytes, nursery at %p\n", vm_->gc.chunk_count,
                     (void *)vm_->gc.chunks, vm_->gc.live_bytes, (void *)vm_->gc.nursery_start);
    check_all(false);
    while (more()) {
        op_index_++;
        uint8_t op = 0;
        take(&op);
        bool complete = true, after_full = false;
        raised = as3_test_catch(player_, [&] { complete = run_op(op, &after_full); });
        if (raised) {
            if (raised == LUMO_ERROR_OUT_OF_MEMORY && (fixed_heap_ || region().refused())) break;
            fail("the operation raised " + std::to_string(raised));
        }
        if (!complete) break;
        check_all(after_full);
        if (summary_)
            std::fprintf(stderr, "fuzz_gc: operation %u (%s): %s, work %llu, %u minor collections, %.2f s\n", op_index_,
                         op_name_, vm_->gc.marking ? "marking" : vm_->gc.sweep_position ? "sweeping" : "between cycles",
                         (unsigned long long)work_, vm_->gc.minor_collections,
                         (double)(std::clock() - started_) / CLOCKS_PER_SEC);
        if (worked_out()) break;
    }
    if (summary_)
        std::fprintf(stderr, "fuzz_gc: %u operations, %zu model objects, %u minor collections, old heap %u bytes "
                     "in %u chunks, %u live, %u Number cells; memory at %p\n", op_index_, nodes_.size(),
                     vm_->gc.minor_collections, vm_->gc.chunk_bytes, vm_->gc.chunk_count, vm_->gc.live_bytes,
                     vm_->gc.cell_live, region().base());
    as3vm_destroy(vm_);
    vm_ = nullptr;
    lumo_destroy_record(player_);
    player_ = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialised = false;
    if (!initialised) {
        LumoInit(nullptr);
        initialised = true;
    }
    {
        Program program(data, size);
        program.run();
    }
    region().reset();
    return 0;
}
