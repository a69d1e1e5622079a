// Property tables: value hashing and key equality, probing, insertion with growth and rebuilds, deletion
// and reinsertion, copy-on-write sharing, the don't-enumerate flags, raw and sealed insertion of names,
// the global name table, the lookups by QName, multiname and local name with their ambiguity rules, the
// forgetting of property-cache entries, and all of it across minor collections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "as3_test_names.h"
#include "as3vm_access.h"

namespace {

uint32_t reference_mix(uint32_t x) {
    x ^= x << 3;
    x += x >> 5;
    x ^= x << 2;
    x += x >> 15;
    return x ^ (x << 10);
}

uint32_t reference_number_hash(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    uint32_t low = (uint32_t)b, x = (uint32_t)(b >> 32) ^ low;
    uint32_t y = (x << 5) + (x >> 5);
    return (y >> 12) + (y << 12) + low;
}

uint32_t home_of(uint32_t h, uint32_t capacity) { return h & (capacity - 2); }
uint32_t step_of(uint32_t h) { return (((h << 16) | (h >> 16)) & ~1u) | 2u; }

const As3Value P1 = as3_from_small_int(1), P2 = as3_from_small_int(2);
const As3Value T1 = as3_slot_ref(1), T2 = as3_slot_ref(2);

class As3Props : public As3NamesTest {
protected:
    // A value kept alive (and followed when it moves) by a strong handle.
    struct Kept {
        As3Value *slot;
        As3Value get() const { return *slot; }
    };
    Kept keep(As3Value v) { return Kept{as3vm_handle_alloc(vm, v, 0)}; }

    As3Value empty_table(uint32_t capacity) { return as3vm_table_copy(vm, 0, capacity); }
    As3Value object_with_table(As3Value table) {
        as3vm_root_push(vm, table);
        As3Value o = lumo_new_bare_object(vm, AS3_KIND_OBJECT);
        table = as3vm_root_pop(vm);
        As3TraitObject *t = as3_trait_object(o);
        lumo_gc_store(vm, &t->header, &t->table, table);
        return o;
    }
    As3Value object_with_capacity(uint32_t capacity) { return object_with_table(empty_table(capacity)); }

    static As3PropertyTable *table_of(As3Value object) { return as3_table(as3_trait_object(object)->table); }
    static uint32_t capacity_of(As3Value object) { return as3_table_capacity(table_of(object)); }
    static int32_t count_of(As3Value object) { return table_of(object)->count; }

    // Pairs placed in index order (not by their hashes), for the lookups that scan.
    As3Value scan_table(const std::vector<std::pair<As3QName *, As3Value>> &pairs) {
        uint32_t capacity = 4;
        while (capacity < 2 * pairs.size() + 2) capacity *= 2;
        As3Value table = empty_table(capacity);
        As3PropertyTable *t = as3_table(table);
        for (size_t i = 0; i < pairs.size(); i++) {
            as3_table_pairs(t)[2 * i] = as3_qname_key(pairs[i].first);
            as3_table_pairs(t)[2 * i + 1] = pairs[i].second;
            t->count -= 2;
        }
        return table;
    }

    // The count matches the filled pairs, and every live key is found at its own pair.
    void expect_consistent(As3Value object) {
        As3PropertyTable *t = table_of(object);
        uint32_t filled = 0;
        for (uint32_t i = 0; i < as3_table_capacity(t); i += 2) {
            As3Value k = as3_table_pairs(t)[i];
            if (k == AS3_NONE) continue;
            filled++;
            if (k == AS3_DELETED) {
                EXPECT_EQ(as3_table_pairs(t)[i + 1], AS3_UNDEFINED);
                continue;
            }
            EXPECT_EQ(as3vm_table_find(as3_trait_object(object)->table, k), &as3_table_pairs(t)[i + 1]) << i;
        }
        EXPECT_EQ(t->count, -2 * (int32_t)filled);
    }

    As3Value make_closure(void *method, As3Value receiver, void *entry) {
        as3vm_root_push(vm, receiver);
        As3MethodClosure *c = (As3MethodClosure *)lumo_gc_alloc(vm, AS3_CLOSURE_WORDS);
        receiver = as3vm_root_pop(vm);
        c->header.kind = AS3_KIND_METHOD_CLOSURE;
        c->header.extra = c->header.spare = 0;
        c->header.words.size = AS3_CLOSURE_WORDS;
        c->header.words.traced = 1;
        c->method = (As3Method *)method;
        c->call_entry = entry;
        c->receiver = 0;
        lumo_gc_store(vm, &c->header, &c->receiver, receiver);
        return as3_from_object(c);
    }

    // o[k] = v as a String-key store makes it, the key being the interned String of the QName's local name.
    int32_t key_set(As3Value object, As3QName *q, As3Value value) {
        return as3vm_key_set(vm, q->ns, &object, as3_interned_value(q->name), &value);
    }

    // A class's table of traits, shared by its instances until their first write.
    As3Value class_table(const std::vector<std::pair<As3QName *, As3Value>> &names, uint32_t capacity = 16) {
        As3Value table = empty_table(capacity);
        for (const auto &n : names) as3vm_table_add_name(table, n.first, n.second);
        as3_table(table)->header.extra |= AS3_TABLE_SHARED;
        return table;
    }
};

// ---- hashing and equality ----

TEST_F(As3Props, HashConstantsOfEveryKindOfKey) {
    EXPECT_EQ(as3vm_hash_value(AS3_UNDEFINED), 0x11111111u);
    EXPECT_EQ(as3vm_hash_value(AS3_NULL), 0x22222222u);
    EXPECT_EQ(as3vm_hash_value(AS3_TRUE), 0x33333333u);
    EXPECT_EQ(as3vm_hash_value(AS3_FALSE), 0x44444444u);
    EXPECT_EQ(as3vm_hash_value(0), 0u);
    for (int64_t n : {1LL, -1LL, 7LL, 1000000LL, AS3_SMALL_INT_MIN, AS3_SMALL_INT_MAX}) {
        As3Value w = as3_from_small_int(n);
        EXPECT_EQ(as3vm_hash_value(w), reference_mix((uint32_t)(w >> 32) ^ (uint32_t)w)) << n;
    }
    for (double d : {0.5, -0.0, 1e300, -2.25, 4294967296.0}) {
        As3Value v = lumo_box_number(vm, d);
        EXPECT_EQ(as3vm_hash_value(v), reference_number_hash(d)) << d;
    }
    EXPECT_EQ(as3vm_hash_value(AS3_NAN), reference_number_hash(NAN));
    EXPECT_EQ(as3vm_hash_value(AS3_INFINITY), reference_number_hash(INFINITY));

    EXPECT_EQ(as3vm_hash_value(lumo_new_string_utf16(vm, (const lumo_char16 *)u"hello", 5)), (uint32_t)'h');
    EXPECT_EQ(as3vm_hash_value(as3_interned_value(intern("world"))), (uint32_t)'w');
    As3Namespace *space = ns(AS3_NS_PUBLIC, "flash.utils");
    EXPECT_EQ(as3vm_hash_value(as3_from_object(space)), space->uri->hash);
    As3QName *q = qname("length");
    EXPECT_EQ(as3vm_hash_value(as3_qname_key(q)), q->hash);

    static int method, entry;
    As3Value closure = make_closure(&method, AS3_NULL, (void *)((uintptr_t)&entry | 0x300000000ull));
    EXPECT_EQ(as3vm_hash_value(closure), (uint32_t)(uintptr_t)&entry);
    As3Value function = as3vm_new_trait_object(vm, AS3_KIND_FUNCTION, AS3_FUNCTION_WORDS, 2, nullptr);
    as3_trait_object(function)->call_or_hash = 0x123456789ull;
    EXPECT_EQ(as3vm_hash_value(function), 0x23456789u);
}

TEST_F(As3Props, ObjectsDrawALazyHashOnceAndInternalKindsAreNeverHashed) {
    for (uint32_t kind : {32u, 33u, 35u, 36u, 37u, 38u, 39u}) {
        As3Value o = lumo_new_bare_object(vm, kind);
        EXPECT_EQ(as3_trait_object(o)->call_or_hash, 0u);
        uint32_t h = as3vm_hash_value(o);
        EXPECT_NE(h, 0u) << kind;
        EXPECT_EQ(as3_trait_object(o)->call_or_hash, (uint64_t)h) << kind;
        EXPECT_EQ(as3vm_hash_value(o), h) << kind;
    }
    for (uint32_t kind : {40u, 41u}) {
        As3Value o = lumo_new_bare_object(vm, kind);
        EXPECT_EQ(as3vm_hash_value(o), 0u) << kind;
        EXPECT_EQ(as3_trait_object(o)->call_or_hash, 0u) << kind;
    }
}

TEST_F(As3Props, ClosuresMatchByBindingAndStringsByIdentity) {
    static int method_a, method_b, entry;
    Kept receiver = keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    Kept other = keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    Kept c1 = keep(make_closure(&method_a, receiver.get(), &entry));
    Kept c2 = keep(make_closure(&method_a, receiver.get(), &entry));
    Kept c3 = keep(make_closure(&method_a, other.get(), &entry));
    Kept c4 = keep(make_closure(&method_b, receiver.get(), &entry));
    EXPECT_TRUE(as3vm_keys_equal(c1.get(), c2.get()));
    EXPECT_FALSE(as3vm_keys_equal(c1.get(), c3.get()));
    EXPECT_FALSE(as3vm_keys_equal(c1.get(), c4.get()));

    Kept s1 = keep(lumo_new_string_utf16(vm, (const lumo_char16 *)u"key", 3));
    Kept s2 = keep(lumo_new_string_utf16(vm, (const lumo_char16 *)u"key", 3));
    EXPECT_TRUE(as3vm_keys_equal(s1.get(), s1.get()));
    EXPECT_FALSE(as3vm_keys_equal(s1.get(), s2.get()));

    // As Dictionary keys.
    Kept dict = keep(object_with_capacity(0));
    as3vm_table_put(vm, dict.get(), c1.get(), P1);
    as3vm_table_put(vm, dict.get(), s1.get(), P2);
    EXPECT_EQ(as3vm_table_get(dict.get(), c2.get()), P1);
    EXPECT_EQ(as3vm_table_get(dict.get(), c3.get()), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get(dict.get(), c4.get()), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get(dict.get(), s1.get()), P2);
    EXPECT_EQ(as3vm_table_get(dict.get(), s2.get()), (As3Value)AS3_NONE);
    // Updating through an equal closure replaces the value of the same pair.
    as3vm_table_put(vm, dict.get(), c2.get(), P2);
    EXPECT_EQ(as3vm_table_get(dict.get(), c1.get()), P2);
    EXPECT_EQ(count_of(dict.get()), -4);
    EXPECT_EQ(as3vm_table_delete(vm, dict.get(), c2.get()), 1);
    EXPECT_EQ(as3vm_table_get(dict.get(), c1.get()), (As3Value)AS3_NONE);
}

// ---- probing, insertion and growth ----

TEST_F(As3Props, PairsAreProbedFromTheHomePairByAnOddNumberOfPairs) {
    As3Value o = object_with_capacity(16);
    // Two small integers with the same home pair: the second goes one step of its own further.
    int32_t a = 0, b = -1;
    for (int32_t n = 1; n < 10000 && b < 0; n++)
        if (home_of(as3vm_hash_value(as3_from_small_int(n)), 16) == home_of(as3vm_hash_value(0), 16)) b = n;
    ASSERT_GT(b, 0);
    uint32_t ha = as3vm_hash_value(as3_from_small_int(a)), hb = as3vm_hash_value(as3_from_small_int(b));
    EXPECT_EQ(as3vm_table_put(vm, o, as3_from_small_int(a), P1), (int32_t)home_of(ha, 16) + 1);
    EXPECT_EQ(as3vm_table_put(vm, o, as3_from_small_int(b), P2), (int32_t)((home_of(hb, 16) + step_of(hb)) & 14) + 1);
    EXPECT_EQ(as3vm_table_get(o, as3_from_small_int(a)), P1);
    EXPECT_EQ(as3vm_table_get(o, as3_from_small_int(b)), P2);
    // The step is an odd number of pairs whatever the hash, so a probe visits every pair.
    for (uint32_t h : {0u, 1u, 0xFFFFFFFFu, 0x00010000u, 0x12345678u}) EXPECT_EQ(step_of(h) % 4, 2u);
    EXPECT_EQ(as3vm_table_put(vm, o, as3_from_small_int(a), P2), (int32_t)home_of(ha, 16) + 1);
    EXPECT_EQ(count_of(o), -4);
    expect_consistent(o);
}

TEST_F(As3Props, GrowthAndRebuildFollowTheLoadArithmetic) {
    // Capacity 0: the first insertion makes an 8-word table.
    Kept zero = keep(object_with_capacity(0));
    EXPECT_EQ(capacity_of(zero.get()), 0u);
    as3vm_table_put(vm, zero.get(), as3_from_small_int(1), P1);
    EXPECT_EQ(capacity_of(zero.get()), 8u);
    EXPECT_EQ(count_of(zero.get()), -2);

    // Eight words take three insertions; the fourth doubles with three live pairs.
    Kept full = keep(object_with_capacity(8));
    for (int32_t k = 1; k <= 3; k++) as3vm_table_put(vm, full.get(), as3_from_small_int(k), P1);
    EXPECT_EQ(capacity_of(full.get()), 8u);
    EXPECT_EQ(count_of(full.get()), -6);
    As3Value before = as3_trait_object(full.get())->table;
    as3vm_table_put(vm, full.get(), as3_from_small_int(4), P2);
    EXPECT_EQ(capacity_of(full.get()), 16u);
    EXPECT_EQ(count_of(full.get()), -8);
    EXPECT_NE(as3_trait_object(full.get())->table, before);
    for (int32_t k = 1; k <= 4; k++) EXPECT_NE(as3vm_table_get(full.get(), as3_from_small_int(k)), (As3Value)AS3_NONE);

    // At the limit, deleted pairs that outnumber the live ones are dropped in place: the same table, eight
    // words; live pairs that are at least as many double it.
    const struct {
        std::vector<int32_t> deleted;
        uint32_t capacity;
        bool same_table;
        int32_t count;
    } limit[] = {{{2}, 16, false, -6}, {{1, 3}, 8, true, -4}};
    for (const auto &l : limit) {
        Kept holed = keep(object_with_capacity(8));
        for (int32_t k = 1; k <= 3; k++) as3vm_table_put(vm, holed.get(), as3_from_small_int(k), P1);
        for (int32_t k : l.deleted) EXPECT_EQ(as3vm_table_delete(vm, holed.get(), as3_from_small_int(k)), 1);
        EXPECT_EQ(count_of(holed.get()), -6);
        As3Value table = as3_trait_object(holed.get())->table;
        as3vm_table_put(vm, holed.get(), as3_from_small_int(4), P2);
        EXPECT_EQ(capacity_of(holed.get()), l.capacity);
        EXPECT_EQ(as3_trait_object(holed.get())->table == table, l.same_table);
        EXPECT_EQ(count_of(holed.get()), l.count);
        for (int32_t k : l.deleted) EXPECT_EQ(as3vm_table_get(holed.get(), as3_from_small_int(k)), (As3Value)AS3_NONE);
        EXPECT_EQ(as3vm_table_get(holed.get(), as3_from_small_int(4)), P2);
        expect_consistent(holed.get());
    }

    // Insertions a table takes before the next one rebuilds it: room while (20 x E) / 8 + 2 < capacity.
    const struct {
        uint32_t capacity, insertions;
    } room[] = {{8, 3}, {16, 6}, {32, 12}, {64, 25}};
    for (const auto &r : room) {
        Kept t = keep(object_with_capacity(r.capacity));
        for (uint32_t k = 0; k < r.insertions; k++) as3vm_table_put(vm, t.get(), as3_from_small_int((int32_t)k), P1);
        EXPECT_EQ(capacity_of(t.get()), r.capacity);
        as3vm_table_put(vm, t.get(), as3_from_small_int(-1), P1);
        EXPECT_EQ(capacity_of(t.get()), 2 * r.capacity) << r.capacity;
    }

    // Many insertions: every key stays reachable and the load stays within the rule.
    Kept many = keep(object_with_capacity(0));
    for (int32_t k = 0; k < 2000; k++)
        as3vm_table_put(vm, many.get(), as3_from_small_int(k * 7), as3_from_small_int(k));
    uint32_t capacity = capacity_of(many.get());
    EXPECT_EQ(capacity & (capacity - 1), 0u);
    EXPECT_LT((20u * 2000u) / 8u, capacity);
    for (int32_t k = 0; k < 2000; k++)
        ASSERT_EQ(as3vm_table_get(many.get(), as3_from_small_int(k * 7)), as3_from_small_int(k)) << k;
    expect_consistent(many.get());
}

// A churn of stores and deletes of distinct keys (the key of a hundred stores ago deleted at each store)
// rebuilds the table where it is and replaces it only to double it, keeping every live pair, its young value
// and its don't-enumerate flag; an old table of logged slots included.
TEST_F(As3Props, AChurnOfStoresAndDeletesRebuildsInPlaceAndReplacesTheTableOnlyToGrow) {
    for (uint32_t start : {0u, 2u * AS3_GC_SLOT_LOG_WORDS}) {
        if (start) lumo_gc_set_suspended(vm, 1);
        Kept o = keep(object_with_capacity(start));
        if (start) lumo_gc_set_suspended(vm, 0);
        As3QName *hidden = qname("hidden");
        as3vm_table_put(vm, o.get(), as3_qname_key(hidden), P1);
        ASSERT_EQ(as3vm_dyntable_set_dontenum(vm, o.get(), hidden), 1);
        const int32_t alive = 100, stores = 20000;
        std::vector<Kept> values;
        int32_t replaced = 0;
        As3Value table = as3_trait_object(o.get())->table;
        for (int32_t i = 0; i < stores; i++) {
            // Young Strings as values, so that a rebuild moves values no collection has seen yet.
            std::u16string text = as3_u16("v" + std::to_string(i));
            As3Value v = lumo_new_string_utf16(vm, (const lumo_char16 *)text.data(), (int32_t)text.size());
            as3vm_table_put(vm, o.get(), as3_from_small_int(i), v);
            if (i >= alive) {
                ASSERT_EQ(as3vm_table_delete(vm, o.get(), as3_from_small_int(i - alive)), 1) << i;
            }
            if (as3_trait_object(o.get())->table != table) {
                replaced++;
                table = as3_trait_object(o.get())->table;
            }
        }
        // The old table never moves: it was never replaced. The young one grows to what a hundred live pairs
        // need, and no further.
        if (start) {
            EXPECT_EQ(replaced, 0);
        }
        EXPECT_EQ(capacity_of(o.get()), 2u * AS3_GC_SLOT_LOG_WORDS) << start;
        lumo_gc_collect(vm);
        for (int32_t i = stores - alive; i < stores; i++) {
            As3Value v = as3vm_table_get(o.get(), as3_from_small_int(i));
            ASSERT_TRUE(as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING) << i;
            int32_t length = 0;
            const lumo_char16 *units = as3vm_string_units(v, &length);
            EXPECT_EQ(std::u16string((const char16_t *)units, (size_t)length), as3_u16("v" + std::to_string(i)));
        }
        EXPECT_EQ(as3vm_table_get(o.get(), as3_from_small_int(stores - alive - 1)), (As3Value)AS3_NONE);
        EXPECT_EQ(as3vm_property_is_enumerable(o.get(), hidden), 0);
        expect_consistent(o.get());
        EXPECT_EQ(as3_test_heap_fault(vm), "");
    }
}

TEST_F(As3Props, TheStaticEmptyTableGainsRoomOnTheFirstInsertion) {
    // Objects start with the shared two-word empty table; the first write must not rebuild it forever.
    Kept o = keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    As3Value shared = as3_trait_object(o.get())->table;
    ASSERT_EQ(as3_table_capacity(as3_table(shared)), 2u);
    ASSERT_TRUE(as3_table(shared)->header.extra & AS3_TABLE_SHARED);
    as3vm_table_put(vm, o.get(), as3_qname_key(qname("a")), P1);
    EXPECT_NE(as3_trait_object(o.get())->table, shared);
    EXPECT_EQ(capacity_of(o.get()), 8u);
    EXPECT_FALSE(table_of(o.get())->header.extra & AS3_TABLE_SHARED);
    EXPECT_EQ(as3_table_pairs(as3_table(shared))[0], (As3Value)AS3_NONE);
    EXPECT_EQ(as3_table(shared)->count, 0);
}

TEST_F(As3Props, DeletingAndReinsertingReusesThePairWithoutChangingTheCount) {
    Kept o = keep(object_with_capacity(16));
    As3Value k1 = as3_qname_key(qname("k1")), k2 = as3_qname_key(qname("k2"));
    int32_t at = as3vm_table_put(vm, o.get(), k1, P1);
    as3vm_table_put(vm, o.get(), k2, P2);
    EXPECT_EQ(as3vm_table_delete(vm, o.get(), as3_qname_key(qname("absent"))), 0);
    EXPECT_EQ(as3vm_table_delete(vm, o.get(), k1), 1);
    EXPECT_EQ(as3vm_table_delete(vm, o.get(), k1), 0);
    EXPECT_EQ(as3_table_pairs(table_of(o.get()))[at - 1], (As3Value)AS3_DELETED);
    EXPECT_EQ(as3_table_pairs(table_of(o.get()))[at], AS3_UNDEFINED);
    EXPECT_EQ(as3vm_table_get(o.get(), k1), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get(o.get(), k2), P2);
    EXPECT_EQ(count_of(o.get()), -4);
    EXPECT_EQ(as3vm_table_put(vm, o.get(), k1, P2), at);
    EXPECT_EQ(count_of(o.get()), -4);
    EXPECT_EQ(as3vm_table_get(o.get(), k1), P2);

    // A key placed past a deleted pair on its probe is still found, and is not inserted twice.
    Kept p = keep(object_with_capacity(32));
    uint32_t h0 = as3vm_hash_value(0);
    std::vector<int32_t> same_home = {0};
    for (int32_t n = 1; same_home.size() < 3; n++)
        if (home_of(as3vm_hash_value(as3_from_small_int(n)), 32) == home_of(h0, 32)) same_home.push_back(n);
    for (int32_t n : same_home) as3vm_table_put(vm, p.get(), as3_from_small_int(n), as3_from_small_int(n));
    as3vm_table_delete(vm, p.get(), 0);
    EXPECT_EQ(as3vm_table_get(p.get(), as3_from_small_int(same_home[2])), as3_from_small_int(same_home[2]));
    as3vm_table_put(vm, p.get(), as3_from_small_int(same_home[2]), P1);
    EXPECT_EQ(count_of(p.get()), -6);
    EXPECT_EQ(as3vm_table_get(p.get(), as3_from_small_int(same_home[2])), P1);
    expect_consistent(p.get());
}

// A lookup by QName (a name argument, or a name's cached QName) probes as the lookup by key word does: the
// same value word for names present, after deleted pairs on their probe, absent, and in a table without an
// empty pair.
TEST_F(As3Props, LookupsByQNameFindWhatTheKeyLookupFinds) {
    Kept o = keep(object_with_capacity(32));
    std::vector<As3QName *> names;
    for (int32_t i = 0; i < 40; i++) names.push_back(qname("q" + std::to_string(i)));
    for (int32_t i = 0; i < 12; i++) as3vm_table_put(vm, o.get(), as3_qname_key(names[i]), as3_from_small_int(i));
    for (int32_t i = 0; i < 12; i += 3) as3vm_table_delete(vm, o.get(), as3_qname_key(names[i]));
    expect_consistent(o.get());
    int32_t found = 0;
    for (As3QName *q : names) {
        As3Value table = as3_trait_object(o.get())->table;
        As3Value *by_key = as3vm_table_find(table, as3_qname_key(q));
        EXPECT_EQ(as3vm_table_find_name(vm, table, (As3Value)(uintptr_t)q), by_key) << as3_interned_length(q->name);
        EXPECT_EQ(as3vm_table_get_name(vm, table, (As3Value)(uintptr_t)q), by_key ? *by_key : (As3Value)AS3_NONE);
        EXPECT_EQ(as3vm_table_get_name(vm, table, as3_interned_name(q->name)), by_key ? *by_key : (As3Value)AS3_NONE);
        found += by_key != nullptr;
    }
    EXPECT_EQ(found, 8);
    EXPECT_EQ(as3vm_table_find_name(vm, as3_trait_object(o.get())->table, 0), nullptr) << "no name";
    EXPECT_EQ(as3vm_table_find_name(vm, AS3_UNDEFINED, (As3Value)(uintptr_t)names[1]), nullptr) << "no table";

    // Every pair taken by another name: the probe visits each pair once and ends.
    Kept full = keep(empty_table(8));
    As3PropertyTable *t = as3_table(full.get());
    for (int32_t i = 0; i < 4; i++) {
        as3_table_pairs(t)[2 * i] = as3_qname_key(names[20 + i]);
        as3_table_pairs(t)[2 * i + 1] = as3_from_small_int(i);
    }
    t->count = -8;
    for (int32_t i = 0; i < 4; i++)
        EXPECT_EQ(as3vm_table_find_name(vm, full.get(), (As3Value)(uintptr_t)names[20 + i]),
                  as3vm_table_find(full.get(), as3_qname_key(names[20 + i])));
    EXPECT_EQ(as3vm_table_find_name(vm, full.get(), (As3Value)(uintptr_t)names[30]), nullptr);
}

// ---- copy-on-write ----

TEST_F(As3Props, InstancesShareTheirClassTableUntilTheirFirstWrite) {
    As3QName *x = qname("x"), *y = qname("y"), *dyn = qname("dyn");
    Kept shared = keep(class_table({{x, as3_slot_ref(0)}, {y, as3_method_ref(3)}}));
    Kept a = keep(object_with_table(shared.get()));
    Kept b = keep(object_with_table(shared.get()));
    EXPECT_EQ(as3vm_table_get(a.get(), as3_qname_key(y)), as3_method_ref(3));

    as3vm_table_put(vm, a.get(), as3_qname_key(dyn), P1);
    EXPECT_NE(as3_trait_object(a.get())->table, shared.get());
    EXPECT_EQ(as3_trait_object(b.get())->table, shared.get());
    EXPECT_FALSE(table_of(a.get())->header.extra & AS3_TABLE_SHARED);
    EXPECT_EQ(capacity_of(a.get()), 16u);
    EXPECT_EQ(as3vm_table_get(a.get(), as3_qname_key(dyn)), P1);
    EXPECT_EQ(as3vm_table_get(a.get(), as3_qname_key(x)), as3_slot_ref(0));
    EXPECT_EQ(as3vm_table_get(b.get(), as3_qname_key(dyn)), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_find(shared.get(), as3_qname_key(dyn)), nullptr);
    EXPECT_EQ(as3_table(shared.get())->count, -4);
    expect_consistent(a.get());

    // Deleting from a shared table copies it first as well.
    EXPECT_EQ(as3vm_table_delete(vm, b.get(), as3_qname_key(x)), 1);
    EXPECT_NE(as3_trait_object(b.get())->table, shared.get());
    EXPECT_NE(as3vm_table_find(shared.get(), as3_qname_key(x)), nullptr);
}

TEST_F(As3Props, CopiesKeepSealingWeakKeysAndDontEnumFlagsButNotSharing) {
    As3QName *x = qname("x"), *y = qname("y");
    Kept source = keep(object_with_capacity(8));
    as3vm_table_put(vm, source.get(), as3_qname_key(x), P1);
    as3vm_table_put(vm, source.get(), as3_qname_key(y), P2);
    EXPECT_EQ(as3vm_dyntable_set_dontenum(vm, source.get(), y), 1);
    As3PropertyTable *t = table_of(source.get());
    t->header.extra |= AS3_TABLE_SEALED | AS3_TABLE_SHARED;
    t->weak_link = 1;

    Kept copy = keep(as3vm_table_copy(vm, as3_trait_object(source.get())->table, 32));
    As3PropertyTable *c = as3_table(copy.get());
    EXPECT_EQ(as3_table_capacity(c), 32u);
    EXPECT_EQ(c->header.extra, AS3_TABLE_SEALED);
    EXPECT_EQ(c->weak_link, 1u);
    EXPECT_EQ(c->count, -4);
    ASSERT_TRUE(as3_is_object(c->extra));
    EXPECT_NE(c->extra, table_of(source.get())->extra);
    Kept holder = keep(object_with_table(copy.get()));
    EXPECT_EQ(as3vm_property_is_enumerable(holder.get(), x), 1);
    EXPECT_EQ(as3vm_property_is_enumerable(holder.get(), y), 0);

    Kept clone = keep(as3vm_table_clone(vm, copy.get()));
    EXPECT_EQ(as3_table_capacity(as3_table(clone.get())), 32u);
    EXPECT_EQ(as3_table(clone.get())->weak_link, 1u);
    Kept plain = keep(as3vm_table_clone(vm, empty_table(8)));
    EXPECT_EQ(as3_table(plain.get())->weak_link, 0u);
    EXPECT_EQ(as3_table(plain.get())->extra, 0u);
}

TEST_F(As3Props, DeleteAtOnASharedTableDeletesThatKeyInTheCopy) {
    // Two names with one home pair where the copy, filled in index order, swaps their pairs.
    std::vector<As3QName *> names;
    for (int i = 0; i < 400; i++) names.push_back(qname("n" + std::to_string(i)));
    As3QName *first = nullptr, *second = nullptr;
    for (As3QName *p : names) {
        for (As3QName *q : names) {
            uint32_t hp = p->hash, hq = q->hash;
            if (p == q || home_of(hp, 8) != home_of(hq, 8)) continue;
            if (((home_of(hq, 8) + step_of(hq)) & 6) < home_of(hp, 8)) {
                first = p;
                second = q;
                break;
            }
        }
        if (first) break;
    }
    ASSERT_NE(first, nullptr);
    Kept shared = keep(class_table({{first, P1}, {second, P2}}, 8));
    int32_t index = (int32_t)home_of(first->hash, 8);
    ASSERT_EQ(as3_table_pairs(as3_table(shared.get()))[index], as3_qname_key(first));
    Kept o = keep(object_with_table(shared.get()));
    as3vm_table_delete_at(vm, o.get(), index);
    EXPECT_NE(as3_trait_object(o.get())->table, shared.get());
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(first)), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(second)), P2);
    expect_consistent(o.get());

    // On an unshared table the pair at the index goes.
    int32_t at = as3vm_table_put(vm, o.get(), as3_qname_key(first), P1) - 1;
    as3vm_table_delete_at(vm, o.get(), at);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(first)), (As3Value)AS3_NONE);
    EXPECT_EQ(as3_table_pairs(table_of(o.get()))[at], (As3Value)AS3_DELETED);
}

// ---- don't-enumerate flags ----

TEST_F(As3Props, DontEnumFlagsAreMadeOnFirstUseAndFollowThePairs) {
    As3QName *a = qname("a"), *b = qname("b"), *slot = qname("slot");
    Kept o = keep(object_with_capacity(8));
    as3vm_table_put(vm, o.get(), as3_qname_key(a), P1);
    as3vm_table_put(vm, o.get(), as3_qname_key(b), P2);
    as3vm_table_put(vm, o.get(), as3_qname_key(slot), as3_slot_ref(4));
    EXPECT_EQ(table_of(o.get())->extra, 0u);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), a), 1);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), slot), 0);  // trait references never enumerate
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), qname("absent")), 0);
    EXPECT_EQ(as3vm_property_is_enumerable(P1, a), 0);

    EXPECT_EQ(as3vm_dyntable_set_dontenum(vm, o.get(), qname("absent")), 0);
    EXPECT_EQ(table_of(o.get())->extra, 0u);
    EXPECT_EQ(as3vm_dyntable_set_dontenum(vm, o.get(), a), 1);
    As3Value flags = table_of(o.get())->extra;
    ASSERT_TRUE(as3_is_object(flags));
    EXPECT_EQ(as3_kind_of(flags), (uint32_t)AS3_KIND_CHARS);
    EXPECT_EQ(((As3Chars *)as3_to_object(flags))->length, capacity_of(o.get()) / 2);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), a), 0);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), b), 1);

    // Growth carries the flags to the new pairs.
    for (int32_t k = 0; k < 40; k++) as3vm_table_put(vm, o.get(), as3_from_small_int(k), P1);
    EXPECT_GE(capacity_of(o.get()), 64u);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), a), 0);
    EXPECT_EQ(as3vm_property_is_enumerable(o.get(), b), 1);

    // On a shared table the flag lands in the object's own copy.
    Kept shared = keep(class_table({{a, P1}, {b, P2}}));
    Kept instance = keep(object_with_table(shared.get()));
    EXPECT_EQ(as3vm_dyntable_set_dontenum(vm, instance.get(), b), 1);
    EXPECT_NE(as3_trait_object(instance.get())->table, shared.get());
    EXPECT_EQ(as3vm_property_is_enumerable(instance.get(), b), 0);
    EXPECT_EQ(as3vm_property_is_enumerable(instance.get(), a), 1);
    EXPECT_EQ(as3_table(shared.get())->extra, 0u);
}

// ---- names as keys ----

TEST_F(As3Props, RawAndSealedInsertionOfNames) {
    As3QName *a = qname("ra"), *b = qname("rb"), *c = qname("rc", ns(AS3_NS_PROTECTED, "p"));
    Kept table = keep(empty_table(8));
    as3vm_table_add_name(table.get(), a, as3_slot_ref(0));
    Kept value = keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    as3vm_table_add_name_barriered(vm, table.get(), b, value.get());
    EXPECT_EQ(as3_table(table.get())->count, -4);
    EXPECT_EQ(*as3vm_table_find(table.get(), as3_qname_key(a)), as3_slot_ref(0));
    EXPECT_EQ(*as3vm_table_find(table.get(), as3_qname_key(b)), value.get());
    EXPECT_EQ(a->name->qname_cache, (uint64_t)(uintptr_t)a);
    EXPECT_EQ(as3_table_pairs(as3_table(table.get()))[home_of(a->hash, 8)], as3_qname_key(a));

    Kept sealed = keep(object_with_capacity(8));
    table_of(sealed.get())->header.extra |= AS3_TABLE_SEALED;
    EXPECT_EQ(as3vm_table_put_name(vm, sealed.get(), c, P1), 0);
    EXPECT_EQ(as3vm_table_get(sealed.get(), as3_qname_key(c)), (As3Value)AS3_NONE);
    EXPECT_EQ(c->name->qname_cache, 0u);
    Kept open = keep(object_with_capacity(8));
    EXPECT_EQ(as3vm_table_put_name(vm, open.get(), c, P1), 1);
    EXPECT_EQ(as3vm_table_get(open.get(), as3_qname_key(c)), P1);
    EXPECT_EQ(c->name->qname_cache, (uint64_t)(uintptr_t)c);
}

// Names put through as3vm_table_put_name and stored as String keys (as3vm_key_set) take, in one probe, the very
// pair that the general insertion takes: over a churn of puts, stores and deletes on tables that start empty,
// small, shared or of capacity 0, both tables stay equal word for word with a twin that only as3vm_table_put
// and as3vm_table_delete change (the same count, capacity and pairs: the first deleted or empty pair on the
// probe is reused, the key is never added twice past a deleted pair, a full table grows or rebuilds).
TEST_F(As3Props, NamesJoinInOneProbeThePairTheGeneralInsertionWouldTake) {
    std::vector<As3QName *> names;
    for (int32_t i = 0; i < 48; i++) names.push_back(qname("n" + std::to_string(i)));
    auto same = [&](As3Value a, As3Value b, const std::string &at) {
        As3PropertyTable *x = table_of(a), *y = table_of(b);
        ASSERT_EQ(as3_table_capacity(x), as3_table_capacity(y)) << at;
        ASSERT_EQ(x->count, y->count) << at;
        for (uint32_t i = 0; i < as3_table_capacity(x); i++)
            ASSERT_EQ(as3_table_pairs(x)[i], as3_table_pairs(y)[i]) << at << " word " << i;
    };
    for (uint32_t start : {0u, 8u, 16u, 64u, 1u /* shared */}) {
        for (int32_t through_set = 0; through_set < 2; through_set++) {
            Kept shared = keep(class_table({{names[40], P1}, {names[41], P2}}, 8));
            Kept a = keep(start == 1 ? object_with_table(shared.get()) : object_with_capacity(start));
            Kept b = keep(start == 1 ? object_with_table(shared.get()) : object_with_capacity(start));
            uint32_t x = 12345 + start;
            for (int32_t round = 0; round < 3000; round++) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                As3QName *q = names[(x >> 4) % (round < 1500 ? 12 : names.size())];
                As3Value v = as3_from_small_int(round);
                std::string at = std::to_string(start) + "/" + std::to_string(through_set) + " round " + std::to_string(round);
                if (x % 3 == 0) {
                    ASSERT_EQ(as3vm_table_delete(vm, a.get(), as3_qname_key(q)), as3vm_table_delete(vm, b.get(), as3_qname_key(q))) << at;
                } else if (through_set && !(table_of(a.get())->header.extra & AS3_TABLE_SHARED)) {
                    ASSERT_EQ(key_set(a.get(), q, v), 1) << at;
                    as3vm_table_put(vm, b.get(), as3_qname_key(q), v);
                } else {
                    ASSERT_EQ(as3vm_table_put_name(vm, a.get(), q, v), 1) << at;
                    as3vm_table_put(vm, b.get(), as3_qname_key(q), v);
                }
                same(a.get(), b.get(), at);
            }
            expect_consistent(a.get());
        }
    }
}

// A String-key store answers 0 and changes nothing where the general path must decide: a trait's pair, and an
// absent name of a namespace other than the public one; a plain pair of any namespace is stored. A name that
// joins a prototype is marked as one that prototypes may hold; joining an instance does not mark it.
TEST_F(As3Props, StringKeyStoresLeaveTraitsAndOtherNamespacesToTheGeneralPath) {
    As3QName *trait = qname("st"), *other = qname("so", ns(AS3_NS_PROTECTED, "p")), *plain = qname("sp");
    Kept o = keep(object_with_capacity(16));
    as3vm_table_put(vm, o.get(), as3_qname_key(trait), T1);
    EXPECT_EQ(key_set(o.get(), trait, P1), 0);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(trait)), T1);
    EXPECT_EQ(key_set(o.get(), other, P1), 0);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(other)), (As3Value)AS3_NONE);
    EXPECT_EQ(count_of(o.get()), -2);
    as3vm_table_put(vm, o.get(), as3_qname_key(other), P1);
    EXPECT_EQ(key_set(o.get(), other, P2), 1);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(other)), P2);
    EXPECT_EQ(key_set(o.get(), plain, P2), 1);
    EXPECT_EQ(as3vm_table_get(o.get(), as3_qname_key(plain)), P2);
    EXPECT_EQ(plain->name->qname_cache, (uint64_t)(uintptr_t)plain);
    EXPECT_FALSE(plain->flags & AS3_QNAME_ON_PROTOTYPE);

    Kept proto = keep(object_with_capacity(16));
    as3_to_object(proto.get())->spare = AS3_PROTOTYPE_MARK;
    ASSERT_TRUE(as3vm_is_prototype_object(proto.get()));
    As3QName *on_set = qname("pset"), *on_put = qname("pput");
    EXPECT_EQ(key_set(proto.get(), on_set, P1), 1);
    EXPECT_EQ(as3vm_table_put_name(vm, proto.get(), on_put, P1), 1);
    EXPECT_TRUE(on_set->flags & AS3_QNAME_ON_PROTOTYPE);
    EXPECT_TRUE(on_put->flags & AS3_QNAME_ON_PROTOTYPE);
}

TEST_F(As3Props, GlobalNamesMapEveryKeyOfTheObjectToIt) {
    vm->global_names = object_with_capacity(0);
    Kept global = keep(object_with_capacity(16));
    std::vector<As3QName *> names;
    for (int i = 0; i < 6; i++) {
        names.push_back(qname("g" + std::to_string(i)));
        as3vm_table_put_name(vm, global.get(), names.back(), as3_from_small_int(i));
    }
    as3vm_table_delete(vm, global.get(), as3_qname_key(names[2]));
    as3vm_register_global_names(vm, global.get());
    for (int i = 0; i < 6; i++) {
        As3Value got = as3vm_table_get(vm->global_names, as3_qname_key(names[i]));
        if (i == 2)
            EXPECT_EQ(got, (As3Value)AS3_NONE);
        else
            EXPECT_EQ(got, global.get()) << i;
    }
    EXPECT_EQ(count_of(vm->global_names), -10);
    EXPECT_EQ(as3vm_table_find(vm->global_names, AS3_DELETED), nullptr);
    expect_consistent(vm->global_names);
}

// ---- lookups by name ----

struct NameCase {
    const char *what;
    std::vector<std::pair<int, As3Value>> pairs;  // namespace number (0-2 candidates, 3 other, 4 other name)
    As3Value expected;                            // the value found, 0 for none, 1 for ambiguous
};

class As3PropsNames : public As3Props {
protected:
    As3TestSets storage;
    std::vector<As3QName *> names;  // x in three package namespaces, x in a fourth, y in the first
    As3Multiname *multiname = nullptr;

    void SetUp() override {
        As3Props::SetUp();
        As3Namespace *spaces[4] = {ns(AS3_NS_PUBLIC, "pa"), ns(AS3_NS_PUBLIC, "pb"), ns(AS3_NS_PUBLIC, "pc"),
                                   ns(AS3_NS_PUBLIC, "pd")};
        for (As3Namespace *s : spaces) names.push_back(qname("x", s));
        names.push_back(qname("y", spaces[0]));
        As3Value word = as3vm_make_multiname(vm, intern("x"), storage.make({spaces[0], spaces[1], spaces[2]}), 1);
        multiname = as3_word_multiname(word);
    }
    As3Value table_for(const NameCase &c) {
        std::vector<std::pair<As3QName *, As3Value>> pairs;
        for (const auto &p : c.pairs) pairs.push_back({names[p.first], p.second});
        return scan_table(pairs);
    }
    static As3Value outcome(As3Value *found) {
        if (!found) return 0;
        if (found == AS3_FOUND_AMBIGUOUS) return 1;
        return *found;
    }
};

TEST_F(As3PropsNames, LocalNameScanSettlesLaterMatchesByTheirKind) {
    const NameCase cases[] = {
        {"nothing", {}, 0},
        {"one plain", {{0, P1}}, P1},
        {"other names are skipped", {{4, T1}, {0, P1}}, P1},
        {"plain then trait: the trait, stop", {{0, P1}, {1, T1}, {2, T2}}, T1},
        {"trait then plain: keep, stop", {{0, T1}, {1, P1}, {2, T2}}, T1},
        {"plain then plain: the first", {{0, P1}, {1, P2}}, P1},
        {"two different traits", {{0, T1}, {1, T2}}, 1},
        {"the same trait, then a different one", {{0, T1}, {3, T1}, {2, T2}}, 1},
        {"the same trait twice", {{0, T1}, {3, T1}}, T1},
    };
    for (const auto &c : cases) {
        As3Value table = table_for(c);
        EXPECT_EQ(outcome(as3vm_table_find_local_name(table, intern("x"))), c.expected) << c.what;
        EXPECT_EQ(outcome(as3vm_table_find_name(vm, table, as3_interned_name(intern("x")))), c.expected) << c.what;
    }
}

TEST_F(As3PropsNames, MultinameScanSeesEveryCandidateBeforeDeciding) {
    const NameCase cases[] = {
        {"nothing", {}, 0},
        {"a namespace outside the set", {{3, P1}}, 0},
        {"one plain", {{3, P2}, {0, P1}}, P1},
        {"plain then trait", {{0, P1}, {1, T1}}, T1},
        {"trait then plain", {{0, T1}, {1, P1}}, T1},
        {"two plain values", {{0, P1}, {2, P2}}, 1},
        {"one plain value under two candidates", {{0, P1}, {2, P1}}, P1},
        {"one plain value twice, then another", {{0, P1}, {1, P1}, {2, P2}}, 1},
        {"two plain values, then a trait", {{0, P1}, {1, P2}, {2, T1}}, T1},
        {"two different traits", {{0, T1}, {1, T2}}, 1},
        {"a different trait after a plain one", {{0, T1}, {1, P1}, {2, T2}}, 1},
        {"the same trait twice", {{0, T1}, {2, T1}}, T1},
        {"a plain value outside the set", {{0, P1}, {3, P2}}, P1},
    };
    for (const auto &c : cases) {
        As3Value table = table_for(c);
        EXPECT_EQ(outcome(as3vm_table_find_multiname(vm, table, multiname)), c.expected) << c.what;
        As3Value got = as3vm_table_get_name(vm, table, as3_multiname_word(multiname));
        EXPECT_EQ(got, c.expected < 2 ? (As3Value)AS3_NONE : c.expected) << c.what;
    }
}

TEST_F(As3PropsNames, NameArgumentsUseTheKeyCacheOfTheirLocalName) {
    As3Value word = as3_multiname_word(multiname);
    Kept o = keep(object_with_capacity(16));

    // No key of this local name anywhere yet: the cache answers none without a scan.
    As3Value scanned = scan_table({{names[1], P1}});
    EXPECT_EQ(as3vm_table_find_name(vm, scanned, word), nullptr);
    EXPECT_EQ(outcome(as3vm_table_find_multiname(vm, scanned, multiname)), P1);

    // One QName of the name is a key: its hash lookup, when it is a candidate.
    as3vm_table_put_name(vm, o.get(), names[1], P2);
    As3Value table = as3_trait_object(o.get())->table;
    EXPECT_EQ(outcome(as3vm_table_find_name(vm, table, word)), P2);
    EXPECT_EQ(as3vm_table_get_name(vm, table, word), P2);
    EXPECT_EQ(as3vm_table_get_name(vm, table, (As3Value)(uintptr_t)names[1]), P2);
    EXPECT_EQ(as3vm_table_get_name(vm, table, (As3Value)(uintptr_t)names[0]), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get_name(vm, table, as3_interned_name(intern("x"))), P2);
    EXPECT_EQ(outcome(as3vm_table_find_name(vm, table, (As3Value)(uintptr_t)names[1])), P2);
    EXPECT_EQ(as3vm_table_find_name(vm, table, AS3_NAME_NONE), nullptr);
    EXPECT_EQ(as3vm_table_get_name(vm, table, AS3_NAME_NONE), (As3Value)AS3_NONE);

    Kept d = keep(object_with_capacity(16));
    As3InternedString *z = intern("z");
    As3QName *z_outside = qname("z", ns(AS3_NS_PUBLIC, "pd"));
    qname("z", ns(AS3_NS_PUBLIC, "pa"));  // a candidate, but no key
    as3vm_table_put_name(vm, d.get(), z_outside, P1);
    As3Value zword = as3vm_make_multiname(vm, z, storage.make({ns(AS3_NS_PUBLIC, "pa"), ns(AS3_NS_PUBLIC, "pb")}), 1);
    EXPECT_EQ(as3vm_table_find_name(vm, as3_trait_object(d.get())->table, zword), nullptr);  // not a candidate

    // Several QNames are keys: the multiname scan decides, with its ambiguity.
    as3vm_table_put_name(vm, o.get(), names[2], P1);
    EXPECT_EQ(intern("x")->qname_cache, 1u);
    table = as3_trait_object(o.get())->table;
    EXPECT_EQ(outcome(as3vm_table_find_name(vm, table, word)), 1u);
    EXPECT_EQ(as3vm_table_get_name(vm, table, word), (As3Value)AS3_NONE);
    EXPECT_NE(as3vm_table_get_name(vm, table, as3_interned_name(intern("x"))), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_table_get_name(vm, table, (As3Value)(uintptr_t)names[2]), P1);
}

TEST_F(As3PropsNames, OwnPropertiesOfObjectsAndOfPrimitivesThroughTheirClass) {
    Kept o = keep(object_with_capacity(8));
    as3vm_table_put_name(vm, o.get(), names[0], P1);
    as3vm_table_put_name(vm, o.get(), names[4], T1);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, o.get(), names[0]), 1);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, o.get(), names[4]), 1);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, o.get(), names[1]), 0);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, P1, names[0]), 0);  // no class layer installed

    static As3Value *number_traits;
    number_traits = keep(class_table({{names[2], as3_method_ref(0)}})).slot;
    vm->class_table_of_value = [](As3Vm *, As3Value v) -> As3Value {
        return as3_is_small_int(v) ? *number_traits : 0;
    };
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, P2, names[2]), 1);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, P2, names[0]), 0);
    EXPECT_EQ(as3vm_has_own_dynamic_property(vm, AS3_TRUE, names[2]), 0);
    vm->class_table_of_value = nullptr;
}

// ---- the property cache ----

TEST_F(As3Props, ChangesForgetTheObjectsCacheEntries) {
    Kept o = keep(object_with_capacity(8));
    Kept other = keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    uint32_t h = as3vm_hash_value(o.get());
    As3PropertyCacheEntry *row = &vm->property_cache.entries[(h % 32) * 16];
    auto fill = [&] {
        row[3] = {o.get(), 0x100, 2, 0};
        row[5] = {o.get(), 0x200, 0, 7};
        row[9] = {other.get(), 0x300, 1, 3};
        // Written past the fill path: the next minor collection walks every place.
        vm->property_cache.young_count = AS3_PROPERTY_CACHE_YOUNG + 1;
    };
    fill();
    // Never filled: nothing is forgotten.
    as3vm_cache_forget_object(vm, o.get());
    EXPECT_EQ(row[3].object, o.get());

    vm->property_cache.used = 1;
    as3vm_cache_forget_dynamic(vm, o.get());
    EXPECT_EQ(row[3].object, o.get());
    EXPECT_EQ(row[5].object, 0u);
    EXPECT_EQ(row[9].object, other.get());

    fill();
    as3vm_table_put(vm, o.get(), as3_qname_key(qname("new")), P1);
    EXPECT_EQ(row[3].object, 0u);
    EXPECT_EQ(row[5].object, 0u);
    EXPECT_EQ(row[9].object, other.get());

    // Overwriting an existing value keeps the entries; deleting and growing forget them.
    fill();
    as3vm_table_put(vm, o.get(), as3_qname_key(qname("new")), P2);
    EXPECT_EQ(row[3].object, o.get());
    as3vm_table_delete(vm, o.get(), as3_qname_key(qname("new")));
    EXPECT_EQ(row[3].object, 0u);
    fill();
    for (int32_t k = 0; k < 5; k++) as3vm_table_put(vm, o.get(), as3_from_small_int(k), P1);
    EXPECT_EQ(row[3].object, 0u);
    EXPECT_EQ(row[9].object, other.get());
    // Values that are no trait objects, or were never hashed, are passed by.
    as3vm_cache_forget_object(vm, P1);
    as3vm_cache_forget_object(vm, lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    EXPECT_EQ(row[9].object, other.get());
    for (auto &e : vm->property_cache.entries) e.object = 0;
    vm->property_cache.used = 0;
}

// ---- across minor collections ----

// The same value: the same word, or two Numbers of the same value (a young Number stored into an old
// table is held there as a copy).
bool same_value(As3Value a, As3Value b) {
    if (a == b) return true;
    return as3_is_object(a) && as3_is_object(b) && as3_kind_of(a) == AS3_KIND_NUMBER &&
           as3_kind_of(b) == AS3_KIND_NUMBER &&
           ((As3Number *)as3_to_object(a))->value == ((As3Number *)as3_to_object(b))->value;
}

class As3PropsStress : public As3Props {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 1;
        return o;
    }
};

TEST_F(As3PropsStress, YoungKeysAndValuesSurviveACollectionAtEveryAllocation) {
    Kept dict = keep(object_with_capacity(0));
    std::vector<Kept> keys, values;
    for (int i = 0; i < 240; i++) {
        As3Value key;
        switch (i % 4) {
        case 0: {
            std::u16string text = as3_u16("k" + std::to_string(i));
            key = lumo_new_string_utf16(vm, (const lumo_char16 *)text.data(), (int32_t)text.size());
            break;
        }
        case 1: key = lumo_box_number(vm, i + 0.5); break;
        case 2: key = lumo_new_bare_object(vm, AS3_KIND_OBJECT); break;
        default: key = as3_qname_key(qname("q" + std::to_string(i))); break;
        }
        keys.push_back(keep(key));
        values.push_back(keep(lumo_new_array_storage(vm, 2, 2)));
        as3vm_table_put(vm, dict.get(), keys.back().get(), values.back().get());
    }
    EXPECT_GT(vm->gc.minor_collections, 240u);
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(as3vm_table_get(dict.get(), keys[i].get()), values[i].get()) << i;

    // Delete every third key and put it back with a new value.
    for (size_t i = 0; i < keys.size(); i += 3) EXPECT_EQ(as3vm_table_delete(vm, dict.get(), keys[i].get()), 1);
    for (size_t i = 0; i < keys.size(); i += 3) {
        As3Value v = lumo_box_number(vm, (double)i + 0.25);
        *values[i].slot = v;
        as3vm_table_put(vm, dict.get(), keys[i].get(), values[i].get());
    }
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_TRUE(same_value(as3vm_table_get(dict.get(), keys[i].get()), values[i].get())) << i;
    expect_consistent(dict.get());

    // Copy-on-write, don't-enumerate flags and name lookups with everything moving.
    As3QName *x = qname("x"), *y = qname("y");
    Kept shared = keep(class_table({{x, as3_slot_ref(0)}, {y, P1}}));
    Kept instance = keep(object_with_table(shared.get()));
    as3vm_table_put_name(vm, instance.get(), qname("extra"), lumo_box_number(vm, 3.5));
    EXPECT_EQ(as3vm_dyntable_set_dontenum(vm, instance.get(), y), 1);
    EXPECT_EQ(as3vm_property_is_enumerable(instance.get(), y), 0);
    EXPECT_EQ(as3vm_property_is_enumerable(instance.get(), qname("extra")), 1);
    EXPECT_EQ(as3vm_table_get_name(vm, as3_trait_object(instance.get())->table, as3_interned_name(intern("x"))),
              as3_slot_ref(0));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3PropsStress, AnOldTableReceivingYoungValuesIsRemembered) {
    lumo_gc_set_suspended(vm, 1);
    Kept o = keep(object_with_capacity(64));
    lumo_gc_set_suspended(vm, 0);
    ASSERT_TRUE(table_of(o.get())->header.gc & AS3_GC_OLD);
    std::vector<Kept> kept;
    for (int i = 0; i < 20; i++) {
        kept.push_back(keep(lumo_new_bare_object(vm, AS3_KIND_OBJECT)));
        as3vm_table_put(vm, o.get(), as3_from_small_int(i), kept.back().get());
        EXPECT_EQ(as3_test_heap_fault(vm), "") << i;
    }
    for (int i = 0; i < 20; i++) EXPECT_EQ(as3vm_table_get(o.get(), as3_from_small_int(i)), kept[i].get());
}

}  // namespace
