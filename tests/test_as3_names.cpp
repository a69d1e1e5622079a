// Names of the virtual machine: the text hash, interned strings and their records, the intern and QName
// tables with their growth, namespaces, QNames and the one-entry QName cache, class names by package,
// multinames and their candidates, and names resolved at run time over a namespace set.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "as3_test_names.h"
#include "as3vm_access.h"
#include "lumo_config.h"

namespace {

// The text hash written out from its definition, as an independent reference.
uint32_t reference_mix(uint32_t h) {
    // Every step works on the result of the one before, so their order is part of the hash. An
    // input of 1 becomes 9, then 45, then 46125, the two right shifts adding 0; an input of 0
    // stays 0. Overflow wraps, as unsigned arithmetic does.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    return h;
}

uint32_t reference_hash(const std::u16string &text) {
    // The length is the seed, so texts that differ just in length start from different states. For
    // "a" the state is 1, the step gives 128 + 97 = 225, and that is then mixed.
    uint32_t h = (uint32_t)text.size();
    // Rotates the state left by 7 bits before adding the unit: the top bits come back in at the
    // bottom, so early units are not shifted out.
    auto step = [&](char16_t c) { h = ((h << 7) | (h >> 25)) + c; };
    if (text.size() <= 50) {
        for (char16_t c : text) step(c);
    } else {
        // For 51 units this reads indexes 0 to 14 and the second loop reads 36 to 50; 15 to 35 do
        // not count. The mix between the two loops is part of the definition.
        for (size_t i = 0; i < 15; i++) step(text[i]);
        h = reference_mix(h);
        for (size_t i = text.size() - 15; i < text.size(); i++) step(text[i]);
    }
    return reference_mix(h);
}

// Passes the length in UTF-16 code units, so a text may hold any unit and needs no terminator.
uint32_t hash_of(const std::u16string &text) {
    return as3vm_hash_utf16((const lumo_char16 *)text.data(), (int32_t)text.size());
}

// The next value of the player's generator, without consuming it.
uint32_t peek_player_random(Lumo *player) {
    // Draws one value and puts the state back. The record made next draws the same value, which
    // lets a test work out that record's hash beforehand.
    uint32_t saved = player->random_state;
    uint32_t value = lumo_player_random(player);
    player->random_state = saved;
    return value;
}

std::string numbered(const char *prefix, int i) { return std::string(prefix) + std::to_string(i); }

// ---- text hash ----

TEST(As3TextHash, MatchesItsDefinitionAcrossTheLongTextBoundary) {
    // The lengths 49, 50 and 51 stand on both sides of the limit where hashing changes from all
    // units to the two ends.
    std::vector<std::u16string> texts = {u"", u"a", u"abc", u"prototype", std::u16string(49, u'x'),
                                         std::u16string(50, u'y'), std::u16string(51, u'z'),
                                         std::u16string(300, u'w'), u"\u00e9\u4e2d\uffff"};
    // The long texts above repeat one letter, so they would hash the same whichever positions were
    // read. These have a changing alphabet, which shows a wrong choice of positions.
    for (int n : {50, 51, 52, 64}) {
        std::u16string t;
        for (int i = 0; i < n; i++) t += (char16_t)(u'A' + i % 26);
        texts.push_back(t);
    }
    for (const auto &t : texts) EXPECT_EQ(hash_of(t), reference_hash(t)) << t.size();
    // The seed is the length 0 and no step runs, so just the final mix is left.
    EXPECT_EQ(hash_of(u""), reference_mix(0));
}

TEST(As3TextHash, LongTextsHashOnlyTheirFirstAndLastFifteenUnits) {
    std::u16string a(120, u'a'), b = a;
    // Of 120 units, indexes 0 to 14 and 105 to 119 are read, so a change at 60 cannot show.
    b[60] = u'b';
    EXPECT_EQ(hash_of(a), hash_of(b));
    // Index 14 is the last one of the first fifteen.
    b[14] = u'c';
    EXPECT_NE(hash_of(a), hash_of(b));
    // Up to 50 units every unit counts.
    std::u16string c(50, u'a'), d = c;
    d[25] = u'b';
    EXPECT_NE(hash_of(c), hash_of(d));
}

// ---- interned strings ----

using As3Intern = As3NamesTest;

TEST_F(As3Intern, OneRecordPerTextAndAbsentTextsAreNotAdded) {
    As3InternedString *a = intern("alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(intern("alpha"), a);
    // The last argument says whether to add a missing text; with 0 the call is a pure lookup.
    EXPECT_EQ(intern("alpha", 0), a);
    EXPECT_NE(intern("alphA"), a);
    EXPECT_NE(intern("alph"), a);

    int32_t count = vm->intern_table.count;
    EXPECT_EQ(intern("never-added", 0), nullptr);
    EXPECT_EQ(vm->intern_table.count, count);
    // Asked a second time to show that the failed lookup left nothing behind that a later one
    // could find.
    EXPECT_EQ(intern("never-added", 0), nullptr);
}

TEST_F(As3Intern, TheEmptyTextIsOneRecordWithOrWithoutText) {
    As3InternedString *empty = as3vm_intern_string(vm, 0, nullptr, 1);
    // With a length of 0 the text behind the pointer plays no part, so the 'q' does not matter.
    const lumo_char16 some[1] = {'q'};
    EXPECT_EQ(as3vm_intern_string(vm, 0, some, 1), empty);
    EXPECT_EQ(intern(""), empty);
    EXPECT_EQ(as3_interned_length(empty), 0u);
    EXPECT_EQ(as3_interned_units(empty)[0], 0);
    // There is one record per text, so comparing pointers is enough to compare texts.
    EXPECT_EQ(vm->public_namespace->uri, empty);
}

TEST_F(As3Intern, LongTextsThatHashAlikeAreStillToldApart) {
    // For 100 units the hash reads indexes 0 to 14 and 85 to 99. The changes at 50 and 70 fall
    // between them, so all three texts hash alike.
    std::u16string a(100, u'k'), b = a, c = a;
    b[50] = u'm';
    c[70] = u'n';
    ASSERT_EQ(hash_of(a), hash_of(b));
    ASSERT_EQ(hash_of(a), hash_of(c));
    auto in = [&](const std::u16string &t, int add) {
        return as3vm_intern_string(vm, (int32_t)t.size(), (const lumo_char16 *)t.data(), add);
    };
    EXPECT_EQ(in(b, 0), nullptr);
    // As the hashes are equal, it takes a comparison of the whole text to keep these apart. A
    // lookup that trusted the hash would answer the record of a for b.
    As3InternedString *ra = in(a, 1), *rb = in(b, 1), *rc = in(c, 1);
    EXPECT_NE(ra, rb);
    EXPECT_NE(ra, rc);
    EXPECT_NE(rb, rc);
    EXPECT_EQ(in(a, 0), ra);
    EXPECT_EQ(in(b, 0), rb);
    EXPECT_EQ(in(c, 0), rc);
    EXPECT_EQ(as3_interned_units(rb)[50], u'm');
}

TEST_F(As3Intern, RecordIsAPermanentStringWithItsTextEmbedded) {
    // Both are read before the intern call, because making a record uses up one counter value and
    // one random value.
    uint32_t counter = vm->intern_table.counter;
    uint32_t random = peek_player_random(player);
    As3InternedString *s = intern("frameEnter");
    // The record's own hash does not depend on its text: the low half of the random value fills
    // the upper 16 bits and the counter is added. The hash of the text is kept in the table slot,
    // as checked at the end.
    EXPECT_EQ(s->hash, (random << 16) + counter);
    EXPECT_EQ(vm->intern_table.counter, counter + 1);

    EXPECT_EQ(s->header.kind, AS3_KIND_STRING);
    EXPECT_EQ(s->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(s->header.extra, 'X');
    EXPECT_EQ(s->header.spare, 0);
    EXPECT_EQ(s->header.words.size, 0);
    EXPECT_EQ(s->header.words.traced, 0);
    EXPECT_EQ(s->namespaces, nullptr);
    // 0 means that no QName key has been noted for this name yet.
    EXPECT_EQ(s->qname_cache, 0u);

    // The embedded character record leads back to the interned string, and reads like any String's.
    As3Value chars = s->chars;
    ASSERT_TRUE(as3_is_object(chars));
    As3Chars *c = (As3Chars *)as3_to_object(chars);
    EXPECT_EQ(c->header.kind, AS3_KIND_CHARS);
    EXPECT_EQ(c->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(c->header.extra, 'c');
    EXPECT_EQ(as3_chars_interned(c), s);
    EXPECT_EQ(c->length, 10u);
    // The ten units are followed by a terminating 0 that the length leaves out.
    EXPECT_EQ(c->units[10], 0);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(as3_interned_value(s), &length);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::u16string((const char16_t *)units, 10), u"frameEnter");

    // The code byte is 0 for ordinary names and keeps what is given to it.
    EXPECT_EQ(as3_interned_code(s), 0u);
    // The code lives in the spare byte of the character record, so it goes with the interned
    // string and a later lookup of the same text finds it.
    as3_interned_set_code(s, 3);
    EXPECT_EQ(as3_interned_code(s), 3u);
    EXPECT_EQ(c->header.spare, 3);
    EXPECT_EQ(intern("frameEnter"), s);

    // The slot keeps the text's hash.
    bool found = false;
    // found turns true just when the slot that holds this record also holds the text's hash, so a
    // missing record and a wrong hash both fail the check.
    for (int32_t i = 0; i < vm->intern_table.capacity; i++)
        if (vm->intern_table.slots[i].string == s) found = vm->intern_table.slots[i].hash == hash_of(u"frameEnter");
    EXPECT_TRUE(found);
}

TEST_F(As3Intern, TableDoublesWhenTheCountReachesThreeQuarters) {
    // A table of its own: the VM's holds the names of the built-in classes already.
    As3InternTable table;
    as3vm_intern_table_init(vm, &table, 512);
    // Hides the fixture's intern inside this test, so that every name goes to the local table and
    // the counts below start from nothing.
    auto intern = [&](const std::string &text, int add = 1) {
        std::u16string u = as3_u16(text);
        return as3vm_intern_table_find(vm, &table, (int32_t)u.size(), (const lumo_char16 *)u.data(), add);
    };
    ASSERT_EQ(table.capacity, 512);
    // Three quarters of 512 is 384.
    EXPECT_EQ(table.grow_limit, 384);
    EXPECT_EQ(table.mask, 511);
    std::vector<As3InternedString *> made;
    int i = 0;
    while (table.count < 384) made.push_back(intern(numbered("s", i++)));
    // Reaching the limit does not grow the table; the next new string does.
    EXPECT_EQ(table.capacity, 512);
    uint32_t counter = table.counter;

    As3InternedString *last = intern(numbered("s", i++));  // the 385th string
    EXPECT_EQ(table.capacity, 1024);
    EXPECT_EQ(table.mask, 1023);
    EXPECT_EQ(table.grow_limit, 768);
    EXPECT_EQ(table.count, 385);
    EXPECT_EQ(table.counter, counter + 1);
    // The random part is shifted up by 16 bits, so the low 16 bits of a record's hash are those of
    // the counter at its making.
    EXPECT_EQ(last->hash & 0xFFFF, counter & 0xFFFF);

    // Growing moves the slots, not the records: pointers handed out before must still be the ones
    // found.
    for (int j = 0; j < (int)made.size(); j++) EXPECT_EQ(intern(numbered("s", j), 0), made[j]) << j;
    // Counts the filled slots by hand, so that an entry lost or doubled while growing shows up
    // against count.
    int occupied = 0;
    for (int32_t s = 0; s < table.capacity; s++) occupied += table.slots[s].string != nullptr;
    EXPECT_EQ(occupied, table.count);

    while (table.count < 768) intern(numbered("s", i++));
    EXPECT_EQ(table.capacity, 1024);
    // The 769th string, one past the limit of 768, doubles the table again.
    intern(numbered("s", i++));
    EXPECT_EQ(table.capacity, 2048);
    for (int j = 0; j < i; j++) ASSERT_NE(intern(numbered("s", j), 0), nullptr) << j;
    // The table was set up by this test, so its slots are released here.
    lumo_free(player, table.slots);
}

// ---- namespaces ----

using As3Namespaces = As3NamesTest;

TEST_F(As3Namespaces, PackageNamespacesAreSharedAndPrivateOnesNever) {
    As3Namespace *a = ns(AS3_NS_PUBLIC, "flash.display");
    EXPECT_EQ(ns(AS3_NS_PUBLIC, "flash.display"), a);
    EXPECT_EQ(a->header.kind, AS3_KIND_NAMESPACE);
    EXPECT_EQ(a->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(a->header.extra, AS3_NS_PUBLIC);
    EXPECT_EQ(a->uri, intern("flash.display"));
    EXPECT_NE(ns(AS3_NS_PUBLIC, "flash.events"), a);

    As3Namespace *p1 = ns(AS3_NS_PRIVATE, "flash.display");
    As3Namespace *p2 = ns(AS3_NS_PRIVATE, "flash.display");
    // Two requests with the same URI give two private namespaces; sharing one would let two owners
    // reach each other's private names.
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->header.extra, AS3_NS_PRIVATE);
    EXPECT_EQ(p1->uri, a->uri);
    // Private namespaces are not linked into the chain of their URI, so a lookup through the chain
    // cannot come upon them.
    for (As3Namespace *n = a->uri->namespaces; n; n = n->next) {
        EXPECT_NE(n, p1);
        EXPECT_NE(n, p2);
    }
}

TEST_F(As3Namespaces, KindsOfOneUriAreDistinctAndAnyKindTakesTheHead) {
    As3InternedString *uri = intern("my.pkg");
    // The order in which these three are made matters: the checks below read the chain from the
    // newest to the oldest.
    As3Namespace *internal = as3vm_find_namespace(vm, AS3_NS_PACKAGE_INTERNAL, uri);
    As3Namespace *pkg = as3vm_find_namespace(vm, AS3_NS_PUBLIC, uri);
    As3Namespace *prot = as3vm_find_namespace(vm, AS3_NS_PROTECTED, uri);
    EXPECT_NE(internal, pkg);
    EXPECT_NE(pkg, prot);
    EXPECT_EQ(uri->namespaces, prot);  // new namespaces go to the head of the chain
    EXPECT_EQ(prot->next, pkg);
    EXPECT_EQ(pkg->next, internal);
    EXPECT_EQ(as3vm_find_namespace(vm, AS3_NS_ANY, uri), prot);
    EXPECT_EQ(as3vm_find_namespace(vm, AS3_NS_PACKAGE_INTERNAL, uri), internal);
    // Lookups leave the order of the chain as it was.
    EXPECT_EQ(uri->namespaces, prot);

    // Any kind on an empty chain makes a namespace of kind 255 at the head.
    As3InternedString *fresh = intern("fresh.pkg");
    As3Namespace *any = as3vm_find_namespace(vm, AS3_NS_ANY, fresh);
    EXPECT_EQ(any->header.extra, AS3_NS_ANY);
    EXPECT_EQ(fresh->namespaces, any);
    EXPECT_EQ(as3vm_find_namespace(vm, AS3_NS_ANY, fresh), any);
}

// ---- QNames ----

using As3QNames = As3NamesTest;

TEST_F(As3QNames, OnePerNameAndNamespace) {
    As3Namespace *other = ns(AS3_NS_PUBLIC, "flash.geom");
    // Lookup without adding: the QName does not exist yet.
    EXPECT_EQ(qname("xx", pub(), 0), nullptr);
    // Taken before the QName is made. QNames get their hash by the same formula as interned
    // strings, but from the counter of their own table.
    uint32_t counter = vm->qname_table.counter;
    uint32_t random = peek_player_random(player);
    As3QName *x = qname("xx");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->hash, (random << 16) + counter);
    EXPECT_EQ(x->name, intern("xx"));
    EXPECT_EQ(x->ns, pub());
    EXPECT_EQ(qname("xx"), x);
    EXPECT_EQ(qname("xx", pub(), 0), x);
    As3QName *gx = qname("xx", other);
    EXPECT_NE(gx, x);
    EXPECT_EQ(qname("xx", other, 0), gx);
    EXPECT_NE(qname("yy"), x);
    // Private namespaces of one URI give different QNames.
    As3Namespace *p1 = ns(AS3_NS_PRIVATE, "flash.geom"), *p2 = ns(AS3_NS_PRIVATE, "flash.geom");
    // A QName is found by the identity of its namespace and not by the text of the URI.
    EXPECT_NE(qname("xx", p1), qname("xx", p2));
    EXPECT_EQ(as3_key_qname(as3_qname_key(x)), x);
    // The low two bits tell the kinds of name word apart: 3 marks a QName key, and the multiname
    // tests below see 0 on a plain QName pointer and 1 on a multiname.
    EXPECT_EQ(as3_qname_key(x) & 3, 3u);
}

TEST_F(As3QNames, TableDoublesAtTheTwoHundredFiftySeventhQName) {
    // A table of its own: the VM's holds the QNames of the built-in classes already.
    As3QNameTable table;
    as3vm_qname_table_init(vm, &table, 512);
    // Hides the fixture's qname. The name text still goes to the VM's intern table; just the
    // QNames go to the local one.
    auto qname = [&](const std::string &name, As3Namespace *space, int add) {
        return as3vm_qname_table_find(vm, &table, intern(name), space, add);
    };
    ASSERT_EQ(table.capacity, 512);
    // This table grows at half of its capacity, 256 of 512, and not at three quarters as the
    // intern table does.
    EXPECT_EQ(table.grow_limit, 256);
    std::vector<As3QName *> made;
    int i = 0;
    while (table.count < 256) made.push_back(qname(numbered("q", i++), pub(), 1));
    EXPECT_EQ(table.capacity, 512);
    // The 257th QName is the first to arrive with the limit reached.
    made.push_back(qname(numbered("q", i++), pub(), 1));
    EXPECT_EQ(table.capacity, 1024);
    EXPECT_EQ(table.grow_limit, 512);
    EXPECT_EQ(table.count, 257);
    for (int j = 0; j < i; j++) EXPECT_EQ(qname(numbered("q", j), pub(), 0), made[j]) << j;
    lumo_free(player, table.slots);
}

TEST_F(As3QNames, KeyCacheMovesFromNoneToOneQNameToSeveral) {
    As3QName *a = qname("widthh");
    // The same text in another namespace, so both QNames share one interned name and therefore one
    // cache word.
    As3QName *b = qname("widthh", ns(AS3_NS_PROTECTED, "flash.display"));
    As3InternedString *name = a->name;
    EXPECT_EQ(name->qname_cache, 0u);
    as3vm_note_qname_key(a);
    // With one key noted the word is that QName's pointer; noting the same one again changes
    // nothing.
    EXPECT_EQ(name->qname_cache, (uint64_t)(uintptr_t)a);
    as3vm_note_qname_key(a);
    EXPECT_EQ(name->qname_cache, (uint64_t)(uintptr_t)a);
    // The cached QName answers for its namespace; other namespaces still reach the table.
    EXPECT_EQ(as3vm_find_qname(vm, name, pub(), 0), a);
    EXPECT_EQ(as3vm_find_qname(vm, name, b->ns, 0), b);
    as3vm_note_qname_key(b);
    // 1 means several different QNames. It is no pointer, so lookups for this name go to the table
    // from here on.
    EXPECT_EQ(name->qname_cache, 1u);
    as3vm_note_qname_key(a);
    // The cache does not go back from several to one.
    EXPECT_EQ(name->qname_cache, 1u);
    EXPECT_EQ(as3vm_find_qname(vm, name, pub(), 0), a);
}

// Stands for a class map: a QName counts as a defined class when it is in the set.
struct FakeClassMap {
    std::set<As3QName *> classes;
};
// The lookup hook gets no pointer of the caller's, so the test hands its map over through this
// global.
FakeClassMap *fake_map = nullptr;
// The address is a mark for "found" and must not be dereferenced. A null answer means that no
// class has this QName.
As3Class *fake_class_map_find(As3Vm *, As3QName *q) {
    return fake_map && fake_map->classes.count(q) ? (As3Class *)(uintptr_t)0x1000 : nullptr;
}

TEST_F(As3QNames, DefinedClassNamesAreFoundThroughTheClassMapByPackage) {
    FakeClassMap map;
    fake_map = &map;
    As3InternedString *uri = intern("com.game");
    // Made before the package namespace, which therefore stands at the head of the chain and is
    // asked first.
    As3Namespace *internal = as3vm_find_namespace(vm, AS3_NS_PACKAGE_INTERNAL, uri);
    As3Namespace *pkg = as3vm_find_namespace(vm, AS3_NS_PUBLIC, uri);
    As3QName *hero_internal = qname("Hero", internal);
    As3QName *hero = qname("Hero", pkg);
    // This QName exists but is not put into the map, so it must not count as a class.
    qname("Villain", pkg);
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Hero"), uri), (As3Value)AS3_NAME_NONE);  // no class map

    vm->class_map_find = fake_class_map_find;
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Hero"), uri), (As3Value)AS3_NAME_NONE);
    map.classes.insert(hero_internal);
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Hero"), uri), (As3Value)(uintptr_t)hero_internal);
    map.classes.insert(hero);  // the chain's head (the package namespace) comes first
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Hero"), uri), (As3Value)(uintptr_t)hero);
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Villain"), uri), (As3Value)AS3_NAME_NONE);
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Hero"), intern("com.other")), (As3Value)AS3_NAME_NONE);

    // A cached QName of that URI answers at once.
    As3QName *villain = qname("Villain", pkg);
    // Villain is still absent from the map, so the answer below can come from the cache alone.
    as3vm_note_qname_key(villain);
    EXPECT_EQ(as3vm_find_defined_qname(vm, intern("Villain"), uri), (As3Value)(uintptr_t)villain);
    // The map is a local of this test, so both the hook and the global are cleared before it goes
    // out of scope.
    vm->class_map_find = nullptr;
    fake_map = nullptr;
}

// ---- multinames ----

class As3Multinames : public As3NamesTest {
protected:
    // A multiname keeps a pointer to its set, so the sets are held for the whole test.
    As3TestSets sets;
    // Passes 0 for collapsing, so even a set of one namespace gives a record. The word carries the
    // tag 1, which as3_word_multiname takes off.
    As3Multiname *multiname(const std::string &name, As3NamespaceSet *set) {
        As3Value word = as3vm_make_multiname(vm, intern(name), set, 0);
        EXPECT_EQ(word & 3, 1u);
        return as3_word_multiname(word);
    }
    // Expands first, then copies the candidates out, so that a list compared later does not change
    // with the next expansion.
    std::vector<As3QName *> candidates(As3Multiname *m) {
        as3vm_expand_multiname(vm, m);
        As3QName *const *c = as3_multiname_candidates(m);
        return std::vector<As3QName *>(c, c + m->header.count);
    }
};

TEST_F(As3Multinames, CollapsingGivesTheNoneNameOrAQName) {
    As3Namespace *geom = ns(AS3_NS_PUBLIC, "flash.geom");
    EXPECT_EQ(as3vm_make_multiname(vm, intern("x"), sets.make({}), 1), (As3Value)AS3_NAME_NONE);
    // Shows that the QName is not there yet; the collapsing call below is what makes it.
    EXPECT_EQ(qname("x", geom, 0), nullptr);
    As3Value one = as3vm_make_multiname(vm, intern("x"), sets.make({geom}), 1);
    EXPECT_EQ(one, (As3Value)(uintptr_t)qname("x", geom, 0));
    // Without this check, a null QName on both sides of the comparison above would pass.
    EXPECT_NE(one, 0u);
    EXPECT_EQ(one & 3, 0u);

    // Without collapsing every set gives a record, unexpanded.
    As3NamespaceSet *single = sets.make({geom});
    As3Value word = as3vm_make_multiname(vm, intern("y"), single, 0);
    ASSERT_EQ(word & 3, 1u);
    As3Multiname *m = as3_word_multiname(word);
    // A count of -1 marks a record that has not been expanded, as opposed to 0 for one expanded
    // without candidates.
    EXPECT_EQ((int32_t)m->header.count, -1);
    EXPECT_FALSE(as3_multiname_expanded(m));
    EXPECT_EQ(m->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(m->name, intern("y"));
    EXPECT_EQ(m->set, single);
    EXPECT_EQ(as3vm_multiname_local_name(m), intern("y"));
    // Collapsing was asked for, but two namespaces cannot become one QName, so a record comes
    // back.
    As3Value two = as3vm_make_multiname(vm, intern("y"), sets.make({pub(), geom}), 1);
    EXPECT_EQ(two & 3, 1u);
}

TEST_F(As3Multinames, ExpansionTakesThePublicNameAndExistingQNamesOnly) {
    As3Namespace *a = ns(AS3_NS_PUBLIC, "pkg.a"), *b = ns(AS3_NS_PUBLIC, "pkg.b"), *c = ns(AS3_NS_PROTECTED, "pkg.c");
    // "v" exists in b and c, but not in a and not in the public namespace. The expansion must
    // therefore add the public QName and leave a out.
    As3QName *in_b = qname("v", b);
    As3QName *in_c = qname("v", c);

    As3Multiname *m = multiname("v", sets.make({pub(), a, b, c}));
    EXPECT_EQ(qname("v", pub(), 0), nullptr);
    std::vector<As3QName *> got = candidates(m);
    As3QName *public_v = qname("v", pub(), 0);
    ASSERT_NE(public_v, nullptr);  // created by the expansion
    EXPECT_EQ(got, (std::vector<As3QName *>{public_v, in_b, in_c}));
    EXPECT_TRUE(as3_multiname_expanded(m));
    EXPECT_EQ(as3vm_multiname_local_name(m), intern("v"));

    // A QName made later for another namespace of the set joins at the next expansion, in the set's order;
    // a public QName made elsewhere changes nothing (the expansion made its own).
    As3QName *in_a = qname("v", a);
    // The new QName makes the earlier expansion stale, and the next call to candidates() brings it
    // up to date.
    EXPECT_FALSE(as3vm_multiname_current(vm, m));
    EXPECT_EQ(candidates(m), (std::vector<As3QName *>{public_v, in_a, in_b, in_c}));
    EXPECT_TRUE(as3vm_multiname_current(vm, m));
    qname("elsewhere", pub());
    EXPECT_TRUE(as3vm_multiname_current(vm, m));

    // Only the public namespace: always one candidate; no public namespace and nothing existing: none.
    std::vector<As3QName *> only_public = candidates(multiname("w", sets.make({pub()})));
    EXPECT_EQ(only_public, (std::vector<As3QName *>{qname("w", pub(), 0)}));
    std::vector<As3QName *> public_and_others = candidates(multiname("w", sets.make({pub(), a, b})));
    EXPECT_EQ(public_and_others, only_public);
    As3Multiname *none = multiname("z", sets.make({a, b}));
    EXPECT_TRUE(candidates(none).empty());
    // The expansion looks for QNames in a and b without making them.
    EXPECT_EQ(qname("z", a, 0), nullptr);
    // Once expanded without candidates, the multiname answers no local name, though an unexpanded
    // one does.
    EXPECT_EQ(as3vm_multiname_local_name(none), nullptr);
    // The public namespace counts only in first position.
    As3QName *u_in_a = qname("u", a);
    // The public namespace is second here, so no public "u" is made and just the one existing
    // QName is left.
    EXPECT_EQ(candidates(multiname("u", sets.make({a, pub()}))), (std::vector<As3QName *>{u_in_a}));
}

TEST_F(As3Multinames, RuntimeNamesResolveOverASet) {
    As3Namespace *a = ns(AS3_NS_PUBLIC, "pkg.a"), *b = ns(AS3_NS_PUBLIC, "pkg.b");
    As3NamespaceSet *set = sets.make({pub(), a, b});
    As3InternedString *name = intern("score");

    // Not adding: the cache decides first.
    EXPECT_EQ(as3vm_resolve_name_in_set(vm, name, set, 0), (As3Value)AS3_NAME_NONE);
    As3QName *in_a = qname("score", a);
    // The QName exists, but no key was noted for the name, and without adding that settles the
    // answer.
    EXPECT_EQ(as3vm_resolve_name_in_set(vm, name, set, 0), (As3Value)AS3_NAME_NONE);  // cache still 0
    as3vm_note_qname_key(in_a);
    EXPECT_EQ(as3vm_resolve_name_in_set(vm, name, set, 0), (As3Value)(uintptr_t)in_a);
    // The cached QName lies in a, which this set does not contain.
    EXPECT_EQ(as3vm_resolve_name_in_set(vm, name, sets.make({pub(), b}), 0), (As3Value)AS3_NAME_NONE);

    // With several keys the table decides: one existing QName of the set, then two.
    As3QName *other = qname("score", ns(AS3_NS_PROTECTED, "elsewhere"));
    as3vm_note_qname_key(other);
    EXPECT_EQ(as3vm_resolve_name_in_set(vm, name, set, 0), (As3Value)(uintptr_t)in_a);
    // This QName was not noted, yet it is found, since the table is being searched by now.
    As3QName *in_b = qname("score", b);
    As3Value list = as3vm_resolve_name_in_set(vm, name, set, 0);
    ASSERT_EQ(list & 3, 1u);
    ASSERT_NE(list, (As3Value)AS3_NAME_NONE);
    As3Multiname *read = as3_word_multiname(list);
    EXPECT_TRUE(as3_multiname_expanded(read));
    ASSERT_EQ(read->header.count, 2u);
    EXPECT_EQ(as3_multiname_candidates(read)[0], in_a);
    EXPECT_EQ(as3_multiname_candidates(read)[1], in_b);
    EXPECT_EQ(as3vm_multiname_local_name(read), name);
    // The list with its two candidates is temporary, and the caller of as3vm_resolve_name_in_set
    // frees it.
    as3vm_free_temp_names(vm, list);

    // Adding creates the QName in every namespace of the set, in set order.
    As3InternedString *fresh = intern("fresh");
    As3Value made = as3vm_resolve_name_in_set(vm, fresh, set, 1);
    ASSERT_EQ(made & 3, 1u);
    As3Multiname *all = as3_word_multiname(made);
    ASSERT_EQ(all->header.count, 3u);
    EXPECT_EQ(as3_multiname_candidates(all)[0], qname("fresh", pub(), 0));
    EXPECT_EQ(as3_multiname_candidates(all)[1], qname("fresh", a, 0));
    EXPECT_EQ(as3_multiname_candidates(all)[2], qname("fresh", b, 0));
    as3vm_free_temp_names(vm, made);
    // A set of one namespace gives the plain QName word, so there is no list to free.
    As3Value solo = as3vm_resolve_name_in_set(vm, intern("solo"), sets.make({a}), 1);
    EXPECT_EQ(solo, (As3Value)(uintptr_t)qname("solo", a, 0));

    // Freeing leaves every other name word alone.
    as3vm_free_temp_names(vm, AS3_NAME_NONE);
    as3vm_free_temp_names(vm, (As3Value)(uintptr_t)in_a);
    // This multiname is permanent. Reading its header after the call shows that the record was
    // left in place.
    As3Value mn = as3vm_make_multiname(vm, name, set, 1);
    as3vm_free_temp_names(vm, mn);
    EXPECT_EQ(as3_word_multiname(mn)->header.extra, 'M');
}

TEST_F(As3Multinames, TheLastTemporaryNameListIsFreedByTheNextResolutionAndByDestruction) {
    As3Namespace *a = ns(AS3_NS_PUBLIC, "pkg.a");
    As3NamespaceSet *set = sets.make({pub(), a});
    // as3vm_resolve_name takes the set as a word, the pointer with the tag 1 added.
    uint64_t set_word = (uint64_t)(uintptr_t)set + 1;
    for (const char *text : {"left", "right"}) {
        // Two noted QNames per name turn the cache to several, so each resolution below finds both
        // and makes a list.
        as3vm_note_qname_key(qname(text));
        as3vm_note_qname_key(qname(text, a));
    }
    uint16_t before = player->category_blocks[LUMO_MEM_AS3_TEMPNAME];
    As3Value first = as3vm_resolve_name(vm, intern("left"), set_word, 0);
    ASSERT_EQ(first & 3, 1u);
    EXPECT_EQ(vm->last_temp_names, first);
    // One block more than before: the first list is still alive, kept by last_temp_names.
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TEMPNAME], before + 1);
    As3Value second = as3vm_resolve_name(vm, intern("right"), set_word, 0);
    ASSERT_EQ(second & 3, 1u);
    EXPECT_EQ(vm->last_temp_names, second);
    // Still one block, because making the second list freed the first. The word in first must not
    // be followed any more.
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TEMPNAME], before + 1);
    // The VM's destruction frees the list it still keeps.
    as3vm_destroy(vm);
    // Cleared in the fixture too, so that its teardown does not destroy the VM a second time. The
    // player lives on, which is why its block count can still be read.
    t->vm = nullptr;
    vm = nullptr;
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TEMPNAME], before);
}

TEST_F(As3Multinames, NameRecordsInTracedSlotsLeaveTheCollectorAlone) {
    // Name operands may sit on the value stack; the collector and the heap checker must pass them by.
    As3Namespace *a = ns(AS3_NS_PUBLIC, "pkg.a");
    qname("k", a);
    // Noting two different QNames makes the resolution below give a temporary list instead of a
    // single QName.
    as3vm_note_qname_key(qname("k", a));
    as3vm_note_qname_key(qname("k"));
    As3Value mn = as3vm_make_multiname(vm, intern("k"), sets.make({pub(), a}), 1);
    As3Value list = as3vm_resolve_name_in_set(vm, intern("k"), sets.make({pub(), a}), 0);
    // One word of each sort: a multiname, a temporary list, a string value, a string as a name,
    // and a QName key.
    As3Value words[] = {mn, list, as3_interned_value(intern("k")), as3_interned_name(intern("k")),
                        as3_qname_key(qname("k"))};
    for (As3Value w : words) as3vm_root_push(vm, w);
    lumo_gc_tenure(vm);
    // Expands the multiname while its word is on the root stack, so the second collection meets a
    // record in its expanded form.
    candidates(as3_word_multiname(mn));
    lumo_gc_tenure(vm);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    // Pops in reverse order and compares whole words: the collector must not have rewritten any of
    // them.
    for (int i = (int)(sizeof words / sizeof words[0]) - 1; i >= 0; i--) EXPECT_EQ(as3vm_root_pop(vm), words[i]);
    // Freed after its word has left the root stack, so the stack does not hold a word for a freed
    // list.
    as3vm_free_temp_names(vm, list);
}

}  // namespace
