// The generational heap: nursery allocation and rounding, large objects, the old heap's chunks, boundary
// tags and size classes, a fixed heap running out, the write barrier, the remembered set and its overflow,
// the minor collection (what it keeps, deep chains, forwarding of every reference, weak handles,
// finalizable objects), the collector sizes, the stress mode, the heap checker and the handle blocks.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_class.h"
#include "as3vm_imp_array.h"
#include "as3vm_interp.h"
#include "as3vm_props.h"
#include "lumo_asan.h"
#include "lumo_fault.h"
#include "lumo_frame.h"
#include "report_capture.h"

namespace {

std::u16string units_of(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    return units ? std::u16string((const char16_t *)units, (size_t)length) : std::u16string();
}

// A trait object with the given number of traced slots, allocated straight in the old heap.
As3ObjectHeader *make_old(As3Vm *vm, uint32_t slots) {
    uint32_t words = AS3_TRAIT_HEAD_WORDS + slots;
    As3ObjectHeader *h = lumo_gc_alloc_old(vm, words);
    h->kind = AS3_KIND_OBJECT;
    h->extra = 0;
    h->spare = 0;
    h->words.size = (uint16_t)words;
    h->words.traced = (uint16_t)slots;
    std::memset((As3Value *)h + 1, 0, (size_t)(words - 1) * 8);
    return h;
}

As3Value *slot_of(As3ObjectHeader *h, uint32_t i) { return (As3Value *)h + AS3_TRAIT_HEAD_WORDS + i; }

bool is_young(As3Vm *vm, As3Value v) { return as3_is_object(v) && lumo_gc_is_young(vm, as3_to_object(v)); }

// Gives a block that lumo_gc_find_free_block handed out the header of a live old object of that size.
void format_block(As3ObjectHeader *h, uint32_t bytes) {
    h->kind = AS3_KIND_OBJECT;
    h->gc = (uint8_t)(AS3_GC_OLD | (h->gc & AS3_GC_PREV_FREE));
    h->extra = h->spare = 0;
    h->words.size = (uint16_t)(bytes / 8);
    h->words.traced = 0;
}

As3ObjectHeader *old_block(As3Vm *vm, uint32_t bytes) {
    As3ObjectHeader *h = lumo_gc_alloc_old(vm, bytes / 8);
    format_block(h, bytes);
    return h;
}

uint8_t *bytes_at(const void *p, ptrdiff_t offset) { return (uint8_t *)p + offset; }

struct PhaseRecord {
    Lumo *player;
    int32_t phase;
    std::string name;
    uint32_t work;
    uint32_t count_a;
};
std::vector<PhaseRecord> g_phases;
void record_phase(Lumo *player, const LumoGCStats *info) {
    g_phases.push_back({player, info->phase, info->phase_name ? info->phase_name : "", info->work_bytes,
                        info->count_a});
}

class NoStress : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        return o;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Nursery

using As3Nursery = NoStress;

TEST_F(As3Nursery, BumpAllocationRoundsToEvenWords) {
    const struct {
        uint32_t words;
        uint32_t advance;
    } cases[] = {{1, 16}, {2, 16}, {3, 32}, {4, 32}, {5, 48}, {8, 64}, {9, 80}, {128, 1024}};
    for (const auto &c : cases) {
        uint8_t *before = vm->gc.nursery_bump;
        As3ObjectHeader *h = lumo_gc_alloc(vm, c.words);
        EXPECT_EQ((uint8_t *)h, before) << c.words;
        EXPECT_EQ(vm->gc.nursery_bump - before, (ptrdiff_t)c.advance) << c.words;
        EXPECT_EQ(h->gc, 0) << c.words;
        EXPECT_EQ((uintptr_t)h & 15, 0u) << "young objects are 16-byte aligned";
    }
}

TEST_F(As3Nursery, LargeObjectsSkipAFullNursery) {
    while (vm->gc.nursery_end - vm->gc.nursery_bump >= 1024) lumo_gc_alloc(vm, 2);
    uint32_t minors = vm->gc.minor_collections;
    uint8_t *bump = vm->gc.nursery_bump;
    As3ObjectHeader *large = lumo_gc_alloc(vm, 129);
    EXPECT_TRUE(large->gc & AS3_GC_OLD);
    EXPECT_EQ(vm->gc.minor_collections, minors) << "129 words: old heap, no minor collection";
    EXPECT_EQ(vm->gc.nursery_bump, bump);
    As3ObjectHeader *fits = lumo_gc_alloc(vm, 128);
    EXPECT_EQ(vm->gc.minor_collections, minors + 1) << "128 words: a minor collection first";
    EXPECT_EQ((uint8_t *)fits, vm->gc.nursery_start);
    EXPECT_EQ(fits->gc, 0);
}

TEST_F(As3Nursery, ALargeObjectThatFitsStaysYoung) {
    As3ObjectHeader *h = lumo_gc_alloc(vm, 300);
    EXPECT_TRUE(lumo_gc_is_young(vm, h));
}

// How many 8-byte granules of [from, to) are poisoned for the sanitizer.
size_t poisoned_granules(const uint8_t *from, const uint8_t *to) {
    size_t n = 0;
    for (const uint8_t *p = from; p < to; p += 8) n += LUMO_IS_POISONED(p) != 0;
    return n;
}
bool all_poisoned(const uint8_t *from, const uint8_t *to) { return poisoned_granules(from, to) == (size_t)(to - from) / 8; }

// In the ASan build the nursery is readable exactly where allocations handed it out, by the inline bump
// and by the slow path after a collection: the rounding of an odd size, the room past the bump and all
// that a minor collection evacuated are poisoned, so that reading a moved object's old place is reported.
TEST_F(As3Nursery, OnlyTheWordsAllocationsHandOutAreReadable) {
    if (!LUMO_ASAN) GTEST_SKIP() << "only the ASan build poisons the nursery";
    lumo_gc_tenure(vm);
    EXPECT_TRUE(all_poisoned(vm->gc.nursery_start, vm->gc.nursery_limit)) << "an empty nursery";
    const uint32_t sizes[] = {1, 2, 3, 5, 128};
    for (int32_t slow = 0; slow < 2; slow++) {
        lumo_gc_set_stress(vm, slow);  // every allocation collects first and takes the nursery's start
        for (uint32_t words : sizes) {
            uint8_t *h = (uint8_t *)lumo_gc_alloc(vm, words);
            ASSERT_TRUE(lumo_gc_is_young(vm, h)) << words;
            EXPECT_EQ(poisoned_granules(h, h + (size_t)words * 8), 0u) << words << (slow ? " slow" : "");
            EXPECT_TRUE(LUMO_IS_POISONED(h + (size_t)words * 8)) << words << (slow ? " slow" : "");  // rounding or room
            EXPECT_TRUE(all_poisoned(vm->gc.nursery_bump, vm->gc.nursery_limit)) << words << (slow ? " slow" : "");
        }
    }
    lumo_gc_set_stress(vm, 0);
    As3Value *kept = as3vm_handle_alloc(vm, lumo_new_string_utf8z(vm, "moves"), 0);
    uint8_t *old_place = (uint8_t *)as3_to_object(*kept);
    ASSERT_TRUE(lumo_gc_is_young(vm, old_place));
    lumo_gc_tenure(vm);
    EXPECT_FALSE(lumo_gc_is_young(vm, as3_to_object(*kept)));
    EXPECT_TRUE(LUMO_IS_POISONED(old_place)) << "the moved object's old place";
    EXPECT_TRUE(all_poisoned(vm->gc.nursery_start, vm->gc.nursery_limit)) << "everything evacuated";
    as3vm_handle_release(vm, kept);
}

// Outside the stress and check modes too: a read through a pointer kept across a minor collection stops
// the program with the sanitizer's report.
TEST_F(As3Nursery, ReadingAMovedObjectsOldPlaceIsReported) {
    if (!LUMO_ASAN) GTEST_SKIP() << "only the ASan build poisons the nursery";
    lumo_gc_set_checking(vm, 0);
    lumo_gc_set_checking_every(vm, 0);
    ASSERT_FALSE(vm->gc.fill_free) << "the old place keeps its bytes";
    As3Value *kept = as3vm_handle_alloc(vm, lumo_new_string_utf8z(vm, "moves"), 0);
    const volatile uint8_t *stale = (const uint8_t *)as3_to_object(*kept);
    lumo_gc_tenure(vm);
    EXPECT_DEATH((void)stale[0], "use-after-poison");
    EXPECT_EQ(((const uint8_t *)as3_to_object(*kept))[0], AS3_KIND_STRING) << "the moved object reads as before";
    as3vm_handle_release(vm, kept);
}

TEST_F(As3Nursery, ATinyTuningCapStillHolds128Words) {
    vm->gc.tuning.nursery_cap = 64 * 8;  // would allow 64 bytes
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.nursery_end - vm->gc.nursery_start, 1024);
    for (int i = 0; i < 5; i++) {
        As3ObjectHeader *h = lumo_gc_alloc(vm, 128);
        EXPECT_LE(bytes_at(h, 128 * 8), vm->gc.nursery_end) << "never past the usable end";
        EXPECT_TRUE(lumo_gc_is_young(vm, h));
    }
    vm->gc.tuning.nursery_cap = 0xFFFFFFFFu;
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.nursery_end - vm->gc.nursery_start, 8192);
    vm->gc.tuning.nursery_cap = 4096 * 8;
    lumo_gc_apply_tuning(vm);
    EXPECT_EQ(vm->gc.nursery_end - vm->gc.nursery_start, 4096);
}

class As3SmallNursery : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.young_heap = 256;
        return o;
    }
};

TEST_F(As3SmallNursery, AYoungHeapBelow128WordsStillHolds128Words) {
    EXPECT_EQ(vm->gc_sizes.young_heap, 256u);
    EXPECT_GE(vm->gc.nursery_end - vm->gc.nursery_start, 1024);
    for (int i = 0; i < 4; i++) {
        As3ObjectHeader *h = lumo_gc_alloc(vm, 128);
        EXPECT_LE(bytes_at(h, 1024), vm->gc.nursery_limit);
    }
}

TEST_F(As3Nursery, WithoutAGlobalObjectAFullNurserySendsObjectsOld) {
    As3Value global = vm->global_object;
    vm->global_object = 0;
    while (vm->gc.nursery_end - vm->gc.nursery_bump >= 64) lumo_gc_alloc(vm, 2);
    uint32_t minors = vm->gc.minor_collections;
    As3ObjectHeader *h = lumo_gc_alloc(vm, 16);
    EXPECT_TRUE(h->gc & AS3_GC_OLD);
    EXPECT_EQ(vm->gc.minor_collections, minors);
    EXPECT_LE(vm->gc.nursery_bump, vm->gc.nursery_end);
    vm->global_object = global;
}

TEST_F(As3Nursery, SuspendedCollectionAllocatesOldAndWhite) {
    lumo_gc_set_suspended(vm, 1);
    As3ObjectHeader *h = lumo_gc_alloc(vm, 4);
    EXPECT_EQ(h->gc & ~AS3_GC_PREV_FREE, AS3_GC_OLD);
    uint32_t remembered = (uint32_t)(vm->gc.remembered_top - vm->gc.remembered_start);
    As3ObjectHeader *r = lumo_gc_alloc_remembered(vm, 5);
    EXPECT_EQ(r->gc & AS3_GC_REMEMBERED, 0) << "not remembered while suspended";
    EXPECT_EQ((uint32_t)(vm->gc.remembered_top - vm->gc.remembered_start), remembered);
    lumo_gc_set_suspended(vm, 0);
    while (vm->gc.nursery_end - vm->gc.nursery_bump >= 2048) lumo_gc_alloc(vm, 2);
    As3ObjectHeader *large = lumo_gc_alloc_remembered(vm, 300);
    EXPECT_TRUE(large->gc & AS3_GC_OLD);
    EXPECT_TRUE(large->gc & AS3_GC_REMEMBERED) << "an old landing goes on the remembered set";
    large->kind = AS3_KIND_OBJECT;
    large->words.size = 300;
    large->words.traced = 0;
    std::memset((As3Value *)large + 1, 0, 299 * 8);  // a new chunk's memory holds anything
}

// ---------------------------------------------------------------------------------------------------------
// Old heap

TEST(As3OldHeapClasses, SizeClasses) {
    const struct {
        uint32_t bytes, cls;
    } cases[] = {{32, 1}, {40, 2}, {48, 3}, {80, 7}, {88, 8}, {100, 8}, {255, 8}, {256, 9},
                 {511, 9}, {512, 10}, {1791, 14}, {1792, 15}, {2000, 15}, {1000000, 15}};
    for (const auto &c : cases) EXPECT_EQ(lumo_gc_size_class(c.bytes), c.cls) << c.bytes;
}

class As3FixedHeap : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.old_heap = 262144;
        return o;
    }
};

TEST_F(As3FixedHeap, OneChunkOfTheConfiguredSize) {
    EXPECT_EQ(vm->gc.growable, 0);
    ASSERT_EQ(vm->gc.chunk_count, 1u);
    EXPECT_EQ(vm->gc.chunks->area_size, 262144u - 40u);
    EXPECT_EQ(vm->gc.chunk_bytes, 262144u - 40u);
}

TEST_F(As3FixedHeap, ExactRequestsAndSplits) {
    As3ObjectHeader *a = old_block(vm, 40), *b = old_block(vm, 40), *c = old_block(vm, 72), *d = old_block(vm, 40);
    ASSERT_EQ((uint8_t *)b, bytes_at(a, 40));
    ASSERT_EQ((uint8_t *)c, bytes_at(b, 40));
    ASSERT_EQ((uint8_t *)d, bytes_at(c, 72));

    lumo_gc_release_block(vm, b);
    EXPECT_EQ(b->gc & AS3_GC_FREE, AS3_GC_FREE);
    EXPECT_EQ(b->count, 40u);
    EXPECT_EQ(*(uint32_t *)bytes_at(b, 36), 40u) << "boundary tag";
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 2), (void *)b);
    EXPECT_TRUE(c->gc & AS3_GC_PREV_FREE);
    EXPECT_EQ(bytes_at(b, 24)[0], AS3_GC_FREE_FILL) << "free memory is filled";

    // An exact request of 40 bytes is served from class 2.
    As3ObjectHeader *again = lumo_gc_find_free_block(vm, 40);
    EXPECT_EQ(again, b);
    EXPECT_FALSE(c->gc & AS3_GC_PREV_FREE);
    format_block(again, 40);

    // With class 2 empty, 40 bytes split the first block of at least 72 from class 6 upward.
    lumo_gc_release_block(vm, c);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 6), (void *)c);
    As3ObjectHeader *split = lumo_gc_find_free_block(vm, 40);
    EXPECT_EQ(split, c);
    format_block(split, 40);
    As3ObjectHeader *tail = (As3ObjectHeader *)bytes_at(c, 40);
    EXPECT_TRUE(tail->gc & AS3_GC_FREE);
    EXPECT_EQ(tail->count, 32u);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 1), (void *)tail);
    EXPECT_TRUE(d->gc & AS3_GC_PREV_FREE);
    EXPECT_FALSE(tail->gc & AS3_GC_PREV_FREE);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 6), nullptr);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3FixedHeap, BlocksBetweenTheSizeAndTheSizePlus32AreNotSplit) {
    As3ObjectHeader *a = old_block(vm, 56);
    old_block(vm, 40);  // keeps a from merging with the heap's tail
    lumo_gc_release_block(vm, a);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 4), (void *)a);
    As3ObjectHeader *got = lumo_gc_find_free_block(vm, 40);
    EXPECT_NE(got, a) << "a 56-byte block would leave a 16-byte tail";
    format_block(got, 40);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 4), (void *)a);
}

TEST_F(As3FixedHeap, ReleasedNeighboursMerge) {
    As3ObjectHeader *blocks[6];
    for (auto &b : blocks) b = old_block(vm, 40);
    uint32_t live = vm->gc.live_blocks;
    lumo_gc_release_block(vm, blocks[1]);
    lumo_gc_release_block(vm, blocks[3]);
    EXPECT_EQ(vm->gc.live_blocks, live - 2);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_release_block(vm, blocks[2]);  // joins both neighbours
    EXPECT_EQ(blocks[1]->count, 120u);
    EXPECT_EQ(*(uint32_t *)bytes_at(blocks[1], 116), 120u);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 8), (void *)blocks[1]);
    EXPECT_EQ((void *)lumo_gc_free_class_first(vm, 2), nullptr);
    EXPECT_TRUE(blocks[4]->gc & AS3_GC_PREV_FREE);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_release_block(vm, blocks[0]);  // joins the free block after it
    EXPECT_EQ(blocks[0]->count, 160u);
    lumo_gc_release_block(vm, blocks[5]);  // joins the heap's free tail
    As3ObjectHeader *tail = blocks[5];
    EXPECT_TRUE(tail->gc & AS3_GC_FREE);
    EXPECT_TRUE(blocks[4]->gc & AS3_GC_PREV_FREE);
    EXPECT_EQ(vm->gc.live_blocks, live - 5);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// Where no free block holds the tenure region, a minor collection carves its copies one after another from
// the largest hole instead of searching the free structure for each (that would fill the smallest holes
// first and spread the copies over them).
TEST_F(As3FixedHeap, CopiesAreCarvedFromTheLargestHoleWhenNoneHoldsTheRegion) {
    lumo_gc_tenure(vm);
    As3ObjectHeader *small = old_block(vm, 96);
    old_block(vm, 40);
    As3ObjectHeader *large = old_block(vm, 1000);
    old_block(vm, 40);
    format_block(lumo_gc_find_free_block(vm, vm->gc.largest_free), vm->gc.largest_free);
    lumo_gc_release_block(vm, small);
    lumo_gc_release_block(vm, large);
    ASSERT_EQ(vm->gc.largest_free, 1000u);

    const int kNumbers = 5;
    As3Value *kept[kNumbers];
    for (int i = 0; i < kNumbers; i++) kept[i] = as3vm_handle_alloc(vm, lumo_box_number(vm, 0.5 + i), 0);
    lumo_gc_tenure(vm);
    for (int i = 0; i < kNumbers; i++) {
        As3ObjectHeader *copy = as3_to_object(*kept[i]);
        EXPECT_EQ((uint8_t *)copy, bytes_at(large, 32 * i)) << "copy " << i;
        EXPECT_EQ(((As3Number *)copy)->value, 0.5 + i);
    }
    As3ObjectHeader *rest = (As3ObjectHeader *)bytes_at(large, 32 * kNumbers);
    EXPECT_TRUE(rest->gc & AS3_GC_FREE);
    EXPECT_EQ(rest->count, 1000u - 32 * kNumbers) << "the unused part goes back as one block";
    EXPECT_TRUE(small->gc & AS3_GC_FREE);
    EXPECT_EQ(small->count, 96u);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3Value *h : kept) as3vm_handle_release(vm, h);
}

// A copy of 4,072 to 4,088 bytes would leave 8 to 24 bytes of a fresh region of 4,096: so small a rest can
// be no free block (the smallest has 32 bytes, its links reach past it), so the copy takes a block of its
// own, as larger copies do. Here the region would be a hole of exactly 4,096 bytes before a live block.
TEST(As3TenureRegion, ACopyThatWouldLeaveLessThanABlockOfARegionTakesABlockOfItsOwn) {
    for (uint32_t bytes : {4072u, 4080u, 4088u}) {
        SCOPED_TRACE(bytes);
        As3TestVmOptions o;
        o.stress = 0;
        o.sizes.old_heap = 262144;
        auto t = as3_test_vm_create(o);
        ASSERT_NE(t->vm, nullptr);
        As3Vm *vm = t->vm;
        lumo_gc_tenure(vm);
        old_block(vm, 40);
        As3ObjectHeader *hole = old_block(vm, 4096);
        As3ObjectHeader *after = old_block(vm, 40);
        lumo_gc_release_block(vm, hole);
        ASSERT_TRUE(hole->gc & AS3_GC_FREE);
        ASSERT_EQ(hole->count, 4096u);
        uint32_t capacity = bytes / 8 - 4;
        As3Value *kept = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, capacity, 1), 0);
        as3_array_values((As3ValueArray *)as3_to_object(*kept))[0] = as3_from_small_int((int32_t)bytes);
        ASSERT_TRUE(is_young(vm, *kept));
        lumo_gc_tenure(vm);
        As3ValueArray *copy = (As3ValueArray *)as3_to_object(*kept);
        EXPECT_FALSE(is_young(vm, *kept));
        EXPECT_EQ(copy->header.count, capacity);
        EXPECT_EQ(as3_array_values(copy)[0], as3_from_small_int((int32_t)bytes));
        EXPECT_EQ(after->kind, AS3_KIND_OBJECT) << "the block after the hole keeps its header";
        EXPECT_EQ(after->words.size, 5u);
        EXPECT_TRUE(hole->gc & AS3_GC_FREE);
        EXPECT_EQ(hole->count, 4096u) << "the hole stays whole";
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        as3vm_handle_release(vm, kept);
        as3_test_vm_destroy(t.get());
    }
}

// A fixed heap has no Number cells: a young Number stored into an old object stays young until the next
// minor collection, through the remembered set (or a large array's slot log), as any young value does.
TEST_F(As3FixedHeap, AYoungNumberStoredIntoAnOldObjectStaysYoungUntilTheMinorCollection) {
    lumo_gc_tenure(vm);
    As3ObjectHeader *instance = make_old(vm, 1);
    As3Value *kept_instance = as3vm_handle_alloc(vm, as3_from_object(instance), 0);
    As3Value storage = lumo_new_array_storage(vm, AS3_GC_SLOT_LOG_WORDS, AS3_GC_SLOT_LOG_WORDS);
    As3Value *large = as3vm_handle_alloc(vm, storage, 0);
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*large);
    std::memset(as3_array_values(a), 0, AS3_GC_SLOT_LOG_WORDS * 8);
    lumo_gc_tenure(vm);
    a = (As3ValueArray *)as3_to_object(*large);
    ASSERT_TRUE(a->header.gc & AS3_GC_OLD);
    As3Value x = lumo_box_number(vm, 0.75), y = lumo_box_number(vm, 1.75);
    lumo_gc_store(vm, instance, slot_of(instance, 0), x);
    lumo_gc_store(vm, &a->header, &as3_array_values(a)[7], y);
    EXPECT_EQ(*slot_of(instance, 0), x);
    EXPECT_EQ(as3_array_values(a)[7], y);
    EXPECT_TRUE(instance->gc & AS3_GC_REMEMBERED);
    EXPECT_EQ(vm->gc.slot_log_top - vm->gc.slot_log_start, 1);
    EXPECT_EQ(vm->gc.cell_chunk_count, 0u);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_tenure(vm);
    EXPECT_FALSE(is_young(vm, *slot_of(instance, 0)));
    EXPECT_EQ(((As3Number *)as3_to_object(*slot_of(instance, 0)))->value, 0.75);
    EXPECT_EQ(((As3Number *)as3_to_object(as3_array_values(a)[7]))->value, 1.75);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, kept_instance);
    as3vm_handle_release(vm, large);
}

// A large old array logs the slots of the young values written into its value words instead of being
// remembered; its extra reference is no value word: a young block stored there (a table's don't-enumerate
// flags, made when the first flag is set) remembers the array, as an old object's other slots do.
TEST_F(NoStress, ALargeOldTableRemembersTheYoungFlagsOfItsExtraReference) {
    As3Value *o = as3vm_handle_alloc(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 0);
    as3vm_object_copy_table(vm, *o, AS3_GC_SLOT_LOG_WORDS);
    const lumo_char16 text[] = {'f', 'l', 'a', 'g', 'g', 'e', 'd'};
    As3InternedString *name = as3vm_intern_string(vm, 7, text, AS3_INTERN_PERMANENT);
    As3QName *q = as3vm_find_qname(vm, name, vm->public_namespace, 1);
    ASSERT_EQ(as3vm_table_put_name(vm, *o, q, as3_from_small_int(1)), 1);
    lumo_gc_tenure(vm);
    As3ValueArray *t = (As3ValueArray *)as3_to_object(as3_trait_object(*o)->table);
    ASSERT_TRUE(t->header.gc & AS3_GC_OLD);
    ASSERT_GE(t->header.count, (uint32_t)AS3_GC_SLOT_LOG_WORDS);
    ASSERT_EQ(as3vm_dyntable_set_dontenum(vm, *o, q), 1);
    ASSERT_TRUE(is_young(vm, t->extra));
    EXPECT_TRUE(t->header.gc & AS3_GC_REMEMBERED);
    EXPECT_EQ(vm->gc.slot_log_top, vm->gc.slot_log_start);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_tenure(vm);
    EXPECT_FALSE(is_young(vm, t->extra));
    EXPECT_FALSE(as3vm_property_is_enumerable(*o, q));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, o);
}

TEST_F(As3FixedHeap, RunningOutRaises1001ThroughTheErrorFrame) {
    int allocated = 0;
    LumoResult code = as3_test_catch(player, [&] {
        for (int i = 0; i < 1000; i++) {
            if (i % 2)
                make_old(vm, 11);
            else
                lumo_gc_alloc(vm, 300);  // large objects go old when they do not fit
            allocated++;
        }
    });
    EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(player->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
    EXPECT_GT(allocated, 0);
    EXPECT_LT(allocated, 1000);
    EXPECT_EQ(vm->gc.chunk_count, 1u) << "a fixed heap never grows";
}

using As3GrowableHeap = NoStress;

TEST_F(As3GrowableHeap, ChunksAreAddedBySizeAndKeptInAddressOrder) {
    EXPECT_EQ(vm->gc.growable, 1);
    uint32_t chunks = vm->gc.chunk_count;
    uint32_t bytes = vm->gc.chunk_bytes;
    make_old(vm, 10000 - 5);  // 80,000 bytes
    EXPECT_EQ(vm->gc.chunk_count, chunks + 1);
    EXPECT_EQ(vm->gc.chunk_bytes, bytes + 80000 + 256) << "8 x words + 256";
    for (int i = 0; i < 6; i++) make_old(vm, 2000);
    for (As3GcChunk *c = vm->gc.chunks; c && c->next; c = c->next) EXPECT_LT((void *)c, (void *)c->next);
    uint32_t total = vm->gc.chunk_bytes;
    make_old(vm, 12000);
    As3GcChunk *largest = nullptr;
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next)
        if (!largest || c->area_size > largest->area_size) largest = c;
    EXPECT_GE(largest->area_size, (uint64_t)LUMO_MAX(total / 4, 12005u * 8 + 256));
}

// The room a minor collection makes ready before it moves anything is sized by the nursery, while the
// survivors are few: the heap grows for it now and then, not by a chunk each collection.
class As3LargeNursery : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.young_heap = 65536;
        return o;
    }
};

TEST_F(As3LargeNursery, CollectionsWithFewSurvivorsDoNotAddAChunkEach) {
    ASSERT_EQ(vm->gc.growable, 1);
    As3Value *kept = as3vm_handle_alloc(vm, AS3_NULL, 0);
    lumo_gc_tenure(vm);
    uint32_t chunks = vm->gc.chunk_count;
    const int kCollections = 40;
    for (int round = 0; round < kCollections; round++) {
        // Fill the nursery with garbage, keeping one small array of each round.
        while (vm->gc.nursery_end - vm->gc.nursery_bump > 1024) lumo_new_array_storage(vm, 30, 0);
        As3Value link = lumo_new_array_storage(vm, 1, 1);
        lumo_gc_store(vm, &((As3ValueArray *)as3_to_object(link))->header,
                      &as3_array_values((As3ValueArray *)as3_to_object(link))[0], *kept);
        *kept = link;
        lumo_gc_tenure(vm);
    }
    EXPECT_LE(vm->gc.chunk_count - chunks, 4u) << "chunks added over " << kCollections << " collections";
    int links = 0;
    for (As3Value v = *kept; v != AS3_NULL; v = as3_array_values((As3ValueArray *)as3_to_object(v))[0]) links++;
    EXPECT_EQ(links, kCollections);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, kept);
}

// The room a minor collection needs at most (twice the nursery's used bytes) is held back from the host
// untouched instead of being added to the heap: the heap grows by what the survivors take, and when the
// host refuses a chunk during the collection, the spare room takes the survivors.
class As3MegabyteNursery : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.young_heap = 1 << 20;
        return o;
    }
    // Fills the nursery with garbage but for a chain of `links` arrays of 30 values each.
    As3Value *fill(int links) {
        As3Value *chain = as3vm_handle_alloc(vm, AS3_NULL, 0);
        for (int i = 0; i < links; i++) {
            As3Value link = lumo_new_array_storage(vm, 30, 1);
            as3_array_values((As3ValueArray *)as3_to_object(link))[0] = *chain;
            *chain = link;
        }
        while (vm->gc.nursery_end - vm->gc.nursery_bump > 1024) lumo_new_array_storage(vm, 30, 0);
        return chain;
    }
    int length(As3Value v) {
        int n = 0;
        for (; v != AS3_NULL; v = as3_array_values((As3ValueArray *)as3_to_object(v))[0]) n++;
        return n;
    }
};

TEST_F(As3MegabyteNursery, TheHeapGrowsByTheSurvivorsNotByTheRoomForAWholeNursery) {
    lumo_gc_tenure(vm);
    for (int round = 0; round < 3; round++) {
        uint32_t bytes = vm->gc.chunk_bytes;
        As3Value *chain = fill(10);
        uint64_t used = (uint64_t)(vm->gc.nursery_bump - vm->gc.nursery_start);
        ASSERT_GT(used, 1000000u);
        lumo_gc_tenure(vm);
        EXPECT_LT(vm->gc.chunk_bytes - bytes, 64u * 1024) << "round " << round;
        EXPECT_GE(vm->gc.spare_bytes, 2 * used) << "the room for every survivor is held";
        EXPECT_EQ(length(*chain), 10);
        as3vm_handle_release(vm, chain);
    }
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3MegabyteNursery, ACollectionTheHostRefusesChunksToCompletesInTheSpareRoom) {
    lumo_gc_tenure(vm);
    As3Value *first = fill(1);
    lumo_gc_tenure(vm);
    ASSERT_NE(vm->gc.spare_chunk, nullptr);
    // Survivors of 760 KB: more than the heap's free room.
    const int kLinks = 2800;
    As3Value *chain = fill(kLinks);
    ASSERT_LT((uint64_t)vm->gc.chunk_bytes - vm->gc.live_bytes, kLinks * 272u);
    // The heap checker would ask the refusing host for memory of its own: it runs after the collection.
    uint32_t checking = vm->gc.checking;
    lumo_gc_set_checking(vm, 0);
    t->host->fail_from(1);
    LumoResult code = as3_test_catch(player, [&] { lumo_gc_tenure(vm); });
    t->host->fail_from(0);
    lumo_gc_set_checking(vm, checking);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(vm->gc.spare_chunk, nullptr) << "the spare room became a chunk";
    EXPECT_FALSE(is_young(vm, *chain));
    EXPECT_EQ(length(*chain), kLinks);
    EXPECT_EQ(length(*first), 1);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    // The next collection of a full nursery holds spare room again.
    As3Value *none = fill(0);
    lumo_gc_tenure(vm);
    EXPECT_NE(vm->gc.spare_chunk, nullptr);
    as3vm_handle_release(vm, none);
    as3vm_handle_release(vm, chain);
    as3vm_handle_release(vm, first);
}

TEST_F(As3GrowableHeap, AHeapThatRefusesAChunkRaises1001) {
    t->host->fail_from(1);
    LumoResult code = as3_test_catch(player, [&] {
        for (int i = 0; i < 100; i++) make_old(vm, 20000);
    });
    t->host->fail_from(0);
    EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
}

// A minor collection never stops half way: failing in turn each old-heap allocation it reaches, and the
// arena allocation of a queue block for dead finalizable objects, it either completes or raises before it
// moves anything (the survivors, their strong and finalizable handles and the nursery as they were), and
// the next collection keeps every survivor. The survivors take more than one tenure region, and a full
// queue block of dead finalizable objects makes the queue grow.
TEST_F(As3GrowableHeap, ATenureThatRunsOutRaisesBeforeMovingAnything) {
    const struct {
        uint32_t site;
        uint64_t k;
    } cases[] = {{LUMO_FAULT_ARENA, 1}, {LUMO_FAULT_OLD_HEAP, 1}, {LUMO_FAULT_OLD_HEAP, 2}, {LUMO_FAULT_OLD_HEAP, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE("failing point " + std::to_string(c.k) + " of site " + std::to_string(c.site));
        lumo_gc_tenure(vm);
        lumo_gc_run_finalizers(vm);
        As3Value first = lumo_new_string_utf8z(vm, "first");
        As3Value *strong = as3vm_handle_alloc(vm, first, 0);
        As3Value *finalizable = as3vm_register_finalizable(vm, lumo_new_string_utf8z(vm, "kept"));
        As3Value *also = as3vm_handle_alloc(vm, *finalizable, 0);
        As3Value *chain = as3vm_handle_alloc(vm, AS3_NULL, 0);
        const int kLinks = 120;
        for (int i = 0; i < kLinks; i++) {
            As3Value link = lumo_new_array_storage(vm, 1, 1);
            as3_array_values((As3ValueArray *)as3_to_object(link))[0] = *chain;
            *chain = link;
        }
        // Dead finalizable objects: at first more than the queue's free slots (none yet).
        uint32_t room = 0;
        for (As3HandleBlock *b = vm->gc.finalizing; b; b = b->next) room += b->free_count;
        if (c.site == LUMO_FAULT_ARENA) ASSERT_EQ(room, 0u);
        for (uint32_t i = 0; i < 3; i++) as3vm_register_finalizable(vm, lumo_box_number(vm, i));
        ASSERT_TRUE(is_young(vm, first));
        ASSERT_GT(vm->gc.nursery_bump - vm->gc.nursery_start, 4096);
        uint8_t *bump = vm->gc.nursery_bump;
        lumo_fault_start_matching(c.site, c.site == LUMO_FAULT_OLD_HEAP ? LUMO_MEM_GC_OLDHEAP_CHUNK : LUMO_FAULT_ANY,
                                  c.k, 0);
        LumoResult code = as3_test_catch(player, [&] { lumo_gc_tenure(vm); });
        lumo_fault_stop();
        EXPECT_EQ(vm->gc.in_tenure, 0);
        if (c.site == LUMO_FAULT_ARENA) EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY) << "the queue had to grow";
        if (code != 0) {
            EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
            EXPECT_EQ(vm->gc.nursery_bump, bump) << "nothing was evacuated";
            EXPECT_EQ(*strong, first);
            EXPECT_TRUE(is_young(vm, *finalizable));
            player->pending_error = 0;
            lumo_gc_tenure(vm);
        }
        EXPECT_EQ(units_of(*strong), u"first");
        EXPECT_EQ(*finalizable, *also) << "the finalizable handle followed its object";
        EXPECT_EQ(units_of(*finalizable), u"kept");
        int links = 0;
        for (As3Value v = *chain; v != AS3_NULL; v = as3_array_values((As3ValueArray *)as3_to_object(v))[0]) links++;
        EXPECT_EQ(links, kLinks);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        as3vm_handle_release(vm, strong);
        as3vm_handle_release(vm, also);
        as3vm_handle_release(vm, chain);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Large objects

// Arrays too large for the nursery, made one after another with at most two alive, as a loop of
// `a = new Array(n)` makes them (each holds n undefined elements).
class As3LargeArrays : public NoStress {
protected:
    static constexpr uint32_t kElements = 1u << 18;  // 2 MB each
    static constexpr uint64_t kBytes = 8ull * (kElements + 4);
    // Makes count arrays, each kept in one of two handles in turn, and filled with the value of fill when
    // there is one.
    void churn(uint32_t count, const As3Value *fill = nullptr) {
        As3Value *kept[2] = {as3vm_handle_alloc(vm, AS3_UNDEFINED, 0), as3vm_handle_alloc(vm, AS3_UNDEFINED, 0)};
        for (uint32_t i = 0; i < count; i++) {
            *kept[i & 1] = lumo_new_array_with_capacity(vm, kElements, kElements);
            As3ValueArray *s = as3_array_storage(*kept[i & 1]);
            for (uint32_t j = 0; fill && j < kElements; j++)
                lumo_gc_store(vm, &s->header, &as3_array_values(s)[j], *fill);
        }
        as3vm_handle_release(vm, kept[0]);
        as3vm_handle_release(vm, kept[1]);
    }
};

// Each array's debt pays a step that marks the one alive: cycles end, the dead arrays' blocks are freed
// and taken again, and the heap holds a few of them however many were made.
TEST_F(As3LargeArrays, ALoopWithTwoAliveKeepsTheHeapToAFewOfThem) {
    As3Value *object = as3vm_handle_alloc(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 0);
    for (const As3Value *fill : {(const As3Value *)nullptr, (const As3Value *)object}) {
        SCOPED_TRACE(fill ? "each element the same object" : "the undefined elements an Array is made with");
        lumo_gc_collect_full(vm);
        uint32_t cycles = vm->gc.marking_cycles;
        churn(40, fill);
        EXPECT_GT(vm->gc.marking_cycles, cycles + 4);
        EXPECT_LT(vm->gc.chunk_bytes, 10 * kBytes);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
    }
}

// A fixed heap of room for three, and steps that do no work: an array the heap cannot give is sought again
// after a full collection has freed the dead ones, before the heap is called full.
class As3LargeArraysInAFixedHeap : public As3LargeArrays {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = As3LargeArrays::options();
        o.sizes.old_heap = (uint32_t)(3 * kBytes + (1u << 20));
        return o;
    }
};

TEST_F(As3LargeArraysInAFixedHeap, ABlockTheHeapCannotGiveIsSoughtAgainAfterAFullCollection) {
    vm->gc.tuning.step_words = 0;
    vm->gc.tuning.per_alloc_word = 0.0f;
    LumoResult code = as3_test_catch(player, [&] { churn(12); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    // Four alive do not fit: that is out of memory still.
    code = as3_test_catch(player, [&] {
        As3Value *kept[4];
        for (As3Value *&k : kept) k = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, kElements, kElements), 0);
    });
    EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
}

// The words of an object too large for the nursery count against the bound on the script run, as the
// natives' work does: a loop of large allocations reads the clock as often as their size asks, so the
// bound stops it. A small object counts nothing.
TEST_F(NoStress, ALargeAllocationCountsItsWordsAgainstTheRunsBound) {
    for (uint32_t elements : {1u << 20, 8u}) {
        SCOPED_TRACE(elements);
        vm->run_deadline = 1;  // passed
        vm->run_last_check = 0;
        vm->run_interval = AS3_RUN_CHECK_INTERVAL_MAX;
        vm->run_countdown = AS3_RUN_CHECK_INTERVAL_MAX;
        volatile int32_t stopped = 0;
        LUMO_FRAME_TRY(player) {
            lumo_new_array_with_capacity(vm, elements, elements);
        } else {
            stopped = 1;
        }
        lumo_frame_close(player);
        player->valid = 1;
        as3vm_start_run(vm);
        EXPECT_EQ(stopped, elements > 1000);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Write barrier

enum Node { OLD_PARENT, YOUNG_PARENT, PERMANENT_PARENT, YOUNG_CHILD, OLD_CHILD };

TEST(As3WriteBarrier, OutcomesByParentAndChildFlags) {
    const struct {
        Node parent;
        uint8_t parent_flags;
        Node child;
        uint8_t child_flags;
        bool sweeping;
        int remembered;   // entries added to the remembered set
        int grey;         // entries pushed on the grey list
        int permanent;    // permanent objects registered as roots
        uint8_t parent_after, child_after;
    } cases[] = {
        {OLD_PARENT, 32, YOUNG_CHILD, 0, false, 1, 0, 0, 36, 0},
        {OLD_PARENT, 36, YOUNG_CHILD, 0, false, 0, 0, 0, 36, 0},
        {OLD_PARENT, 40, YOUNG_CHILD, 0, false, 1, 0, 0, 44, 0},
        {OLD_PARENT, 56, YOUNG_CHILD, 0, false, 1, 0, 0, 60, 0},
        {YOUNG_PARENT, 0, YOUNG_CHILD, 0, false, 0, 0, 0, 0, 0},
        {YOUNG_PARENT, 0, OLD_CHILD, 32, false, 0, 0, 0, 0, 32},
        {OLD_PARENT, 32, OLD_CHILD, 32, false, 0, 0, 0, 32, 32},
        {OLD_PARENT, 56, OLD_CHILD, 32, false, 0, 1, 0, 56, 40},
        {OLD_PARENT, 56, OLD_CHILD, 32, true, 0, 0, 0, 56, 32},
        {OLD_PARENT, 40, OLD_CHILD, 32, false, 0, 0, 0, 40, 32},
        {OLD_PARENT, 56, OLD_CHILD, 40, false, 0, 0, 0, 56, 40},
        {OLD_PARENT, 56, OLD_CHILD, 56, false, 0, 0, 0, 56, 56},
        {PERMANENT_PARENT, 48, YOUNG_CHILD, 0, false, 0, 0, 1, 52, 0},
        {PERMANENT_PARENT, 52, YOUNG_CHILD, 0, false, 0, 0, 0, 52, 0},
        {PERMANENT_PARENT, 48, OLD_CHILD, 32, false, 0, 0, 0, 48, 32},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(index++);
        As3TestVmOptions o;
        o.stress = 0;
        auto t = as3_test_vm_create(o);
        ASSERT_NE(t->vm, nullptr);
        As3Vm *vm = t->vm;
        As3ObjectHeader *parent;
        As3Value *field;
        // During a sweep a white old child lies behind the sweep position (ahead it would be garbage), and
        // a black parent at or after it.
        As3ObjectHeader *early_child = c.sweeping ? make_old(vm, 0) : nullptr;
        if (c.parent == OLD_PARENT) {
            parent = make_old(vm, 1);
            field = slot_of(parent, 0);
        } else if (c.parent == YOUNG_PARENT) {
            parent = as3_to_object(as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 6, 1, nullptr));
            field = slot_of(parent, 0);
        } else {
            parent = as3_to_object(lumo_new_static_string_bytes(vm, "permanent"));
            field = &((As3String *)parent)->chars;
        }
        // (A young Number stored into an old object takes a cell instead: see the cases of the cells.)
        As3ObjectHeader *child = early_child                ? early_child
                                 : c.child == YOUNG_CHILD ? as3_to_object(lumo_new_string_utf8z(vm, "young"))
                                                          : make_old(vm, 0);
        parent->gc = (uint8_t)((parent->gc & AS3_GC_PREV_FREE) | c.parent_flags);
        child->gc = (uint8_t)((child->gc & AS3_GC_PREV_FREE) | c.child_flags);
        if (c.parent_flags & AS3_GC_REMEMBERED) {
            if (c.parent == PERMANENT_PARENT)
                as3vm_handle_list_take(vm, &vm->gc.permanent_roots, as3_from_object(parent));
            else
                *vm->gc.remembered_top++ = parent;
        }
        ptrdiff_t remembered = vm->gc.remembered_top - vm->gc.remembered_start;
        ptrdiff_t grey = vm->gc.grey_top - vm->gc.grey_start;
        // A sweep under way at the parent: what lies ahead of it is live, so marked; the case's own
        // colours are set again below.
        vm->gc.sweep_position = c.sweeping ? (uint8_t *)parent : nullptr;
        for (As3GcChunk *k = vm->gc.chunks; c.sweeping && k; k = k->next) {
            uint8_t *area = lumo_gc_chunk_area(k), *end = area + k->area_size;
            if ((uint8_t *)parent >= area && (uint8_t *)parent < end) vm->gc.sweep_chunk = k;
            for (uint8_t *p = area; p < end; p += lumo_gc_block_bytes((As3ObjectHeader *)p))
                if (p >= (uint8_t *)parent && !(((As3ObjectHeader *)p)->gc & AS3_GC_FREE))
                    ((As3ObjectHeader *)p)->gc |= AS3_GC_BLACK;
        }
        parent->gc = (uint8_t)((parent->gc & AS3_GC_PREV_FREE) | c.parent_flags);
        lumo_gc_set_marking(&vm->gc, c.sweeping ? 0 : 1);  // a cycle under way: sweeping, or else marking

        lumo_gc_store(vm, parent, field, as3_from_object(child));

        EXPECT_EQ(*field, as3_from_object(child));
        EXPECT_EQ(vm->gc.remembered_top - vm->gc.remembered_start - remembered, c.remembered);
        EXPECT_EQ(vm->gc.grey_top - vm->gc.grey_start - grey, c.grey);
        int permanent = 0;
        for (As3HandleBlock *b = vm->gc.permanent_roots; b; b = b->next) permanent += 256 - (int)b->free_count;
        EXPECT_EQ(permanent - ((c.parent_flags & AS3_GC_REMEMBERED) && c.parent == PERMANENT_PARENT ? 1 : 0),
                  c.permanent);
        EXPECT_EQ(parent->gc & ~AS3_GC_PREV_FREE, c.parent_after);
        EXPECT_EQ(child->gc & ~AS3_GC_PREV_FREE, c.child_after);
        // A black parent may hold a white child only during a sweep.
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        vm->gc.sweep_position = nullptr;
        vm->gc.sweep_chunk = nullptr;
        as3_test_vm_destroy(t.get());
    }
}

TEST_F(NoStress, StoringAYoungValueTwiceRemembersOnce) {
    As3ObjectHeader *parent = make_old(vm, 2);
    As3Value a = lumo_new_string_utf8z(vm, "a");
    As3Value b = lumo_new_string_utf8z(vm, "b");
    lumo_gc_store(vm, parent, slot_of(parent, 0), a);
    lumo_gc_store(vm, parent, slot_of(parent, 1), b);
    EXPECT_EQ(vm->gc.remembered_top - vm->gc.remembered_start, 1);
}

TEST_F(NoStress, APermanentObjectHoldingAHeapReferenceIsARoot) {
    As3Value s = lumo_new_static_string_bytes(vm, "permanent");
    As3String *record = (As3String *)as3_to_object(s);
    As3Value chars = lumo_new_string_data(vm, (const lumo_char16 *)u"moved", 5);
    lumo_gc_store(vm, &record->header, &record->chars, chars);
    lumo_gc_tenure(vm);
    EXPECT_FALSE(is_young(vm, record->chars)) << "the block was copied and the slot follows it";
    EXPECT_EQ(units_of(s), u"moved");
    EXPECT_EQ(vm->gc.remembered_top, vm->gc.remembered_start);
    // An old referent stored later without any barrier call stays reachable through the root.
    static int visits;
    visits = 0;
    static As3Value *watched;
    watched = &record->chars;
    lumo_gc_visit_roots(vm, [](As3Vm *, As3Value *slot) {
        if (slot == watched) visits++;
    });
    EXPECT_EQ(visits, 1) << "every collection's roots include it";
}

// A minor collection visits the permanent roots only after one was registered or received a young value
// since the last one. Young values stored into a registered root between minor collections, by the barrier
// or through a collection that the nursery running full starts, are kept each time; the heap checker finds
// a young value in a permanent root that no barrier noted.
TEST_F(NoStress, APermanentRootReceivingYoungValuesBetweenMinorCollectionsKeepsEach) {
    As3Value s = lumo_new_static_string_bytes(vm, "permanent");
    As3String *record = (As3String *)as3_to_object(s);
    lumo_gc_store(vm, &record->header, &record->chars, lumo_new_string_data(vm, (const lumo_char16 *)u"first", 5));
    EXPECT_EQ(vm->gc.permanent_young, 1u);
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.permanent_young, 0u);
    EXPECT_EQ(units_of(s), u"first");
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_tenure(vm);  // nothing stored: the root is not visited and holds the same
    EXPECT_EQ(units_of(s), u"first");
    const char16_t *texts[] = {u"second", u"third", u"fourth"};
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        // Garbage before and after the store, so that the copy lands among other blocks.
        for (int i = 0; i < 4; i++) lumo_new_string_utf8z(vm, "garbage");
        size_t n = std::char_traits<char16_t>::length(texts[round]);
        lumo_gc_store(vm, &record->header, &record->chars,
                      lumo_new_string_data(vm, (const lumo_char16 *)texts[round], (uint32_t)n));
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        uint32_t minors = vm->gc.minor_collections;
        if (round == 1) {
            // The nursery runs full: the allocation's own collection moves the value.
            while (vm->gc.minor_collections == minors) lumo_new_string_utf8z(vm, "filler");
        } else {
            lumo_gc_tenure(vm);
        }
        EXPECT_FALSE(is_young(vm, record->chars));
        EXPECT_EQ(units_of(s), texts[round]);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
    }
    // A young value in the root that no barrier saw is a fault the checker reports.
    record->chars = lumo_new_string_data(vm, (const lumo_char16 *)u"unseen", 6);
    EXPECT_NE(as3_test_heap_fault(vm).find("no young store was noted"), std::string::npos);
    lumo_gc_store(vm, &record->header, &record->chars, record->chars);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_tenure(vm);
    EXPECT_EQ(units_of(s), u"unseen");
}

// The permanent objects of the image belong to every player of the process at once: a barrier that one
// player's store passes with one of them as the parent (the root movie's null before it exists) writes
// neither its header, which other players' collectors read meanwhile, nor a root of this machine.
TEST_F(NoStress, TheProcessWidePermanentObjectsStayOutOfTheBarrier) {
    As3ObjectHeader *shared[] = {&as3_null_object, &as3_undefined_object, &as3_false_object,
                                 &as3_true_object, &as3_nan_object.header, &as3_infinity_object.header,
                                 &as3_empty_tables[0]->header, &as3_empty_tables[1]->header};
    auto roots = [&]() {
        int n = 0;
        for (As3HandleBlock *b = vm->gc.permanent_roots; b; b = b->next) n += 256 - (int)b->free_count;
        return n;
    };
    int before = roots();
    As3Value young = lumo_box_number(vm, 1.5);
    for (As3ObjectHeader *object : shared) {
        uint8_t flags = object->gc;
        lumo_gc_barrier(vm, object, young);
        EXPECT_EQ(object->gc, flags);
    }
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(vm->gc.remembered_top, vm->gc.remembered_start);
}

// ---------------------------------------------------------------------------------------------------------
// Remembered set

class As3SmallRememberedSet : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.remembered_set = 64;  // 8 entries
        return o;
    }
};

TEST_F(As3SmallRememberedSet, OverflowIsReportedOnceAndLosesNoReference) {
    g_phases.clear();
    vm->gc.stats_callback = record_phase;
    const int n = 20;
    std::vector<As3ObjectHeader *> parents;
    for (int i = 0; i < n; i++) parents.push_back(make_old(vm, 1));
    std::vector<As3Value> children;
    for (int i = 0; i < n; i++) children.push_back(lumo_new_string_utf8z(vm, std::to_string(i).c_str()));
    for (int i = 0; i < n; i++) lumo_gc_store(vm, parents[i], slot_of(parents[i], 0), children[i]);
    EXPECT_EQ(vm->gc.remembered_overflow, 1u);
    int overflow_reports = 0;
    for (const auto &p : g_phases)
        if (p.phase == AS3_GC_PHASE_GREY_OVERFLOW) {
            overflow_reports++;
            EXPECT_EQ(p.name, "grey-list overflow");
            EXPECT_EQ(p.work, 0u);
        }
    EXPECT_EQ(overflow_reports, 1);

    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.remembered_overflow, 0u);
    EXPECT_EQ(vm->gc.remembered_top, vm->gc.remembered_start);
    for (int i = 0; i < n; i++) {
        As3Value moved = *slot_of(parents[i], 0);
        EXPECT_FALSE(is_young(vm, moved)) << i;
        std::string text = std::to_string(i);
        EXPECT_EQ(units_of(moved), std::u16string(text.begin(), text.end())) << i;
        EXPECT_FALSE(parents[i]->gc & AS3_GC_REMEMBERED) << i;
    }
    vm->gc.stats_callback = nullptr;
}

TEST_F(NoStress, TheSoftLimitMakesTheNextAllocationCollect) {
    uint32_t entries = (uint32_t)(vm->gc.remembered_end - vm->gc.remembered_start);
    EXPECT_EQ(entries, 1024u);
    EXPECT_EQ(vm->gc.remembered_end - vm->gc.remembered_soft, 256);
    As3Value young = lumo_new_string_utf8z(vm, "young");
    As3Value *keep = as3vm_handle_alloc(vm, young, 0);
    while (vm->gc.remembered_top < vm->gc.remembered_soft) {
        As3ObjectHeader *parent = make_old(vm, 1);
        lumo_gc_store(vm, parent, slot_of(parent, 0), *keep);
    }
    uint32_t minors = vm->gc.minor_collections;
    lumo_gc_alloc(vm, 2);
    EXPECT_EQ(vm->gc.minor_collections, minors + 1);
    EXPECT_EQ(vm->gc.remembered_top, vm->gc.remembered_start);
}

// ---------------------------------------------------------------------------------------------------------
// Minor collection

using As3Tenure = NoStress;

TEST_F(As3Tenure, KeepsExactlyWhatIsReachable) {
    uint32_t before = vm->gc.live_blocks + vm->gc.cell_live;
    As3Value outer = lumo_new_array_storage(vm, 3, 3);
    As3Value *root = as3vm_handle_alloc(vm, outer, 0);
    As3Value a = lumo_new_string_utf8z(vm, "a");
    As3Value num = lumo_box_number(vm, 2.5);
    As3Value inner = lumo_new_array_storage(vm, 1, 1);
    As3Value b = lumo_new_string_utf8z(vm, "b");
    As3ValueArray *in = (As3ValueArray *)as3_to_object(inner);
    lumo_gc_store(vm, &in->header, &as3_array_values(in)[0], b);
    As3ValueArray *out = (As3ValueArray *)as3_to_object(outer);
    lumo_gc_store(vm, &out->header, &as3_array_values(out)[0], a);
    lumo_gc_store(vm, &out->header, &as3_array_values(out)[1], num);
    lumo_gc_store(vm, &out->header, &as3_array_values(out)[2], inner);
    as3vm_root_push(vm, lumo_new_string_utf8z(vm, "c"));
    *--vm->stack_top = lumo_box_number(vm, -8.25);

    // Garbage: loose strings and a cycle of two arrays.
    As3Value *weak_loose = as3vm_handle_alloc(vm, lumo_new_string_utf8z(vm, "loose"), 1);
    for (int i = 0; i < 10; i++) lumo_new_string_utf8z(vm, "garbage");
    As3Value x = lumo_new_array_storage(vm, 1, 1), y = lumo_new_array_storage(vm, 1, 1);
    as3_array_values((As3ValueArray *)as3_to_object(x))[0] = y;
    as3_array_values((As3ValueArray *)as3_to_object(y))[0] = x;
    As3Value *weak_cycle = as3vm_handle_alloc(vm, x, 1);

    lumo_gc_tenure(vm);
    // outer, a (2), 2.5, inner, b (2), c (2), -8.25
    EXPECT_EQ(vm->gc.live_blocks + vm->gc.cell_live - before, 10u);
    out = (As3ValueArray *)as3_to_object(*root);
    EXPECT_EQ(units_of(as3_array_values(out)[0]), u"a");
    EXPECT_EQ(((As3Number *)as3_to_object(as3_array_values(out)[1]))->value, 2.5);
    in = (As3ValueArray *)as3_to_object(as3_array_values(out)[2]);
    EXPECT_EQ(units_of(as3_array_values(in)[0]), u"b");
    EXPECT_EQ(units_of(as3vm_root_pop(vm)), u"c");
    EXPECT_EQ(((As3Number *)as3_to_object(*vm->stack_top++))->value, -8.25);
    EXPECT_EQ(*weak_loose, (As3Value)AS3_NONE);
    EXPECT_EQ(*weak_cycle, (As3Value)AS3_NONE);
    EXPECT_EQ(vm->gc.nursery_bump, vm->gc.nursery_start) << "the nursery is empty afterwards";
}

// A growable heap keeps promoted Numbers in 16-byte cells of their own: half the old heap's smallest block,
// freed by the next sweep when unreachable and taken again by later promotions.
TEST_F(As3Tenure, PromotedNumbersTakeCellsOfSixteenBytesThatCollectionsFreeAndReuse) {
    lumo_gc_tenure(vm);
    const int kNumbers = 64;
    std::vector<As3Value *> kept, dropped, strong;
    for (int i = 0; i < kNumbers; i++) {
        As3Value n = lumo_box_number(vm, i + 0.25);
        strong.push_back(as3vm_handle_alloc(vm, n, 0));
        (i % 2 ? dropped : kept).push_back(as3vm_handle_alloc(vm, n, i % 2));
    }
    uint64_t in_use = vm->gc.bytes_in_use;
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.bytes_in_use - in_use, 16u * kNumbers) << "each promoted Number takes 16 bytes";
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3Value *h : strong) as3vm_handle_release(vm, h);
    lumo_gc_collect_full(vm);
    for (int i = 0; i < kNumbers / 2; i++) {
        EXPECT_EQ(((As3Number *)as3_to_object(*kept[i]))->value, 2 * i + 0.25);
        EXPECT_EQ(*dropped[i], (As3Value)AS3_NONE) << "an unreachable Number's cell is freed";
    }
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    // Rounds of Numbers promoted and dropped take the freed cells again instead of new chunks.
    uint32_t chunks = vm->gc.cell_chunk_count;
    for (int round = 0; round < 20; round++) {
        std::vector<As3Value *> brief;
        for (int i = 0; i < 3000; i++) brief.push_back(as3vm_handle_alloc(vm, lumo_box_number(vm, i + 0.5), 0));
        lumo_gc_tenure(vm);
        for (As3Value *h : brief) as3vm_handle_release(vm, h);
        lumo_gc_collect_full(vm);
    }
    EXPECT_LE(vm->gc.cell_chunk_count, chunks + 2);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3Value *h : kept) as3vm_handle_release(vm, h);
    for (As3Value *h : dropped) as3vm_handle_release(vm, h);
}

std::vector<LumoGCStats> g_stats;
void record_stats(Lumo *, const LumoGCStats *info) { g_stats.push_back(*info); }

// A cell that a store takes counts as old-heap allocation of two words and 16 bytes in every figure the
// pacing, the statistics and the tests read: the step's budget at once, and the total, the words since the
// step, the debt and the bytes in use as the next minor collection reports and leaves them.
TEST_F(As3Tenure, CellsThatStoresTakeCountAsOldAllocationWhereverTheCountsAreRead) {
    const uint32_t k = 40;
    As3ObjectHeader *parent = make_old(vm, k);
    lumo_gc_tenure(vm);
    const uint64_t total = vm->gc.words_total;
    const uint32_t in_use = vm->gc.bytes_in_use, since_step = vm->gc.words_since_step;
    const int64_t debt = vm->gc.debt;
    uint32_t cells = vm->gc.cell_live;
    for (uint32_t i = 0; i < k; i++) lumo_gc_store(vm, parent, slot_of(parent, i), lumo_box_number(vm, i + 0.5));
    ASSERT_EQ(vm->gc.cell_live, cells + k) << "each store took a cell";
    int64_t budget = lumo_gc_step_budget(vm);
    g_stats.clear();
    vm->gc.stats_callback = record_stats;
    lumo_gc_tenure(vm);
    vm->gc.stats_callback = nullptr;
    ASSERT_EQ(g_stats.size(), 1u);
    EXPECT_EQ(g_stats[0].phase, AS3_GC_PHASE_TENURE);
    EXPECT_EQ(g_stats[0].total_old_words, total + 2 * k);
    EXPECT_EQ(g_stats[0].old_bytes_since_step, (since_step + 2 * k) * 8);
    EXPECT_EQ(g_stats[0].old_bytes_since_minor, 0u) << "the minor collection itself promoted nothing";
    EXPECT_EQ(vm->gc.words_total, total + 2 * k);
    EXPECT_EQ(vm->gc.words_since_step, since_step + 2 * k);
    EXPECT_EQ(vm->gc.debt, debt + 2 * k);
    EXPECT_EQ(vm->gc.bytes_in_use, in_use + 16 * k);
    EXPECT_EQ(lumo_gc_step_budget(vm), budget);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// When the host refuses a chunk of cells, the Numbers go to the old heap like every other copy.
TEST_F(As3Tenure, NumbersThatFindNoCellGoToTheOldHeap) {
    lumo_gc_tenure(vm);
    uint32_t free_cells = 0;
    for (As3ObjectHeader *h = vm->gc.cell_free; h; h = (As3ObjectHeader *)(uintptr_t)((As3Value *)h)[1]) free_cells++;
    std::vector<As3Value *> kept;
    for (uint32_t i = 0; i < free_cells + 10; i++) kept.push_back(as3vm_handle_alloc(vm, AS3_NULL, 0));
    for (uint32_t i = 0; i < free_cells; i++) *kept[i] = lumo_box_number(vm, i + 0.5);
    lumo_gc_tenure(vm);
    ASSERT_EQ(vm->gc.cell_free, nullptr);
    uint32_t cells = vm->gc.cell_live, chunks = vm->gc.cell_chunk_count;
    for (uint32_t i = free_cells; i < free_cells + 10; i++) *kept[i] = lumo_box_number(vm, i + 0.5);
    uint32_t checking = vm->gc.checking;
    lumo_gc_set_checking(vm, 0);
    lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_MEM_GC_OLDHEAP_CHUNK, 1, 1);
    LumoResult code = as3_test_catch(player, [&] { lumo_gc_tenure(vm); });
    lumo_fault_stop();
    lumo_gc_set_checking(vm, checking);
    EXPECT_EQ(code, 0);
    EXPECT_GE(lumo_fault_record()->failures, 1u) << "a chunk of cells was asked for";
    EXPECT_EQ(vm->gc.cell_live, cells);
    EXPECT_EQ(vm->gc.cell_chunk_count, chunks);
    for (uint32_t i = 0; i < free_cells + 10; i++) {
        ASSERT_FALSE(is_young(vm, *kept[i]));
        EXPECT_EQ(((As3Number *)as3_to_object(*kept[i]))->value, i + 0.5);
    }
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3Value *h : kept) as3vm_handle_release(vm, h);
}

TEST_F(As3Tenure, ForwardsEveryKindOfReference) {
    As3Value s = lumo_new_string_utf8z(vm, "shared");
    As3Value *strong = as3vm_handle_alloc(vm, s, 0);
    As3Value *weak = as3vm_handle_alloc(vm, s, 1);
    As3Value *finalizable = as3vm_register_finalizable(vm, s);
    As3ObjectHeader *parent = make_old(vm, 1);
    lumo_gc_store(vm, parent, slot_of(parent, 0), s);
    *--vm->stack_top = s;
    as3vm_root_push(vm, s);
    vm->pending_exception = s;
    vm->timer_list = s;
    vm->external_result = s;
    vm->callback_object = s;
    vm->stage_object = s;
    vm->loader_info = s;
    vm->root_movie = s;
    vm->global_names = s;
    vm->property_cache.used = 1;
    vm->property_cache.entries[7].object = s;
    As3Value lost = lumo_new_string_utf8z(vm, "lost");
    vm->property_cache.entries[9].object = lost;
    vm->property_cache.entries[11].object = vm->global_object;
    // Written past the fill path: the list of young places counts as run over, so every place is walked.
    vm->property_cache.young_count = AS3_PROPERTY_CACHE_YOUNG + 1;
    vm->gc.finalizer = [](As3Vm *, As3Value) { FAIL() << "a reachable object is never finalized"; };

    lumo_gc_tenure(vm);

    As3Value moved = *strong;
    EXPECT_FALSE(is_young(vm, moved));
    EXPECT_EQ(units_of(moved), u"shared");
    As3Value *places[] = {weak, finalizable, slot_of(parent, 0), vm->stack_top, vm->root_top - 1,
                          &vm->pending_exception, &vm->timer_list, &vm->external_result, &vm->callback_object,
                          &vm->stage_object, &vm->loader_info, &vm->root_movie, &vm->global_names,
                          &vm->property_cache.entries[7].object};
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(places); i++) EXPECT_EQ(*places[i], moved) << i;
    EXPECT_EQ(vm->property_cache.entries[9].object, 0u) << "an entry of a dead young object is cleared";
    EXPECT_EQ(vm->property_cache.entries[11].object, vm->global_object);
    for (As3HandleBlock *b = vm->handles_weak; b; b = b->next) EXPECT_EQ(b->changed, 0u);
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) EXPECT_EQ(b->changed, 0u);

    vm->stack_top++;
    as3vm_root_reset(vm);
    vm->pending_exception = 0;
    vm->timer_list = AS3_NULL;
    vm->gc.finalizer = nullptr;
    as3vm_handle_release(vm, finalizable);
}

// Which words of each layout a minor collection follows, for a young object (copied) and for an old one
// (scanned from the remembered set).
TEST_F(As3Tenure, FollowsTheTracedWordsOfEveryLayout) {
    enum Layout { PACKED_ARRAY, TABLE_ARRAY, TRAIT_OBJECT, STRING_OBJECT };
    const struct {
        Layout layout;
        std::vector<int> followed, skipped;  // word indices holding young Strings
    } cases[] = {
        {PACKED_ARRAY, {3, 4, 5}, {6, 7}},      // the extra reference and count (2) values of capacity 4
        {TABLE_ARRAY, {3, 4, 5, 6, 7}, {}},     // a negative count: every capacity word
        {TRAIT_OBJECT, {4, 6, 7}, {1, 5}},      // the table and the last two (traced) of three slots
        {STRING_OBJECT, {1}, {}},
    };
    for (bool old : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "layout " << c.layout << (old ? " old" : " young"));
            As3ObjectHeader *h;
            if (c.layout == PACKED_ARRAY || c.layout == TABLE_ARRAY) {
                h = old ? lumo_gc_alloc_old(vm, 8) : lumo_gc_alloc(vm, 8);
                h->kind = AS3_KIND_VALUE_ARRAY;
                h->count = 4;
            } else if (c.layout == TRAIT_OBJECT) {
                h = old ? make_old(vm, 3) : as3_to_object(as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 8, 3, nullptr));
                h->words.traced = 2;
            } else {
                h = old ? lumo_gc_alloc_old(vm, 2) : lumo_gc_alloc(vm, 2);
                h->kind = AS3_KIND_STRING;
                h->words.size = 2;
                h->words.traced = 1;
            }
            As3Value *w = (As3Value *)h;
            uint32_t size = as3_object_size_words(h);
            for (uint32_t i = 1; i < size; i++) w[i] = as3_from_small_int(0);
            if (h->kind == AS3_KIND_VALUE_ARRAY) ((As3ValueArray *)h)->count = c.layout == TABLE_ARRAY ? -2 : 2;
            As3Value *root = as3vm_handle_alloc(vm, as3_from_object(h), 0);
            std::vector<As3Value> young;
            for (int i : c.followed) {
                young.push_back(lumo_new_string_utf8z(vm, "f"));
                lumo_gc_store(vm, h, &w[i], young.back());
            }
            for (int i : c.skipped) w[i] = lumo_new_string_utf8z(vm, "s");
            std::vector<As3Value> skipped_before;
            for (int i : c.skipped) skipped_before.push_back(w[i]);

            lumo_gc_tenure(vm);

            w = (As3Value *)as3_to_object(*root);
            EXPECT_EQ(old, w == (As3Value *)h) << "old objects stay where they are";
            for (int i : c.followed) {
                EXPECT_FALSE(is_young(vm, w[i])) << i;
                EXPECT_EQ(units_of(w[i]), u"f") << i;
            }
            for (size_t k = 0; k < c.skipped.size(); k++) {
                EXPECT_EQ(w[c.skipped[k]], skipped_before[k]) << "not followed: left as it was";
                w[c.skipped[k]] = as3_from_small_int(0);
            }
            as3vm_handle_release(vm, root);
        }
    }
}

TEST_F(As3Tenure, WeakHandles) {
    As3Value kept = lumo_new_string_utf8z(vm, "kept");
    As3Value *strong = as3vm_handle_alloc(vm, kept, 0);
    As3Value *weak_kept = as3vm_handle_alloc(vm, kept, 1);
    As3Value *weak_dead = as3vm_handle_alloc(vm, lumo_new_string_utf8z(vm, "dead"), 1);
    As3Value *weak_old = as3vm_handle_alloc(vm, vm->global_object, 1);
    As3Value *weak_permanent = as3vm_handle_alloc(vm, AS3_TRUE, 1);
    lumo_gc_tenure(vm);
    EXPECT_EQ(*weak_kept, *strong);
    EXPECT_EQ(*weak_dead, (As3Value)AS3_NONE);
    EXPECT_EQ(*weak_old, vm->global_object);
    EXPECT_EQ(*weak_permanent, AS3_TRUE);
    as3vm_handle_release(vm, weak_dead);
    EXPECT_EQ(*weak_dead, 0u);
}

// A long chain, tenured on a thread with a small stack: copying must not recurse per object.
class As3LongChain : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        o.sizes.young_heap = 16 << 20;
        return o;
    }
    static void *tenure_thread(void *vm) {
        lumo_gc_tenure((As3Vm *)vm);
        return nullptr;
    }
    void tenure_on_small_stack() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 1 << 20);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, tenure_thread, vm), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
    }
};

TEST_F(As3LongChain, ChainsOf100000ObjectsAreCopiedWithoutDeepRecursion) {
    const int n = 100000;
    // Nodes with two traced words go through the scan list; nodes with one are followed in a loop.
    As3Value listed = AS3_NULL, looped = AS3_NULL;
    for (int i = 0; i < n; i++) {
        As3Value node = lumo_new_array_storage(vm, 2, 2);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(node);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[0], listed);
        as3_array_values(a)[1] = as3_from_small_int(i);
        listed = node;
        As3Value link = lumo_new_array_storage(vm, 0, 0);
        As3ValueArray *l = (As3ValueArray *)as3_to_object(link);
        lumo_gc_store(vm, &l->header, &l->extra, looped);
        looped = link;
    }
    ASSERT_EQ(vm->gc.minor_collections, 0u) << "the chains must be young when the collection starts";
    As3Value *listed_root = as3vm_handle_alloc(vm, listed, 0);
    As3Value *looped_root = as3vm_handle_alloc(vm, looped, 0);
    uint32_t before = vm->gc.live_blocks;
    tenure_on_small_stack();
    EXPECT_EQ(vm->gc.live_blocks - before, 2u * n);

    int count = 0;
    for (As3Value v = *listed_root; v != AS3_NULL; count++) {
        ASSERT_FALSE(is_young(vm, v));
        As3ValueArray *a = (As3ValueArray *)as3_to_object(v);
        ASSERT_EQ(as3_small_int(as3_array_values(a)[1]), n - 1 - count);
        v = as3_array_values(a)[0];
    }
    EXPECT_EQ(count, n);
    count = 0;
    for (As3Value v = *looped_root; v != AS3_NULL; count++) {
        ASSERT_FALSE(is_young(vm, v));
        v = ((As3ValueArray *)as3_to_object(v))->extra;
    }
    EXPECT_EQ(count, n);
}

TEST_F(As3Tenure, ReportsItsPhaseToTheStatisticsCallback) {
    g_phases.clear();
    vm->gc.stats_callback = record_phase;
    lumo_gc_tenure(vm);
    lumo_gc_alloc(vm, 4);
    lumo_gc_alloc(vm, 3);
    lumo_gc_tenure(vm);
    ASSERT_EQ(g_phases.size(), 1u) << "an empty nursery reports no work";
    EXPECT_EQ(g_phases[0].phase, AS3_GC_PHASE_TENURE);
    EXPECT_EQ(g_phases[0].name, "tenure  ");
    EXPECT_EQ(g_phases[0].work, 64u);
    EXPECT_EQ(g_phases[0].player, player);
    vm->gc.stats_callback = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Finalizable objects

std::vector<std::u16string> g_finalized;
uint32_t g_finalized_during_tenure;
void record_finalizer(As3Vm *vm, As3Value object) {
    if (vm->gc.in_tenure) g_finalized_during_tenure++;
    // Finalizers run where allocation is allowed.
    As3Value extra = lumo_new_string_utf8z(vm, "allocated by a finalizer");
    EXPECT_EQ(units_of(extra), u"allocated by a finalizer");
    As3Value payload = *((As3Value *)as3_to_object(object) + AS3_TRAIT_HEAD_WORDS);
    g_finalized.push_back(units_of(payload));
}

TEST_F(NoStress, DeadFinalizableObjectsAreFinalizedOutsideTheAllocation) {
    g_finalized.clear();
    g_finalized_during_tenure = 0;
    vm->gc.finalizer = record_finalizer;
    auto make = [&](const char *text) {
        As3Value payload = lumo_new_string_utf8z(vm, text);
        as3vm_root_push(vm, payload);
        As3Value object = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 6, 1, nullptr);
        payload = as3vm_root_pop(vm);
        As3ObjectHeader *h = as3_to_object(object);
        lumo_gc_store(vm, h, slot_of(h, 0), payload);
        as3vm_register_finalizable(vm, object);
        return object;
    };
    make("dead");
    As3Value *alive = as3vm_handle_alloc(vm, make("alive"), 0);
    uint32_t minors = vm->gc.minor_collections;
    while (vm->gc.minor_collections == minors) lumo_gc_alloc(vm, 8);
    EXPECT_TRUE(g_finalized.empty()) << "nothing runs inside the allocation";
    EXPECT_EQ(g_finalized_during_tenure, 0u);

    lumo_gc_run_finalizers(vm);
    ASSERT_EQ(g_finalized.size(), 1u);
    EXPECT_EQ(g_finalized[0], u"dead") << "the dead object is intact when its finaliser runs";
    lumo_gc_run_finalizers(vm);
    EXPECT_EQ(g_finalized.size(), 1u) << "each object is finalized once";

    // An explicit collection runs the finalisers it found.
    as3vm_handle_release(vm, alive);
    make("later");
    lumo_gc_collect(vm);
    ASSERT_EQ(g_finalized.size(), 2u);
    EXPECT_EQ(g_finalized[1], u"later");
    for (As3HandleBlock *b = vm->gc.finalizing; b; b = b->next) EXPECT_EQ(b->free_count, 256u);

    // Shutdown finalizes what is still registered (the formerly alive object, now old).
    as3_test_vm_destroy(t.get());
    vm = nullptr;
    ASSERT_EQ(g_finalized.size(), 3u);
    EXPECT_EQ(g_finalized[2], u"alive");
}

// ---------------------------------------------------------------------------------------------------------
// Collector sizes

TEST(As3GcSizes, SizeRules) {
    const struct {
        uint32_t in[8];
        uint32_t out[8];
    } cases[] = {
        {{0}, {0, 16384, 8192, 0, 8192, 16384, 2048, 0}},
        {{0, 0, 40000}, {0, 16384, 40000, 0, 20000, 20000, 2048, 0}},
        {{0, 0, 8197}, {0, 16384, 8192, 0, 8192, 16384, 2048, 0}},
        {{0, 1001, 0, 4100, 0, 0, 77, 9}, {0, 1000, 8192, 4096, 8192, 16384, 72, 9}},
        {{70000, 8000, 8000, 40000, 4000, 8000, 2000, 5}, {70000, 8000, 8000, 40000, 4000, 8000, 2000, 5}},
    };
    Lumo *player = make_test_player();
    for (const auto &c : cases) {
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        std::memcpy(&config.gc_sizes, c.in, sizeof c.in);
        LumoPlayerGCSizes out;
        EXPECT_EQ(as3_test_catch(player, [&] { as3vm_gc_sizes(player, &out, &config); }), 0);
        EXPECT_EQ(std::memcmp(&out, c.out, sizeof out), 0)
            << out.value_stack << " " << out.young_heap << " " << out.old_heap << " " << out.remembered_set << " "
            << out.grey_list << " " << out.root_stack;
    }
    LumoPlayerGCSizes out;
    EXPECT_EQ(as3_test_catch(player, [&] { as3vm_gc_sizes(player, &out, nullptr); }), 0);
    EXPECT_EQ(out.value_stack, 16384u);
    destroy_test_player(player);
}

TEST(As3GcSizes, AGivenTotalIsSharedAmongTheEntriesLeftAtZero) {
    Lumo *player = make_test_player();
    const uint32_t totals[] = {20000, 100000, 1000000, 0xFFFFFF00u};
    for (uint32_t total : totals) {
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        config.gc_sizes.total = total;
        LumoPlayerGCSizes out;
        ASSERT_EQ(as3_test_catch(player, [&] { as3vm_gc_sizes(player, &out, &config); }), 0) << total;
        const uint32_t sizes[] = {out.value_stack, out.young_heap, out.old_heap, out.remembered_set,
                                  out.grey_list, out.root_stack};
        uint64_t sum = 0;
        for (uint32_t s : sizes) {
            EXPECT_NE(s, 0u) << total;
            EXPECT_EQ(s % 8, 0u) << total;
            sum += s;
        }
        EXPECT_LE(sum, total);
        EXPECT_GE(sum + 64 * 6, (uint64_t)total) << "the leftover is nearly all given out";
        EXPECT_LE(out.young_heap, 32768u);
        EXPECT_LE(out.value_stack, 65536u);
        EXPECT_LE(out.root_stack, 8192u);
        EXPECT_LE(out.remembered_set, 16384u);
    }
    // A young heap given with a total: the other entries share what is left.
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.gc_sizes.total = 200000;
    config.gc_sizes.young_heap = 65536;
    LumoPlayerGCSizes out;
    ASSERT_EQ(as3_test_catch(player, [&] { as3vm_gc_sizes(player, &out, &config); }), 0);
    EXPECT_EQ(out.young_heap, 65536u);
    EXPECT_LE((uint64_t)out.value_stack + out.young_heap + out.old_heap + out.remembered_set + out.grey_list +
                  out.root_stack,
              200000u);
    destroy_test_player(player);
}

TEST(As3GcSizes, InconsistentSizesReport403) {
    Lumo *player = make_test_player();
    const uint32_t cases[][8] = {
        {1000, 0, 2000},                     // the given sizes exceed the total
        {64},                                // shares too small to be non-zero
        {100, 8, 8, 8, 8, 8, 8},             // fine
        {100, 8, 8, 8, 8, 8, 60, 0},         // the sum 100 exceeds nothing
        {40, 8, 8, 8, 8, 8, 8},              // 48 > 40
    };
    const LumoResult expected[] = {403, 403, 0, 0, 403};
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(cases); i++) {
        WarningLog log;
        LumoPlayerConfig config;
        std::memset(&config, 0, sizeof config);
        std::memcpy(&config.gc_sizes, cases[i], sizeof cases[i]);
        LumoPlayerGCSizes out;
        LumoResult code = as3_test_catch(player, [&] { as3vm_gc_sizes(player, &out, &config); });
        EXPECT_EQ(code, expected[i]) << i;
        EXPECT_EQ(log.count(403), expected[i] ? 1u : 0u) << i;
        if (expected[i]) {
            EXPECT_EQ(log.last().text, "Lumo Error: LumoPlayerGCSizes specifies mutually inconsistent sizes");
        }
    }
    destroy_test_player(player);
}

TEST(As3GcSizes, CreationTakesTheSizesAndFailsOnInconsistentOnes) {
    As3TestVmOptions o;
    o.sizes.total = 500000;
    o.sizes.old_heap = 300000;
    auto t = as3_test_vm_create(o);
    ASSERT_NE(t->vm, nullptr);
    EXPECT_EQ(t->vm->gc_sizes.old_heap, 300000u);
    EXPECT_EQ(t->vm->gc.growable, 0);
    EXPECT_EQ(t->vm->gc.chunks->area_size, 300000u - 40u);
    EXPECT_EQ(t->vm->root_end - t->vm->root_base, (ptrdiff_t)(t->vm->gc_sizes.root_stack / 8));
    EXPECT_EQ(t->vm->stack_base - t->vm->stack_limit, (ptrdiff_t)(t->vm->gc_sizes.value_stack / 8));
    as3_test_vm_destroy(t.get());

    WarningLog log;
    o.sizes.total = 1000;
    auto bad = as3_test_vm_create(o);
    EXPECT_EQ(bad->vm, nullptr);
    EXPECT_EQ(bad->create_error, 403);
    EXPECT_EQ(log.count(403), 1u);
    as3_test_vm_destroy(bad.get());
}

// ---------------------------------------------------------------------------------------------------------
// Stress mode and the heap checker

class As3Stress : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 1;
        o.checking = 1;
        return o;
    }
};

TEST_F(As3Stress, EveryAllocationCollectsAndRootedValuesSurvive) {
    As3Value *list = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, 50, 0), 0);
    for (int i = 0; i < 50; i++) {
        uint32_t minors = vm->gc.minor_collections;
        As3Value s = lumo_new_string_utf8z(vm, std::to_string(i).c_str());
        EXPECT_EQ(vm->gc.minor_collections, minors + 2) << "two allocations, two collections";
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*list);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[a->count], s);
        a->count++;
    }
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*list);
    for (int i = 0; i < 50; i++) {
        std::string text = std::to_string(i);
        EXPECT_EQ(units_of(as3_array_values(a)[i]), std::u16string(text.begin(), text.end()));
    }
    EXPECT_EQ(vm->gc.check_failures, 0u);
}

TEST_F(NoStress, TheHeapCheckerFindsAnUnrememberedOldParent) {
    As3ObjectHeader *parent = make_old(vm, 1);
    As3Value young = lumo_new_string_utf8z(vm, "young");
    lumo_gc_store(vm, parent, slot_of(parent, 0), young);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    parent->gc &= (uint8_t)~AS3_GC_REMEMBERED;
    EXPECT_NE(as3_test_heap_fault(vm).find("not remembered"), std::string::npos);
    // Checking around a collection records the fault for the fixture.
    lumo_gc_set_checking(vm, 1);
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.check_failures, 1u);
    EXPECT_NE(std::string(vm->gc.check_message).find("before tenure"), std::string::npos);
    vm->gc.check_failures = 0;
    *slot_of(parent, 0) = as3_from_small_int(0);
}

TEST_F(NoStress, TheHeapCheckerFindsBrokenBlocksAndReferences) {
    As3ObjectHeader *a = make_old(vm, 1);
    As3ObjectHeader *b = make_old(vm, 0);
    make_old(vm, 0);
    lumo_gc_release_block(vm, b);
    uint32_t *tag = (uint32_t *)bytes_at(b, 36);
    *tag = 8;
    EXPECT_NE(as3_test_heap_fault(vm).find("boundary tag"), std::string::npos);
    *tag = 40;
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    *bytes_at(b, 30) = 0;  // a write into free memory
    EXPECT_NE(as3_test_heap_fault(vm).find("was written"), std::string::npos);
    *bytes_at(b, 30) = AS3_GC_FREE_FILL;
    *slot_of(a, 0) = as3_from_object(b);  // a free block
    EXPECT_NE(as3_test_heap_fault(vm).find("a free block"), std::string::npos);
    *slot_of(a, 0) = as3_from_object(vm->gc.nursery_bump + 64);  // beyond the nursery's used part
    EXPECT_NE(as3_test_heap_fault(vm).find("not a young object"), std::string::npos);
    *slot_of(a, 0) = 0;
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(NoStress, TheHeapCheckerFindsBrokenCells) {
    As3ObjectHeader *a = make_old(vm, 1);
    As3Value *holder = as3vm_handle_alloc(vm, as3_from_object(a), 0);
    As3Value *n = as3vm_handle_alloc(vm, lumo_box_number(vm, 1.5), 0);
    As3Value *gone = as3vm_handle_alloc(vm, lumo_box_number(vm, 2.5), 1);
    lumo_gc_tenure(vm);
    lumo_gc_collect_full(vm);
    ASSERT_EQ(*gone, (As3Value)AS3_NONE);
    As3ObjectHeader *cell = as3_to_object(*n);
    lumo_gc_store(vm, a, slot_of(a, 0), *n);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    cell->gc = AS3_GC_OLD | AS3_GC_BLACK;  // black between cycles: the sweep did not whiten it
    EXPECT_NE(as3_test_heap_fault(vm).find("with flags 56"), std::string::npos);
    cell->gc = AS3_GC_OLD;
    *slot_of(a, 0) = as3_from_object(vm->gc.cell_free);  // a free cell
    EXPECT_NE(as3_test_heap_fault(vm).find("not a Number cell in use"), std::string::npos);
    *slot_of(a, 0) = as3_from_object((uint8_t *)cell + 8);  // inside a cell
    EXPECT_NE(as3_test_heap_fault(vm).find("not a Number cell in use"), std::string::npos);
    *slot_of(a, 0) = *n;
    vm->gc.cell_live++;
    EXPECT_NE(as3_test_heap_fault(vm).find("cells:"), std::string::npos);
    vm->gc.cell_live--;
    As3ObjectHeader *head = vm->gc.cell_free;
    vm->gc.cell_free = (As3ObjectHeader *)(uintptr_t)((As3Value *)head)[1];  // a free cell lost to the list
    EXPECT_NE(as3_test_heap_fault(vm).find("cells:"), std::string::npos);
    vm->gc.cell_free = head;
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    // Cells taken while marking runs must be black: the colour they take follows the marking flag.
    vm->gc.marking = 1;
    EXPECT_NE(as3_test_heap_fault(vm).find("cells taken now get flags 32 while marking is 1"), std::string::npos);
    lumo_gc_set_marking(&vm->gc, 0);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    *slot_of(a, 0) = 0;
    as3vm_handle_release(vm, holder);
    as3vm_handle_release(vm, n);
    as3vm_handle_release(vm, gone);
}

// ---------------------------------------------------------------------------------------------------------
// Handles

TEST_F(NoStress, HandleBlocks) {
    std::vector<As3Value *> handles;
    for (int i = 0; i < 256; i++) handles.push_back(as3vm_handle_alloc(vm, as3_from_small_int(i + 1), 0));
    As3HandleBlock *first = vm->handles_strong;
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->free_count, 0u);
    As3Value *extra = as3vm_handle_alloc(vm, AS3_TRUE, 0);
    ASSERT_NE(vm->handles_strong, first) << "the 257th handle opens a second block at the head";
    EXPECT_EQ(vm->handles_strong->next, first);
    EXPECT_EQ(vm->handles_strong->free_count, 255u);
    EXPECT_EQ(extra, &vm->handles_strong->slots[0]);

    as3vm_handle_release(vm, handles[40]);
    as3vm_handle_release(vm, handles[7]);
    EXPECT_EQ(first->free_count, 2u);
    // The head block still has room, so it serves first; then the released slots, lowest first.
    for (int i = 0; i < 255; i++) as3vm_handle_alloc(vm, AS3_FALSE, 0);
    EXPECT_EQ(as3vm_handle_alloc(vm, AS3_NULL, 0), handles[7]);
    EXPECT_EQ(as3vm_handle_alloc(vm, AS3_NULL, 0), handles[40]);

    As3Value *weak = as3vm_handle_alloc(vm, AS3_TRUE, 1);
    EXPECT_EQ(vm->handles_weak->free_count, 255u);
    as3vm_handle_release(vm, weak);
    EXPECT_EQ(vm->handles_weak->free_count, 256u);
    EXPECT_EQ(vm->handles_weak->changed, 1u);
    As3Value stray = AS3_TRUE;
    as3vm_handle_release(vm, &stray);
    EXPECT_EQ(stray, 0u) << "a handle of no block is only cleared";
}

}  // namespace
