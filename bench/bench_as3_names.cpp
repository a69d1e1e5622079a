// Name interning and property-table lookups per second, each beside the standard library's hash map
// doing the same lookups in the same run.
//
// Intern: 1024 distinct names of 4 to 24 units, looked up round robin (found, and absent texts of the
// same lengths). Tables: an object whose table holds 64 public names, read by QName (a hash probe), by
// bare local name whose key cache holds one QName (a hash probe), and by a multiname whose local name is
// a key under several QNames (a scan of the table).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "as3vm_gc.h"
#include "as3vm_props.h"

namespace {

const int kNames = 1024;
const int kTableNames = 64;

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

std::u16string name_text(int i, char first) {
    std::u16string s(1, (char16_t)first);
    s += u"name_";
    for (int n = i; n > 0 || s.size() < 7; n /= 10) s += (char16_t)(u'0' + n % 10);
    while (s.size() < (size_t)(4 + i % 21)) s += u'x';
    return s;
}

struct BenchVm {
    Lumo *player = nullptr;
    As3Vm *vm = nullptr;
    std::vector<std::u16string> texts, absent;
    BenchVm() {
        player = lumo_create_record(&kHost, 0);
        player->valid = 1;
        vm = as3vm_create(player, nullptr);
        lumo_gc_set_suspended(vm, 0);
        if (!vm->intern_table.slots) as3vm_names_init(vm);
        if (!vm->public_namespace)
            vm->public_namespace = as3vm_find_namespace(vm, AS3_NS_PUBLIC, as3vm_intern_string(vm, 0, nullptr, 1));
        for (int i = 0; i < kNames; i++) {
            texts.push_back(name_text(i, 'n'));
            absent.push_back(name_text(i, 'a'));
            intern(texts.back(), 1);
        }
    }
    ~BenchVm() {
        as3vm_destroy(vm);
        lumo_destroy_record(player);
    }
    As3InternedString *intern(const std::u16string &t, int add) {
        return as3vm_intern_string(vm, (int32_t)t.size(), (const lumo_char16 *)t.data(), add);
    }
};

void BM_InternFind(benchmark::State &state) {
    BenchVm b;
    const std::vector<std::u16string> &texts = state.range(0) ? b.texts : b.absent;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.intern(texts[i], 0));
        i = (i + 1) & (kNames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternFind)->Arg(1)->Arg(0)->ArgName("found");

void BM_InternFindStdUnorderedMap(benchmark::State &state) {
    BenchVm b;
    std::unordered_map<std::u16string, int> map;
    for (int i = 0; i < kNames; i++) map.emplace(b.texts[i], i);
    const std::vector<std::u16string> &texts = state.range(0) ? b.texts : b.absent;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(texts[i]));
        i = (i + 1) & (kNames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternFindStdUnorderedMap)->Arg(1)->Arg(0)->ArgName("found");

void BM_QNameFind(benchmark::State &state) {
    BenchVm b;
    std::vector<As3InternedString *> names;
    for (int i = 0; i < kNames; i++) {
        names.push_back(b.intern(b.texts[i], 0));
        as3vm_find_qname(b.vm, names.back(), b.vm->public_namespace, 1);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(as3vm_find_qname(b.vm, names[i], b.vm->public_namespace, 0));
        i = (i + 1) & (kNames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QNameFind);

// An object whose table holds kTableNames public names; names 0-7 are also keys in a second namespace,
// so that their key cache is ambiguous and a multiname read of them scans.
struct TableFixture {
    BenchVm b;
    As3Value *object = nullptr;
    std::vector<As3QName *> qnames;
    std::vector<As3Value> bare, multinames;
    std::vector<std::vector<uint64_t>> sets;
    TableFixture() {
        As3Vm *vm = b.vm;
        object = as3vm_handle_alloc(vm, lumo_new_bare_object(vm, AS3_KIND_OBJECT), 0);
        As3Namespace *other = as3vm_find_namespace(vm, AS3_NS_PROTECTED, b.intern(u"other", 1));
        for (int i = 0; i < kTableNames; i++) {
            As3InternedString *name = b.intern(b.texts[i], 0);
            As3QName *q = as3vm_find_qname(vm, name, vm->public_namespace, 1);
            qnames.push_back(q);
            as3vm_table_put_name(vm, *object, q, as3_from_small_int(i));
            if (i < 8) as3vm_note_qname_key(as3vm_find_qname(vm, name, other, 1));
            bare.push_back(as3_interned_name(name));
            sets.emplace_back(4, 0);
            uint64_t *w = sets.back().data();
            w[0] = 2;
            w[1] = (uint64_t)(uintptr_t)vm->public_namespace;
            w[2] = (uint64_t)(uintptr_t)other;
            multinames.push_back(as3vm_make_multiname(vm, name, (As3NamespaceSet *)w, 1));
        }
    }
    As3Value table() const { return as3_trait_object(*object)->table; }
};

void BM_TableFindQName(benchmark::State &state) {
    TableFixture f;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(as3vm_table_find(f.table(), as3_qname_key(f.qnames[i])));
        i = (i + 1) & (kTableNames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableFindQName);

void BM_TableFindStdUnorderedMap(benchmark::State &state) {
    TableFixture f;
    std::unordered_map<uint64_t, uint64_t> map;
    for (int i = 0; i < kTableNames; i++) map.emplace(as3_qname_key(f.qnames[i]), (uint64_t)i);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(as3_qname_key(f.qnames[i])));
        i = (i + 1) & (kTableNames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableFindStdUnorderedMap);

void BM_TableGetBareName(benchmark::State &state) {
    TableFixture f;
    size_t i = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(as3vm_table_get_name(f.b.vm, f.table(), f.bare[i]));
        i = i + 1 < kTableNames ? i + 1 : 8;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableGetBareName);

void BM_TableFindMultiname(benchmark::State &state) {
    TableFixture f;
    // arg 1: names whose key cache holds one QName (a probe); 0: ambiguous names (a scan).
    size_t first = state.range(0) ? 8 : 0, end = state.range(0) ? kTableNames : 8, i = first;
    for (auto _ : state) {
        benchmark::DoNotOptimize(as3vm_table_find_name(f.b.vm, f.table(), f.multinames[i]));
        i = i + 1 < end ? i + 1 : first;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableFindMultiname)->Arg(1)->Arg(0)->ArgName("cached");

}  // namespace

BENCHMARK_MAIN();
