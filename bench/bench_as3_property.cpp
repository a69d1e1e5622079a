// Property reads and writes per second: through the property cache on an instance of a class with 16
// slots and on a dynamic object with 16 properties, reads and writes alike, each beside a
// std::unordered_map doing the same lookups of the same keys (the QName pointers) in the same run. Prints
// nanoseconds per operation and the ratio (map time / our time; above 1 we are faster).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_gc.h"

namespace {

// The loops pick a key with a literal i & 15, so this must stay 16 unless those masks change too:
// a smaller count would index past the name arrays, a larger one would leave names unused.
const int kNames = 16;
const int kOps = 4000000;
const int kRounds = 15;

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

// The text is widened unit by unit into u, so it may hold at most 32 characters; the longest
// passed here, "field15", has 7.
As3QName *qname(As3Vm *vm, const char *text) {
    lumo_char16 u[32];
    int32_t n = 0;
    while (text[n]) u[n] = (lumo_char16)text[n], n++;
    return as3vm_find_qname(vm, as3vm_intern_string(vm, n, u, 1), vm->public_namespace, 1);
}

// Only the instance description carries traits; the zeroed class description leaves the static
// side empty. A root class is made with a null base, null specs and a count of 0.
As3Class *make_class(As3Vm *vm, As3Class *base, As3TraitSpec *specs, uint32_t count) {
    As3Class *cls = (As3Class *)std::calloc(1, sizeof(As3Class));
    cls->base = base;
    As3InstanceDescription inst;
    std::memset(&inst, 0, sizeof inst);
    inst.count = count;
    inst.traits = specs;
    As3ClassDescription stat;
    std::memset(&stat, 0, sizeof stat);
    As3ClassBuilder builder = {&stat, &inst};
    vm->registry[vm->registry_count++] = {"bench", nullptr, cls};
    as3vm_init_class(nullptr, vm, cls, &builder);
    lumo_new_class_object(vm, cls);
    return cls;
}

// Keeps the fastest round, since interruptions and cold caches can only add time. The body must
// perform exactly kOps operations, because the division assumes it: a round of 20 ms gives
// 20,000,000 / 4,000,000 = 5 ns.
template <typename F>
double best_ns(F body) {
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kOps;
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    Lumo *player = lumo_create_record(&kHost, 0);
    player->valid = 1;
    As3Vm *vm = as3vm_create(player, nullptr);
    As3QName *names[kNames];
    As3TraitSpec specs[kNames];
    char text[16];
    for (int i = 0; i < kNames; i++) {
        std::snprintf(text, sizeof text, "field%d", i);
        names[i] = qname(vm, text);
        std::memset(&specs[i], 0, sizeof specs[i]);
        specs[i].qname = names[i];
        specs[i].kind = AS3_TRAIT_NATIVE_VARIABLE;
        specs[i].value = as3_from_small_int(i);
    }
    // The base class has to exist before the 16-slot class is built on it, so one without traits
    // is made if the machine has none.
    if (!vm->core_classes[AS3_CORE_OBJECT]) vm->core_classes[AS3_CORE_OBJECT] = make_class(vm, nullptr, nullptr, 0);
    As3Class *object = vm->core_classes[AS3_CORE_OBJECT];
    As3Class *cls = make_class(vm, object, specs, kNames);
    lumo_gc_set_suspended(vm, 0);
    As3Value *instance = as3vm_handle_alloc(vm, lumo_construct_instance(vm, cls), 0);
    As3Value *dynamic = as3vm_handle_alloc(vm, lumo_construct_instance(vm, object), 0);
    char dyn_text[16];
    As3QName *dyn_names[kNames];
    for (int i = 0; i < kNames; i++) {
        std::snprintf(dyn_text, sizeof dyn_text, "dyn%d", i);
        dyn_names[i] = qname(vm, dyn_text);
        // Creates each property before timing starts, so the timed reads find a value and the
        // timed writes overwrite existing properties.
        as3vm_set_property(vm, *dynamic, (As3Value)(uintptr_t)dyn_names[i], as3_from_small_int(i), 0);
    }
    std::unordered_map<const void *, uint64_t> map;
    // Every key is inserted here, which is why the timed loops can dereference find() without
    // comparing it with end().
    for (int i = 0; i < kNames; i++) map[names[i]] = (uint64_t)i;

    // Storing each sum in a volatile keeps the compiler from dropping the read loops as unused
    // work.
    volatile uint64_t sink = 0;
    double get_slot = best_ns([&] {
        uint64_t acc = 0;
        // Sums the raw value bits, so the total has no meaning and may wrap. Each name is read
        // 4,000,000 / 16 = 250,000 times a round.
        for (int i = 0; i < kOps; i++) acc += as3vm_cache_get_property(vm, *instance, (As3Value)(uintptr_t)names[i & 15]);
        sink = acc;
    });
    double get_dynamic = best_ns([&] {
        uint64_t acc = 0;
        for (int i = 0; i < kOps; i++) acc += as3vm_cache_get_property(vm, *dynamic, (As3Value)(uintptr_t)dyn_names[i & 15]);
        sink = acc;
    });
    // Values cycle through 0 to 1023: i = 1025 writes 1 to names[1].
    double set_slot = best_ns([&] {
        for (int i = 0; i < kOps; i++)
            as3vm_cache_set_property(vm, *instance, (As3Value)(uintptr_t)names[i & 15], as3_from_small_int(i & 1023));
    });
    double set_dynamic = best_ns([&] {
        for (int i = 0; i < kOps; i++)
            as3vm_cache_set_property(vm, *dynamic, (As3Value)(uintptr_t)dyn_names[i & 15], as3_from_small_int(i & 1023));
    });
    double map_get = best_ns([&] {
        uint64_t acc = 0;
        for (int i = 0; i < kOps; i++) acc += map.find(names[i & 15])->second;
        sink = acc;
    });
    // Uses find() rather than operator[], so it measures a lookup and a store, never an insertion.
    double map_set = best_ns([&] {
        for (int i = 0; i < kOps; i++) map.find(names[i & 15])->second = (uint64_t)(i & 1023);
    });
    (void)sink;
    std::printf("%-40s %8s %8s %8s\n", "operation", "ns/op", "map", "ratio");
    // The same map timing serves the instance and dynamic rows: 6 ns for the map against 3 ns here
    // prints 2.00x.
    std::printf("%-40s %8.2f %8.2f %8.2fx\n", "get, class instance (cache)", get_slot, map_get, map_get / get_slot);
    std::printf("%-40s %8.2f %8.2f %8.2fx\n", "get, dynamic object (cache)", get_dynamic, map_get, map_get / get_dynamic);
    std::printf("%-40s %8.2f %8.2f %8.2fx\n", "set, class instance (cache)", set_slot, map_set, map_set / set_slot);
    std::printf("%-40s %8.2f %8.2f %8.2fx\n", "set, dynamic object (cache)", set_dynamic, map_set, map_set / set_dynamic);

    // Teardown runs in reverse of creation: handles need the machine, and the machine was created
    // on the player.
    as3vm_handle_release(vm, instance);
    as3vm_handle_release(vm, dynamic);
    as3vm_destroy(vm);
    lumo_destroy_record(player);
    return 0;
}
