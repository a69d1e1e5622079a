// Number cells as the interpreter's element stores meet them: an arithmetic result stored into an element
// of an old dense Array goes into a cell at once, with the colours a promotion gives, and every other store
// keeps the young box that the barrier copies or remembers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "as3_interp_support.h"
#include "as3vm_class.h"
#include "as3vm_imp_array.h"

using namespace abc;

namespace {

class As3Cells : public As3InterpTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = As3InterpTest::options();
        o.stress = 0;  // the cases count the nursery's bytes between collections
        return o;
    }

    // The store forms of the element loops: a[i] = a[i] + x * y as Number, a[i] = a[i] - x * y and
    // a[i] = a[i] / x (registers: a, i, x, y). Each also apart: the result passes a dup and pop first,
    // so that it is boxed young and the setproperty's barrier takes it.
    struct Form {
        const char *name;
        uint32_t fused, apart;
    };
    std::vector<Form> forms(Block &b) {
        uint32_t element = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
        std::vector<Form> out;
        const char *names[] = {"add of a product, as Number", "subtract of a product", "divide"};
        for (int form = 0; form < 3; form++) {
            Form f{names[form], 0, 0};
            for (int apart = 0; apart < 2; apart++) {
                Code c;
                c.op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_1).op(op::getlocal_2)
                    .op(op::getproperty, element);
                if (form < 2) c.op(op::getlocal_3).op(op::getlocal, 4).op(op::multiply);
                else c.op(op::getlocal_3);
                c.op(form == 0 ? op::add : form == 1 ? op::subtract : op::divide);
                if (form == 0) c.op(op::convert_d);
                if (apart) c.op(op::dup).op(op::pop);
                c.op(op::setproperty, element).op(op::returnvoid);
                (apart ? f.apart : f.fused) = fnp(b, c, 4);
            }
            out.push_back(f);
        }
        return out;
    }

    // An Array of n elements i + 0.25, old when asked (its storage too).
    As3Value *numbers(uint32_t n, bool old) {
        As3Value *a = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, n, n), 0);
        for (uint32_t i = 0; i < n; i++) {
            As3ValueArray *s = as3_array_storage(*a);
            lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], lumo_box_number(vm, i + 0.25));
        }
        if (old) lumo_gc_tenure(vm);
        return a;
    }

    // The chunk of cells that holds the value, or null.
    As3GcCellChunk *chunk_of_cell(As3Value v) {
        if (!as3_is_object(v)) return nullptr;
        const uint8_t *p = (const uint8_t *)as3_to_object(v);
        for (As3GcCellChunk *c = vm->gc.cell_chunks; c; c = c->next) {
            const uint8_t *base = (const uint8_t *)(c + 1);
            if (p >= base && p < base + (size_t)c->cells * AS3_GC_CELL_BYTES) return c;
        }
        return nullptr;
    }

    // What one store did: the nursery bytes the call took, the cells it took, the element's value.
    struct Store {
        std::string error, value;
        uint64_t young_bytes = 0;
        int64_t cells = 0;
        As3Value element = 0;
    };
    // A null target: a young Array of four elements made after the tenure.
    Store store(uint32_t m, As3Value target, As3Value key, const char *x, const char *y, uint32_t read_at) {
        Store s;
        // An empty nursery: no minor collection runs during the call.
        lumo_gc_tenure(vm);
        if (!target) {
            target = lumo_new_array_with_capacity(vm, 4, 4);
            for (uint32_t i = 0; i < 4; i++) as3_array_elements(target)[i] = as3_from_small_int(i);
        }
        uint8_t *bump = vm->gc.nursery_bump;
        uint32_t cells = vm->gc.cell_live;
        As3Outcome o = call(m, {target, key, val(x), val(y)});
        s.young_bytes = (uint64_t)(vm->gc.nursery_bump - bump);
        s.cells = (int64_t)vm->gc.cell_live - cells;
        s.error = o.error;
        if (as3_is_object(target) && as3_kind_of(target) == AS3_KIND_ARRAY &&
            read_at < as3_array_length(target)) {
            s.element = as3_array_elements(target)[read_at];
            s.value = as3_test_describe(vm, s.element);
        }
        return s;
    }

    // Stores that keep the present path, each against the same store apart: an element at the length or
    // past it, a String key, a young Array, a quotient that is a small integer; on a heap of fixed size,
    // within the length too. An old Vector of Number (element 1 as the Array's) takes a cell within its
    // length as an old Array does.
    void other_stores(bool fixed) {
        Block b;
        std::vector<Form> fs = forms(b);
        Code make_vector;  // new Vector.<Number>(4)
        make_vector.op(op::getlex, b.public_qname("Vector")).op(op::getlex, b.public_qname("Number"))
            .op(op::applytype, 1).op(op::pushbyte, 4).op(op::construct, 1).op(op::returnvalue);
        uint32_t vector_m = fn(b, make_vector);
        load_ok(b);
        struct Case {
            const char *name;
            int target;  // 0 the old Array, 1 a young one, 2 the Vector
            const char *key, *x, *y;
            uint32_t read_at;
            bool divide_only;
        } cases[] = {
            {"within the length", 0, "1", "0.5", "3", 1, false},
            {"at the length", 0, "4", "0.5", "3", 4, false},
            {"past the length", 0, "6", "0.5", "3", 6, false},
            {"a String key", 0, "'2'", "0.5", "3", 2, false},
            {"a young Array", 1, "1", "0.5", "3", 1, false},
            {"a Vector of Number", 2, "1", "0.5", "3", 1, false},
            {"an integral quotient", 0, "3", "0.25", "1", 3, true},
        };
        for (const Form &f : fs)
            for (const Case &c : cases) {
                if (c.divide_only && f.fused != fs[2].fused) continue;
                SCOPED_TRACE(std::string(f.name) + ", " + c.name);
                bool cell = !fixed && c.target != 1 && std::string(c.key) == "1";
                Store result[2];
                for (int apart = 0; apart < 2; apart++) {
                    // A fresh old Array (or Vector, of four zeros) each time, so that both stores find the same
                    // storage and the same elements.
                    As3Outcome made = call(vector_m);
                    ASSERT_EQ(made.error, "");
                    As3Value *vec = as3vm_handle_alloc(vm, made.result, 0);
                    As3Value box = lumo_box_number(vm, 1.25);  // element 1 as the Array's: no integral quotient
                    As3ValueArray *vs = as3_array_storage(*vec);
                    lumo_gc_store(vm, &vs->header, &as3_array_values(vs)[1], box);
                    As3Value *old_a = numbers(4, true);  // its tenure makes the Vector old too
                    As3Value target = c.target == 0 ? *old_a : c.target == 2 ? *vec : 0;
                    result[apart] = store(apart ? f.apart : f.fused, target, val(c.key), c.x, c.y, c.read_at);
                    as3vm_handle_release(vm, old_a);
                    as3vm_handle_release(vm, vec);
                }
                ASSERT_EQ(result[0].error, "");
                EXPECT_EQ(result[0].error, result[1].error);
                EXPECT_EQ(result[0].value, result[1].value);
                EXPECT_EQ(as3_is_small_int(result[0].element), as3_is_small_int(result[1].element));
                EXPECT_EQ(chunk_of_cell(result[0].element) != nullptr, chunk_of_cell(result[1].element) != nullptr);
                EXPECT_EQ(result[0].cells, result[1].cells);
                EXPECT_EQ(result[0].young_bytes + (cell ? 16 : 0), result[1].young_bytes);
                EXPECT_EQ(as3_test_heap_fault(vm), "");
            }
    }
};

class As3CellsFixedHeap : public As3Cells {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = As3Cells::options();
        o.sizes.old_heap = 1u << 20;
        return o;
    }
};

}  // namespace

// The cell path in every phase of a cycle: between cycles, while marking runs, and while the cells are
// swept (the free cells then lie in chunks the sweep has taken). The element takes a cell of the result's
// value with promotion's colour, nothing is remembered, and the call boxes nothing young: it takes one
// Number box (16 bytes) less than the same store apart, which takes the cell through the barrier.
TEST_F(As3Cells, AResultStoredIntoAnOldArraysElementTakesACellAtOnceInEveryPhase) {
    Block b;
    std::vector<Form> fs = forms(b);
    load_ok(b);
    // Enough cells for a sweep of several chunks; then half of them die.
    const uint32_t n = 20000;
    As3Value *many = numbers(n, true);
    lumo_gc_collect_full(vm);
    for (uint32_t i = 0; i < n; i += 2) as3_array_elements(*many)[i] = as3_from_small_int(0);
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    As3Value *a = numbers(4, true);

    enum Phase { BETWEEN_CYCLES, MARKING, SWEEPING };
    auto check_all = [&](Phase phase) {
        for (const Form &f : fs) {
            SCOPED_TRACE(std::string(f.name) + " in phase " + std::to_string(phase));
            ptrdiff_t remembered = vm->gc.remembered_top - vm->gc.remembered_start;
            ptrdiff_t logged = vm->gc.slot_log_top - vm->gc.slot_log_start;
            As3ValueArray *storage = as3_array_storage(*a);
            uint8_t storage_flags = storage->header.gc;
            Store apart = store(f.apart, *a, as3_from_small_int(1), "0.5", "3", 1);
            Store fused = store(f.fused, *a, as3_from_small_int(2), "0.5", "3", 2);
            ASSERT_EQ(fused.error, "");
            ASSERT_EQ(apart.error, "");
            EXPECT_EQ(fused.young_bytes + 16, apart.young_bytes) << "no young box";
            EXPECT_EQ(fused.cells, 1);
            EXPECT_EQ(apart.cells, 1);
            ASSERT_NE(chunk_of_cell(fused.element), nullptr) << "the element holds a cell";
            double expected = f.fused == fs[0].fused ? 2.25 + 1.5 : f.fused == fs[1].fused ? 2.25 - 1.5 : 2.25 / 0.5;
            EXPECT_EQ(((As3Number *)as3_to_object(fused.element))->value, expected);
            EXPECT_EQ(as3_to_object(fused.element)->gc, as3_to_object(apart.element)->gc);
            EXPECT_EQ(as3_to_object(fused.element)->gc,
                      phase == MARKING ? AS3_GC_OLD | AS3_GC_BLACK : AS3_GC_OLD);
            if (phase == SWEEPING) {
                EXPECT_EQ(chunk_of_cell(fused.element)->swept, vm->gc.cell_sweep_number) << "a chunk the sweep took";
            }
            EXPECT_EQ(vm->gc.remembered_top - vm->gc.remembered_start, remembered);
            EXPECT_EQ(vm->gc.slot_log_top - vm->gc.slot_log_start, logged);
            EXPECT_EQ(storage->header.gc, storage_flags);
            EXPECT_EQ(as3_test_heap_fault(vm), "");
            // The next form starts from the same elements.
            as3_array_elements(*a)[1] = as3_array_elements(*a)[2] = as3_from_small_int(0);
            for (uint32_t i : {1u, 2u}) {
                As3ValueArray *s = as3_array_storage(*a);
                lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], lumo_box_number(vm, i + 0.25));
            }
        }
    };

    ASSERT_FALSE(vm->gc.marking);
    ASSERT_EQ(vm->gc.sweep_position, nullptr);
    check_all(BETWEEN_CYCLES);

    lumo_gc_begin_cycle(vm);
    lumo_gc_mark_roots(vm);
    check_all(MARKING);

    for (int i = 0; i < 100000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr);
    lumo_gc_sweep_step(vm, 1024);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr) << "chunks ahead of the sweep are left";
    ASSERT_NE(vm->gc.cell_free, nullptr);
    check_all(SWEEPING);

    // Every cell outlives the cycle under way and the next one with the values stored.
    lumo_gc_collect_full(vm);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(((As3Number *)as3_to_object(as3_array_elements(*a)[3]))->value, 3.25);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, a);
    as3vm_handle_release(vm, many);
}

TEST_F(As3Cells, OtherElementStoresKeepTheYoungBoxAndTheBarrier) { other_stores(false); }

TEST_F(As3CellsFixedHeap, ElementStoresKeepTheYoungBoxOnAHeapWithoutCells) {
    ASSERT_EQ(vm->gc.growable, 0);
    other_stores(true);
    EXPECT_EQ(vm->gc.cell_chunks, nullptr);
}
