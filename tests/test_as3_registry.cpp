// The class map (growth, lookups by every name form, a map never filled, repeated keys) and the ASCII
// name and static number helpers of the registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_test_names.h"
#include "swf_as3vm_registry.h"

namespace {

// Inserting, finding and growing all work on the map inside the VM rather than on one passed in,
// so the fixture swaps that field in place around each test.
class As3ClassMapTest : public As3NamesTest {
protected:
    // Each test works on an empty map of its own; the VM's, which holds the built-in classes, comes back
    // at the end.
    void SetUp() override {
        As3NamesTest::SetUp();
        kept = vm->class_map;
        // An all-zero map has capacity 0 and no slot table, so the first insertion of a test has
        // to allocate one.
        std::memset(&vm->class_map, 0, sizeof vm->class_map);
    }
    void TearDown() override {
        // The test's table goes before the saved map is put back: after the assignment its pointer
        // would be lost. A test that inserted nothing has no table to free.
        if (vm->class_map.slots) lumo_free(player, vm->class_map.slots);
        vm->class_map = kept;
        As3NamesTest::TearDown();
    }
    // A shallow copy: during a test it holds the pointer to the built-in classes' slot table, so
    // it must be put back and not freed here.
    As3ClassMap kept;

    // Distinct class records that the map only stores and hands back.
    As3Class *cls(size_t i) {
        while (classes.size() <= i) classes.push_back(As3Class());
        return &classes[i];
    }
    // Sized up front because the tests compare addresses. Growing the vector could move its
    // records and leave the map with dangling pointers; the highest index used is 399, so it does
    // not grow.
    std::vector<As3Class> classes = std::vector<As3Class>(1024);
};

TEST_F(As3ClassMapTest, AMapNeverFilledFindsNothing) {
    EXPECT_EQ(vm->class_map.capacity, 0);
    EXPECT_EQ(as3vm_classmap_find(vm, qname("Point")), nullptr);
    EXPECT_EQ(as3vm_classmap_find_multiname(vm, (As3Value)(uintptr_t)qname("Point")), nullptr);
    EXPECT_EQ(as3vm_classmap_find_multiname(vm, as3_interned_name(intern("Point"))), nullptr);
}

TEST_F(As3ClassMapTest, GrowsFrom512To1024AtThe385thInsertionAndKeepsEveryEntry) {
    std::vector<As3QName *> keys;
    for (int i = 0; i < 400; i++) keys.push_back(qname("C" + std::to_string(i)));
    as3vm_classmap_insert(vm, keys[0], cls(0));
    EXPECT_EQ(vm->class_map.capacity, 512);
    // Three quarters of the capacity: 512 * 3 / 4 = 384.
    EXPECT_EQ(vm->class_map.grow_limit, 384);
    for (int i = 1; i < 384; i++) as3vm_classmap_insert(vm, keys[i], cls(i));
    EXPECT_EQ(vm->class_map.capacity, 512) << "384 entries still fit";
    // The count equals the limit of 384 here, so this insertion has to double the table before it
    // stores its entry.
    as3vm_classmap_insert(vm, keys[384], cls(384));
    EXPECT_EQ(vm->class_map.capacity, 1024);
    EXPECT_EQ(vm->class_map.mask, 1023);
    EXPECT_EQ(vm->class_map.grow_limit, 768);
    for (int i = 385; i < 400; i++) as3vm_classmap_insert(vm, keys[i], cls(i));
    EXPECT_EQ(vm->class_map.count, 400);
    // Covers both the entries carried over from the 512-slot table (0 to 383) and those inserted
    // around and after the growth.
    for (int i = 0; i < 400; i++) EXPECT_EQ(as3vm_classmap_find(vm, keys[i]), cls(i)) << i;
    EXPECT_EQ(as3vm_classmap_find(vm, qname("C400")), nullptr);
}

TEST_F(As3ClassMapTest, FindsByEveryNameForm) {
    As3Namespace *geom = ns(AS3_NS_PUBLIC, "flash.geom");
    As3Namespace *other = ns(AS3_NS_PUBLIC, "other");
    As3QName *point = qname("Point", geom);
    as3vm_classmap_insert(vm, point, cls(1));
    as3vm_classmap_insert(vm, qname("Rectangle", geom), cls(2));

    As3TestSets sets;
    // The matching namespace stands second in the set, so a lookup that tried just the first one
    // would miss.
    As3Value unexpanded = as3vm_make_multiname(vm, intern("Point"), sets.make({other, geom}), 0);
    As3Value elsewhere = as3vm_make_multiname(vm, intern("Point"), sets.make({other, pub()}), 0);
    As3Value expanded = as3vm_make_multiname(vm, intern("Point"), sets.make({pub(), geom}), 0);
    as3vm_expand_multiname(vm, as3_word_multiname(expanded));
    // Without this check the expanded case below could pass while testing the unexpanded form
    // again.
    ASSERT_TRUE(as3_multiname_expanded(as3_word_multiname(expanded)));

    struct Case {
        const char *what;
        As3Value name;
        As3Class *found;
    } cases[] = {
        {"QName", (As3Value)(uintptr_t)point, cls(1)},
        {"QName of another namespace", (As3Value)(uintptr_t)qname("Point", other), nullptr},
        {"bare local name in any namespace", as3_interned_name(intern("Point")), cls(1)},
        {"bare local name never registered", as3_interned_name(intern("point")), nullptr},
        {"multiname over the set", unexpanded, cls(1)},
        {"multiname whose set misses the package", elsewhere, nullptr},
        {"expanded multiname", expanded, cls(1)},
        {"the none name", AS3_NAME_NONE, nullptr},
        {"a value tagged 10", (As3Value)(uintptr_t)point + 2, nullptr},
        {"the none value", AS3_NONE, nullptr},
        {"null QName", 0, nullptr},
    };
    // The value tagged 10 is the registered QName's own pointer plus 2, so a lookup that stripped
    // the tag without checking it would wrongly find cls(1).
    for (const Case &k : cases) EXPECT_EQ(as3vm_classmap_find_multiname(vm, k.name), k.found) << k.what;
}

TEST_F(As3ClassMapTest, AKeyInsertedTwiceKeepsBothEntriesAndFindsTheFirst) {
    As3QName *key = qname("Twice");
    as3vm_classmap_insert(vm, key, cls(1));
    as3vm_classmap_insert(vm, key, cls(2));
    EXPECT_EQ(vm->class_map.count, 2);
    EXPECT_EQ(as3vm_classmap_find(vm, key), cls(1));
}

TEST_F(As3ClassMapTest, GrowthDropsEntriesWithoutAClass) {
    as3vm_classmap_insert(vm, qname("Kept"), cls(1));
    as3vm_classmap_insert(vm, qname("Dropped"), nullptr);
    // Called directly, since two entries are far below the limit of 384: capacity goes from 512 to
    // 1024 while the count falls from 2 to 1.
    as3vm_classmap_grow(vm);
    EXPECT_EQ(vm->class_map.capacity, 1024);
    EXPECT_EQ(vm->class_map.count, 1);
    EXPECT_EQ(as3vm_classmap_find(vm, qname("Kept")), cls(1));
}

TEST_F(As3ClassMapTest, AsciiNamesAreInternedAndStaticNumbersArePermanent) {
    As3Namespace *a = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "flash.events");
    // Equal pointers, not just equal text, show that both helpers reach the same interned
    // namespace.
    EXPECT_EQ(a, ns(AS3_NS_PUBLIC, "flash.events"));
    EXPECT_EQ(as3vm_make_qname_ascii(vm, a, "Event"), qname("Event", a));
    // A byte above 127 widens sign-extended, so only ASCII keeps its meaning.
    As3InternedString *wide = as3vm_make_qname_ascii(vm, pub(), "\xe9")->name;
    ASSERT_EQ(as3_interned_length(wide), 1u);
    // As a signed char the byte 0xE9 is -23, and -23 in 16 bits is 65536 - 23 = 0xFFE9.
    EXPECT_EQ(as3_interned_units(wide)[0], 0xFFE9);

    As3Value n = as3vm_make_static_number(vm, 2.5);
    ASSERT_TRUE(as3_is_object(n));
    const As3Number *box = (const As3Number *)as3_to_object(n);
    EXPECT_EQ(box->header.kind, AS3_KIND_NUMBER);
    EXPECT_EQ(box->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(box->header.words.size, 2);
    // Exact comparison is sound because 2.5 has an exact binary representation.
    EXPECT_EQ(box->value, 2.5);
}

}  // namespace
