// Stores into Arrays and Vectors that live in the old generation: 100,000 new Numbers written into an
// old Array and into an old Vector.<Number>, each followed by the minor collection that has to find the
// young values, beside a std::vector<double> push of the same values in the same run. A second table
// writes 1,000 and 100,000 elements into old Arrays of 100,000 and 1,000,000 elements: the cost follows
// the elements written, not the size of the Array, because the collector logs the slots written into
// large old arrays instead of rescanning them. Prints nanoseconds per element and the ratio (std::vector
// time / our time; above 1 we are faster).
//
// Every round promotes its Numbers and drops the previous round's, so the old generation's incremental
// marking and sweeping, paced by the old heap's size and by promotion, has garbage to take back. The
// tables run twice: with those steps held off (the stores and the minor collections alone) and with the
// default pacing (everything a program with such a heap pays).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "as3vm_class.h"
#include "as3vm_gc.h"
#include "as3vm_imp_array.h"
#include "as3vm_ops.h"

namespace {

const int kRounds = 7;

void *host_alloc(void *, size_t size, size_t *) { return std::malloc(size); }
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator kHost = {nullptr, host_alloc, host_free};

template <typename F>
double best_ns(F body, uint32_t elements) {
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / elements;
        if (ns < best) best = ns;
    }
    return best;
}

// An old sequence of length elements (a Vector of the class when one is given), held by a handle.
As3Value *old_sequence(As3Vm *vm, uint32_t length, As3Class *vector_class) {
    As3Value *handle = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, length, length), 0);
    As3ValueArray *s = as3_array_storage(*handle);
    for (uint32_t i = 0; i < length; i++) as3_array_values(s)[i] = as3_from_small_int(0);
    if (vector_class) as3vm_object_bind_class(*handle, vector_class);
    lumo_gc_tenure(vm);
    return handle;
}

// Writes count new Numbers at a stride through the sequence, coercing them to the element class first
// when there is one (as a typed store does), then collects the nursery.
void store(As3Vm *vm, As3Value *sequence, uint32_t count, As3Class *element) {
    uint32_t length = as3_array_length(*sequence);
    uint32_t stride = length / count;
    for (uint32_t i = 0; i < count; i++) {
        As3Value v = lumo_box_number(vm, i + 0.5);
        if (element) v = as3vm_coerce(vm, v, element);
        as3_array_set(vm, *sequence, i * stride, v);
    }
    lumo_gc_tenure(vm);
}

}  // namespace

int main() {
    Lumo *player = lumo_create_record(&kHost, 0);
    player->valid = 1;
    As3Vm *vm = as3vm_create(player, nullptr);
    lumo_gc_set_suspended(vm, 0);
    As3Class *number = vm->core_classes[AS3_CORE_NUMBER];
    As3Class *vector_number = as3vm_make_vector_class(vm, number);

    const uint32_t n = 100000;
    const As3GcTuning defaults = vm->gc.tuning;
    volatile double sink = 0;
    double std_ns = best_ns(
        [&] {
            std::vector<double> v;
            for (uint32_t i = 0; i < n; i++) v.push_back(i + 0.5);
            sink = v[n - 1];
        },
        n);
    (void)sink;

    for (int paced = 0; paced < 2; paced++) {
        vm->gc.tuning = defaults;
        if (!paced) vm->gc.tuning.step_words = 0, vm->gc.tuning.per_heap_word = 0, vm->gc.tuning.per_alloc_word = 0;
        std::printf("%s\n", paced ? "\nwith the default pacing of the old generation's steps"
                                  : "old generation's incremental steps held off");
        As3Value *array = old_sequence(vm, n, nullptr);
        As3Value *vector = old_sequence(vm, n, vector_number);
        double array_ns = best_ns([&] { store(vm, array, n, nullptr); }, n);
        double vector_ns = best_ns([&] { store(vm, vector, n, number); }, n);
        std::printf("%-52s %8s %8s %8s\n", "100,000 new Numbers stored, then a minor collection", "ns/elem", "std", "ratio");
        std::printf("%-52s %8.2f %8.2f %8.2fx\n", "old Array", array_ns, std_ns, std_ns / array_ns);
        std::printf("%-52s %8.2f %8.2f %8.2fx\n", "old Vector.<Number>", vector_ns, std_ns, std_ns / vector_ns);
        as3vm_handle_release(vm, array);
        as3vm_handle_release(vm, vector);

        std::printf("%-52s %8s\n", "elements written into an old Array of a length", "ns/elem");
        for (uint32_t length : {100000u, 1000000u}) {
            As3Value *big = old_sequence(vm, length, nullptr);
            for (uint32_t written : {1000u, 100000u}) {
                double ns = best_ns([&] { store(vm, big, written, nullptr); }, written);
                char what[64];
                std::snprintf(what, sizeof what, "%u written, length %u", written, length);
                std::printf("%-52s %8.2f\n", what, ns);
            }
            as3vm_handle_release(vm, big);
        }
        lumo_gc_collect_full(vm);
    }
    vm->gc.tuning = defaults;
    as3vm_destroy(vm);
    lumo_destroy_record(player);
    return 0;
}
