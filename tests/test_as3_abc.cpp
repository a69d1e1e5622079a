// The ABC block loader: constant pools, method infos, metadata, bodies and every refusal of a malformed
// block, on blocks made by the ABC assembler.
#include <cmath>
#include <cstring>

#include "abc_support.h"
#include "as3vm_names.h"

using namespace abc;

namespace {

// Builds ABC blocks in memory with the assembler's Block, loads their bytes, and checks either the
// tables of the resulting As3AbcFile or the error text of a refusal. The three empty fixtures
// group the tests into constant pools, later sections and refusals, and share the machine and
// helpers of AbcTest. Block methods return pool indices, which a test uses both to link entries
// while building and to find them in the loaded file. Entry 0 of a constant pool is implied, so
// the first entry added has index 1 and loaded counts are one higher than what was added.
class AbcPools : public AbcTest {};
class AbcSections : public AbcTest {};
class AbcRefusals : public AbcTest {};

// Holds only for a name word whose low two bits are 0, since such a word is the plain record
// address; other tags must be tested for and decoded first.
const As3QName *qname_of(As3Value word) { return (const As3QName *)(uintptr_t)word; }

// Reads the object without checking its kind, so the value must be known to be a number object and
// not a small integer.
double number_of(As3Value v) { return ((const As3Number *)as3_to_object(v))->value; }

// Tests for an object first, because a small integer is held in the value itself and has no header
// to read a kind or gc state from.
bool is_permanent_number(As3Value v) {
    return as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER && as3_to_object(v)->gc == AS3_GC_PERMANENT;
}

// A block with one trivial method and body, to which a test adds what it looks at.
uint32_t add_trivial_method(Block &b) {
    Code c;
    c.op(op::returnvoid);
    // The returned method index serves as a valid script initializer in the trait refusals.
    return b.method_with_body(c, 0, 1, 0, 0);
}

}  // namespace

// ---- constant pools ----

TEST_F(AbcPools, IntsAndUintsAreSmallIntegersBelowTwoToThe26AndPermanentNumbersAbove) {
    Block b;
    // Small integers run from -2^30 to 2^26 - 1, which is not symmetric, so the values sit on both
    // sides of each end: 67,108,863 is small and 67,108,864 is not; -1,073,741,824 is small and
    // -1,073,741,825 is not.
    const int32_t ints[] = {0, -1, (1 << 26) - 1, 1 << 26, -(1 << 30), -(1 << 30) - 1, INT32_MAX, INT32_MIN};
    const uint32_t uints[] = {0, (1u << 26) - 1, 1u << 26, 0xFFFFFFFFu};
    for (int32_t v : ints) b.ints.push_back(v);
    for (uint32_t v : uints) b.uints.push_back(v);
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3AbcFile *f = r.file.get();
    // Eight values were added, and the implied entry 0 makes nine.
    ASSERT_EQ(f->int_count, 9u);
    ASSERT_EQ(f->uint_count, 5u);
    EXPECT_EQ(f->ints[0], as3_from_small_int(0));
    EXPECT_EQ(f->uints[0], as3_from_small_int(0));
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(ints[i]);
        As3Value v = f->ints[i + 1];
        // Repeats the range here instead of asking the machine, so a changed limit in the loader
        // shows up as a failure.
        bool small = ints[i] >= -(1 << 30) && ints[i] <= (1 << 26) - 1;
        if (small) {
            ASSERT_TRUE(as3_is_small_int(v));
            EXPECT_EQ(as3_small_int(v), ints[i]);
        } else {
            ASSERT_TRUE(is_permanent_number(v));
            EXPECT_EQ(number_of(v), (double)ints[i]);
        }
    }
    EXPECT_EQ(f->uints[2], as3_from_small_int((1 << 26) - 1));
    ASSERT_TRUE(is_permanent_number(f->uints[3]));
    EXPECT_EQ(number_of(f->uints[3]), 67108864.0);
    ASSERT_TRUE(is_permanent_number(f->uints[4]));
    // The top bit must be read as unsigned: 0xFFFFFFFF has to give 4,294,967,295 and not -1.
    EXPECT_EQ(number_of(f->uints[4]), 4294967295.0);
}

TEST_F(AbcPools, DoublesKeepTheirEightBytes) {
    Block b;
    // Even 1.5 and -0.0 are expected as number objects; doubles are not turned into small
    // integers.
    b.doubles = {1.5, -0.0, std::nan(""), INFINITY, 1e308};
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.file->double_count, 6u);
    for (size_t i = 0; i < b.doubles.size(); i++) {
        As3Value v = r.file->doubles[i + 1];
        ASSERT_TRUE(is_permanent_number(v));
        double d = number_of(v);
        // Compares bytes because == would fail for NaN, which is unequal to itself, and would
        // accept 0.0 in place of -0.0.
        EXPECT_EQ(std::memcmp(&d, &b.doubles[i], 8), 0) << i;
    }
}

TEST_F(AbcPools, StringsAreInternedFromUtf8WithInvalidSequencesAsQuestionMarks) {
    Block b;
    uint32_t ascii = b.string("hello");
    uint32_t accents = b.string("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");   // "été €"
    // Four UTF-8 bytes become two UTF-16 units here, so the unit count of a string is not its
    // character count.
    uint32_t astral = b.string("\xF0\x9F\x98\x80");                // U+1F600, a surrogate pair
    // The literal is split because a hex escape takes as many hex digits as follow, and b is one
    // of them. The single bad byte becomes one question mark and the text after it is kept.
    uint32_t invalid = b.string("a\xFF" "b");
    uint32_t empty = b.string("");
    // A longer text with the same beginning must get a record of its own, so interning has to
    // compare the length as well.
    uint32_t again = b.string("hello2");
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1);
    const As3AbcFile *f = r.file.get();
    EXPECT_EQ(f->strings[0], as3vm_intern_string(vm, 0, nullptr, 0));
    EXPECT_EQ(abc_text(f->strings[ascii]), "hello");
    EXPECT_EQ(abc_units_of(f->strings[accents]), u"\u00e9t\u00e9 \u20ac");
    EXPECT_EQ(abc_units_of(f->strings[astral]), std::u16string(u"\U0001F600"));
    EXPECT_EQ(abc_text(f->strings[invalid]), "a?b");
    // Zero-length text in the pool shares the record of the implied entry 0.
    EXPECT_EQ(f->strings[empty], f->strings[0]);
    EXPECT_NE(f->strings[again], f->strings[ascii]);
    // Interned: the same record as the text interned elsewhere.
    const lumo_char16 hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(f->strings[ascii], as3vm_intern_string(vm, 5, hello, 0));
}

TEST_F(AbcPools, NamespaceKindsMapToTheMachinesAndPrivateOnesAreAlwaysNew) {
    Block b;
    // Pairs the kind byte written in the block with the kind the machine keeps in the namespace's
    // header.extra.
    struct Case {
        uint8_t abc_kind;
        uint32_t kind;
    } cases[] = {{NsNamespace, AS3_NS_PUBLIC},         {NsPackage, AS3_NS_PUBLIC},
                 {NsPackageInternal, AS3_NS_PACKAGE_INTERNAL}, {NsProtected, AS3_NS_PROTECTED},
                 {NsExplicit, AS3_NS_EXPLICIT},         {NsStaticProtected, AS3_NS_STATIC_PROTECTED},
                 {NsPrivate, AS3_NS_PRIVATE}};
    // Filled in the order of cases, so the checks at the end can rely on positions: 0 and 1 are
    // namespace and package, 6 is the private one.
    std::vector<uint32_t> indices;
    for (const Case &c : cases) indices.push_back(b.ns(c.abc_kind, "pkg"));
    uint32_t private2 = b.ns(NsPrivate, "pkg");
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1);
    const As3AbcFile *f = r.file.get();
    // Index 0 stands for no particular namespace and has no record.
    EXPECT_EQ(f->namespaces[0], nullptr);
    for (size_t i = 0; i < indices.size(); i++) {
        const As3Namespace *ns = f->namespaces[indices[i]];
        EXPECT_EQ(ns->header.extra, cases[i].kind) << i;
        EXPECT_EQ(abc_text(ns->uri), "pkg");
    }
    // namespace and package are one namespace; two private namespaces of one URI are two.
    EXPECT_EQ(f->namespaces[indices[0]], f->namespaces[indices[1]]);
    EXPECT_NE(f->namespaces[indices[6]], f->namespaces[private2]);
}

TEST_F(AbcPools, ANamespaceSetListingThePublicNamespaceLaterStartsWithIt) {
    Block b;
    uint32_t a = b.ns(NsPackageInternal, "a");
    uint32_t c = b.ns(NsPrivate, "c");
    uint32_t pub = b.ns(NsPackage, "");
    // The public namespace is written second, and the loaded order is public, a, c: it moves to
    // the front, is not added twice, and the others keep their order.
    uint32_t set = b.ns_set({a, pub, c});
    uint32_t plain = b.ns_set({a, c});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1);
    const As3NamespaceSet *s = r.file->namespace_sets[set];
    ASSERT_EQ(s->count, 3u);
    EXPECT_EQ(as3_set_namespaces(s)[0], vm->public_namespace);
    EXPECT_EQ(as3_set_namespaces(s)[1], r.file->namespaces[a]);
    EXPECT_EQ(as3_set_namespaces(s)[2], r.file->namespaces[c]);
    // A set without the public namespace keeps its order and does not get it put in front.
    const As3NamespaceSet *p = r.file->namespace_sets[plain];
    EXPECT_EQ(as3_set_namespaces(p)[0], r.file->namespaces[a]);
    EXPECT_EQ(as3_set_namespaces(p)[1], r.file->namespaces[c]);
}

TEST_F(AbcPools, EveryMultinameKindBecomesItsNameOperand) {
    Block b;
    uint32_t pkg = b.ns(NsPackage, "flash.display");
    uint32_t other = b.ns(NsPackageInternal, "x");
    uint32_t one = b.ns_set({pkg});
    uint32_t two = b.ns_set({pkg, other});
    uint32_t empty = b.ns_set({});
    uint32_t qn = b.qname(pkg, "Sprite");
    uint32_t qna = b.qname(pkg, "attr", MnQNameA);
    // Namespace index 0 makes a name that matches in any namespace, which loads as a bare interned
    // string and not as a QName record.
    uint32_t bare = b.qname(0, "anyns");
    Multiname rt;
    rt.kind = MnRTQName;
    rt.name = b.string("rtname");
    uint32_t rtq = b.multiname(rt);
    Multiname rtl;
    // Neither name nor namespace is in the block for this kind; both are supplied when the
    // instruction runs.
    rtl.kind = MnRTQNameLA;
    uint32_t rtql = b.multiname(rtl);
    uint32_t collapsed = b.multiname_of("m1", one);
    uint32_t multi = b.multiname_of("m2", two, MnMultinameA);
    uint32_t none = b.multiname_of("m3", empty);
    // This kind carries a namespace set but no name, which comes at run time.
    uint32_t late = b.multiname_of("", two, MnMultinameL);
    uint32_t vector = b.package_qname("__AS3__.vec", "Vector");
    uint32_t int_name = b.public_qname("int");
    uint32_t vector_int = b.type_name(vector, {int_name});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3AbcFile *f = r.file.get();
    EXPECT_EQ(f->multinames[0], (As3Value)AS3_NAME_NONE);

    // The low two bits of a loaded name word tell its form: 0 is a record address, 1 a multiname
    // and 3 a bare interned name. Runtime names have their own test, as3_is_runtime_name.
    const As3QName *q = qname_of(f->multinames[qn]);
    EXPECT_EQ(abc_text(q->name), "Sprite");
    EXPECT_EQ(q->ns, f->namespaces[pkg]);
    EXPECT_EQ(q, as3vm_find_qname(vm, q->name, q->ns, 0));  // the unique record
    EXPECT_EQ(abc_text(qname_of(f->multinames[qna])->name), "attr");

    EXPECT_EQ(f->multinames[bare] & 3, 3u);
    EXPECT_EQ(abc_text(as3_name_interned(f->multinames[bare])), "anyns");

    ASSERT_TRUE(as3_is_runtime_name(f->multinames[rtq]));
    EXPECT_EQ(abc_text(as3_runtime_name(f->multinames[rtq])->name), "rtname");
    // The value 2 in ns marks a namespace that is supplied at run time; it is not an address.
    EXPECT_EQ(as3_runtime_name(f->multinames[rtq])->ns, 2u);
    ASSERT_TRUE(as3_is_runtime_name(f->multinames[rtql]));
    EXPECT_EQ(as3_runtime_name(f->multinames[rtql])->name, nullptr);
    EXPECT_EQ(as3_runtime_name(f->multinames[rtql])->ns, 2u);

    // A one-namespace set collapses to its QName, an empty one to the none name.
    EXPECT_EQ(f->multinames[collapsed] & 3, 0u);
    EXPECT_EQ(qname_of(f->multinames[collapsed])->ns, f->namespaces[pkg]);
    EXPECT_EQ(f->multinames[none], (As3Value)AS3_NAME_NONE);
    // Two namespaces cannot be reduced to one QName, so this name keeps a pointer to the loaded
    // set.
    ASSERT_EQ(f->multinames[multi] & 3, 1u);
    const As3Multiname *m = as3_word_multiname(f->multinames[multi]);
    EXPECT_EQ(abc_text(m->name), "m2");
    EXPECT_EQ(m->set, f->namespace_sets[two]);

    ASSERT_TRUE(as3_is_runtime_name(f->multinames[late]));
    EXPECT_EQ(as3_runtime_name(f->multinames[late])->name, nullptr);
    // When the set is known and the name is not, ns holds the address of the set plus 1. The odd
    // value keeps it apart from the marker 2 and must be removed before the address is used.
    EXPECT_EQ(as3_runtime_name(f->multinames[late])->ns, (uint64_t)(uintptr_t)f->namespace_sets[two] + 1);

    // A TypeName word has tag 0 just like a QName, so the tag alone cannot tell them apart. Its
    // zero hash and null name, together with the kind in multiname_kinds, mark it, and its base
    // and parameter stay pool indices.
    ASSERT_EQ(f->multinames[vector_int] & 3, 0u);
    const As3AbcTypeName *t = (const As3AbcTypeName *)(uintptr_t)f->multinames[vector_int];
    EXPECT_EQ(t->hash, 0u);
    EXPECT_EQ(t->name, nullptr);
    EXPECT_EQ(t->parameter, int_name);
    EXPECT_EQ(t->base, vector);
    EXPECT_EQ(f->multiname_kinds[vector_int], MnTypeName);
}

// A compiler may write a TypeName before its base and parameter.
TEST_F(AbcPools, ATypeNameMayNameEntriesThatFollowIt) {
    Block b;
    Multiname t;
    t.kind = MnTypeName;
    // The indices are given in advance: this entry becomes 1, the base 2 and the parameter 3. The
    // two assertions further down stop the test if the assembler numbers them differently.
    t.base = 2;
    t.params = {3};
    uint32_t vector_of = b.multiname(t);
    uint32_t base = b.package_qname("__AS3__.vec", "Vector");
    uint32_t param = b.public_qname("String");
    ASSERT_EQ(base, 2u);
    ASSERT_EQ(param, 3u);
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3AbcTypeName *record = (const As3AbcTypeName *)(uintptr_t)r.file->multinames[vector_of];
    // The record keeps indices and not addresses, so entries read later can be referred to.
    EXPECT_EQ(record->base, base);
    EXPECT_EQ(record->parameter, param);
}

TEST_F(AbcPools, StringConstantsPassTheLoadTimeTranslationFirst) {
    struct Hook {
        static int32_t translate(void *, const LumoTranslationText *in, LumoTranslationText *out) {
            // Checks the length before the bytes, since the text comes with an explicit length.
            // Returning 0 declines, and the string keeps its original text.
            if (in->length != 5 || std::memcmp(in->text, "title", 5) != 0) return 0;
            // Static, because the loader reads the answer after this function has returned.
            static const char answer[] = "Titel \xC3\xBC";
            out->text = answer;
            // Leaves out the terminating zero: the answer is 8 bytes, of which the last two encode
            // one character.
            out->length = sizeof answer - 1;
            return 1;
        }
    };
    LumoSetLoadtimeTranslationFunctionUTF8(Hook::translate, nullptr, nullptr, nullptr);
    Block b;
    uint32_t title = b.string("title");
    uint32_t other = b.string("other");
    AbcLoad r = load(b.bytes());
    // The hook is global, so it is removed right after the load, before an assertion can leave the
    // test and let it affect later ones.
    LumoSetLoadtimeTranslationFunctionUTF8(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(abc_units_of(r.file->strings[title]), u"Titel \u00fc");
    EXPECT_EQ(abc_text(r.file->strings[other]), "other");
}

// ---- sections ----

TEST_F(AbcSections, VersionsOtherThan46Point16And46Point18AreRefused) {
    struct Case {
        uint16_t major, minor;
        bool accepted;
    } cases[] = {{46, 16, true}, {46, 18, true}, {46, 17, false}, {46, 15, false}, {46, 19, false}, {47, 16, false}};
    // Minor 17 lies between the two accepted versions and is refused, so the check must compare
    // with each version and not test a range.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        Block b;
        b.major = c.major;
        b.minor = c.minor;
        if (c.accepted) {
            EXPECT_EQ(load(b.bytes()).ok, 1);
        } else {
            expect_refused(b.bytes(), "Verification error: AS3 version number not supported: " + std::to_string(c.major) +
                                          "." + std::to_string(c.minor));
        }
    }
}

TEST_F(AbcSections, MethodInfosKeepParametersOptionalValuesAndNames) {
    Block b;
    uint32_t int_type = b.public_qname("int");
    uint32_t string_type = b.public_qname("String");
    MethodInfo m;
    // The third parameter has type index 0, which is kept as 0 and not refused as out of range.
    m.params = {int_type, string_type, 0};
    m.return_type = int_type;
    m.name = b.string("f");
    m.flags = HasOptional | HasParamNames | NeedRest;
    // Three parameters with two optional values: the counts may differ as long as there are no
    // more values than parameters.
    m.options = {{b.string("dflt"), CkUtf8}, {b.int_(7), CkInt}};
    m.param_names = {b.string("a"), b.string("b"), b.string("c")};
    uint32_t f_index = b.method(m);
    MethodInfo plain;
    uint32_t p_index = b.method(plain);
    MethodInfo kinds;
    kinds.params = {0, 0, 0, 0, 0};
    kinds.flags = HasOptional;
    // Null, true, false and undefined come from the kind byte alone and are written with index 0;
    // the double is the one entry here that needs a pool.
    kinds.options = {{0, CkNull}, {0, CkTrue}, {0, CkFalse}, {0, CkUndefined}, {b.double_(2.5), CkDouble}};
    uint32_t k_index = b.method(kinds);
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.file->method_count, 3u);
    const As3MethodInfo *f = &r.file->methods[f_index];
    EXPECT_EQ(f->param_count, 3);
    EXPECT_EQ(f->flags, HasOptional | HasParamNames | NeedRest);
    EXPECT_EQ(f->return_type_index, int_type);
    EXPECT_EQ(f->param_type_indices[0], int_type);
    EXPECT_EQ(f->param_type_indices[1], string_type);
    EXPECT_EQ(f->param_type_indices[2], 0u);
    EXPECT_EQ(f->name_index, m.name);
    ASSERT_EQ(f->optional_count, 2);
    // Asking the assembler for the same text again is expected to give the index it already has,
    // so the loaded file can be searched after the block was built.
    EXPECT_EQ(f->optional_values[0], as3_interned_value(r.file->strings[b.string("dflt")]));
    EXPECT_EQ(f->optional_values[1], as3_from_small_int(7));
    EXPECT_EQ(f->param_names[2], b.string("c"));
    // The method record heads its info; no body was given.
    EXPECT_EQ(f->method.header.kind, AS3_KIND_METHOD);
    EXPECT_EQ(f->method.header.gc, AS3_GC_PERMANENT);
    // The method record and its info lead to each other, so code holding either one can reach the
    // other.
    EXPECT_EQ(f->method.info, f);
    EXPECT_EQ(f->body, nullptr);
    EXPECT_EQ(r.file->methods[p_index].param_count, 0);
    const As3MethodInfo *k = &r.file->methods[k_index];
    EXPECT_EQ(k->optional_values[0], AS3_NULL);
    EXPECT_EQ(k->optional_values[1], AS3_TRUE);
    EXPECT_EQ(k->optional_values[2], AS3_FALSE);
    EXPECT_EQ(k->optional_values[3], AS3_UNDEFINED);
    EXPECT_EQ(number_of(k->optional_values[4]), 2.5);
}

TEST_F(AbcSections, BodiesLandOnTheirMethodsWithTheirLimitsAndExceptions) {
    Block b;
    uint32_t error_type = b.public_qname("Error");
    uint32_t var = b.public_qname("e");
    // Shifts the body's method to index 1 while the body itself is number 0, so mixing up the two
    // indices would be noticed.
    b.method(MethodInfo{});  // method 0 has no body
    MethodInfo one;
    one.params = {0};
    uint32_t m = b.method(one);
    Code c;
    // The protected range runs from try up to end, and the handler starts after the normal return,
    // where it pops the caught value.
    c.label("try").op(op::getlocal_0).op(op::pop).label("end").op(op::returnvoid);
    c.label("catch").op(op::pop).op(op::returnvoid);
    // The limits 3, 2, 1 and 5 are all different, so swapped fields cannot pass. Two locals hold
    // this and the single parameter.
    b.body(m, c, 3, 2, 1, 5, {{"try", "end", "catch", error_type, var}});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.file->body_count, 1u);
    const As3MethodBody *body = &r.file->bodies[0];
    // One body is linked three ways: from the body to its info, from the info to the body, and
    // from the method record at the head of the info.
    EXPECT_EQ(body->info, &r.file->methods[m]);
    EXPECT_EQ(r.file->methods[m].body, body);
    EXPECT_EQ(r.file->methods[m].method.body, body);
    EXPECT_EQ(r.file->methods[0].body, nullptr);
    EXPECT_EQ(body->max_stack, 3);
    EXPECT_EQ(body->local_count, 2);
    EXPECT_EQ(body->init_scope, 1);
    EXPECT_EQ(body->max_scope, 5);
    EXPECT_EQ(body->has_code, 1);
    EXPECT_EQ(body->abc_code, nullptr);  // the ABC code went back once converted
    ASSERT_EQ(body->exception_count, 1);
    EXPECT_EQ(body->exceptions[0].type_index, error_type);
    // Type and variable are resolved to loaded name words at load time, next to the type's
    // original index.
    EXPECT_EQ(body->exceptions[0].type_name, r.file->multinames[error_type]);
    EXPECT_EQ(body->exceptions[0].var_name, r.file->multinames[var]);
}

TEST_F(AbcSections, MetadataIsReadAndKept) {
    Block b;
    Metadata m;
    m.name = b.string("Event");
    // The second item has key index 0, meaning a value without a key, which is kept as an item.
    m.items = {{b.string("name"), b.string("change")}, {0, b.string("flash.events.Event")}};
    b.add_metadata(m);
    b.add_metadata(Metadata{b.string("Bindable"), {}});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.file->metadata_count, 2u);
    EXPECT_EQ(r.file->metadata[0].name_index, m.name);
    ASSERT_EQ(r.file->metadata[0].item_count, 2u);
    // Items lie in one flat array of key and value indices, so the value of item n is at 2n + 1: 1
    // for the first and 3 for the second. item_count counts pairs.
    EXPECT_EQ(r.file->metadata[0].items[1], b.string("change"));
    EXPECT_EQ(r.file->metadata[0].items[3], b.string("flash.events.Event"));
    EXPECT_EQ(r.file->metadata[1].item_count, 0u);
}

// ---- refusals ----

TEST_F(AbcRefusals, MalformedConstantsAreRefusedWithTheirMessages) {
    struct Case {
        const char *what;
        // Puts a fault into an empty block. Literal indices in the cases rely on that: with one
        // namespace added, 1 is valid and 2 is past the end.
        std::function<void(Block &)> make;
        std::string text;
    };
    std::vector<Case> cases = {
        {"namespace kind", [](Block &b) { b.namespaces.push_back({0x33, 0}); },
         "Verification error: invalid namespace type 51"},
        {"namespace name past the strings", [](Block &b) { b.namespaces.push_back({NsPackage, 9}); },
         "Verification error: ConstantOutOfRange"},
        {"set entry 0", [](Block &b) { b.ns(NsPackage, "a"); b.ns_set({1, 0}); },
         "Verification error: Namespace constant out of range"},
        {"set entry past the namespaces", [](Block &b) { b.ns(NsPackage, "a"); b.ns_set({2}); },
         "Verification error: Namespace constant out of range"},
        {"QName namespace", [](Block &b) { Multiname m; m.ns = 5; m.name = b.string("x"); b.multiname(m); },
         "Verification error: Multiname QName pool constant out of range"},
        {"QName name", [](Block &b) { Multiname m; m.ns = b.ns(NsPackage, ""); m.name = 40; b.multiname(m); },
         "Verification error: Multiname QName pool constant out of range"},
        {"RTQName name", [](Block &b) { Multiname m; m.kind = MnRTQName; m.name = 3; b.multiname(m); },
         "Verification error: Multiname RTName constant out of range"},
        {"Multiname set", [](Block &b) { b.multiname_of("x", 4); },
         "Verification error: Multiname pool constant out of range"},
        {"Multiname set 0", [](Block &b) { b.multiname_of("x", 0); },
         "Verification error: Multiname pool constant out of range"},
        {"MultinameL set", [](Block &b) { b.multiname_of("", 2, MnMultinameL); },
         "Verification error: Multiname pool constant out of range"},
        {"multiname kind", [](Block &b) { Multiname m; m.kind = 0x42; b.multiname(m); },
         "Verification error: Unknown Multiname type 66"},
        {"TypeName over a base that is not Vector",
         [](Block &b) { uint32_t base = b.public_qname("Array"); b.type_name(base, {b.public_qname("int")}); },
         "Verification error: Malformed TypeName multiname"},
        {"TypeName with two parameters",
         [](Block &b) {
             // The base is an accepted Vector name, which leaves the number of parameters as the
             // fault.
             uint32_t base = b.public_qname("Vector");
             uint32_t i = b.public_qname("int");
             b.type_name(base, {i, i});
         },
         "Verification error: Malformed TypeName multiname"},
        {"TypeName naming a parameter past the pool",
         [](Block &b) { uint32_t base = b.public_qname("Vector"); b.type_name(base, {base + 2}); },
         "Verification error: Malformed TypeName multiname"},
        {"TypeName over a base past the pool", [](Block &b) { b.type_name(4, {b.public_qname("int")}); },
         "Verification error: Malformed TypeName multiname"},
        {"TypeName over a bare name", [](Block &b) { uint32_t base = b.qname(0, "Vector"); b.type_name(base, {base}); },
         "Verification error: Malformed TypeName multiname"},
        {"TypeName naming itself", [](Block &b) { b.type_name(1, {1}); },
         "Verification error: Malformed TypeName multiname"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh block for each case keeps pool indices starting at 1 and faults from adding up.
        Block b;
        c.make(b);
        expect_refused(b.bytes(), c.text);
    }
}

TEST_F(AbcRefusals, MalformedMethodsTraitsAndBodiesAreRefusedWithTheirMessages) {
    struct Case {
        const char *what;
        std::function<void(Block &)> make;
        std::string text;
    };
    // Wraps the trait in a script whose initializer is valid, so that the refusal comes from the
    // trait and not from the script around it.
    auto script_with = [](Block &b, Trait t) {
        uint32_t init = add_trivial_method(b);
        b.script(init, {t});
    };
    std::vector<Case> cases = {
        {"256 parameters", [](Block &b) { MethodInfo m; m.params.assign(256, 0); b.method(m); },
         "Verification error: Method cannot have more than 255 parameters (had 256)"},
        {"256 options",
         [](Block &b) {
             // 255 parameters is the highest count allowed, so the parameter check passes. The 256
             // options also outnumber the parameters, which means the limit on options must be
             // tested before the two counts are compared.
             MethodInfo m;
             m.params.assign(255, 0);
             m.flags = HasOptional;
             m.options.assign(256, {0, CkNull});
             b.method(m);
         },
         "Verification error: Method cannot have more than 255 options (had 256)"},
        {"more options than parameters",
         [](Block &b) { MethodInfo m; m.params = {0}; m.flags = HasOptional; m.options.assign(2, {0, CkNull}); b.method(m); },
         "Verification error: Method has more optional values than parameters"},
        {"optional value of no constant kind",
         [](Block &b) { MethodInfo m; m.params = {0}; m.flags = HasOptional; m.options = {{1, 0x02}}; b.method(m); },
         "Verification error: invalid constant"},
        {"optional int past the pool",
         [](Block &b) { MethodInfo m; m.params = {0}; m.flags = HasOptional; m.options = {{3, CkInt}}; b.method(m); },
         "Verification error: invalid constant"},
        {"parameter type past the multinames", [](Block &b) { MethodInfo m; m.params = {7}; b.method(m); },
         "Verification error: ConstantOutOfRange"},
        {"return type past the multinames", [](Block &b) { MethodInfo m; m.return_type = 7; b.method(m); },
         "Verification error: ConstantOutOfRange"},
        {"trait name 0", [&](Block &b) { script_with(b, Trait::slot(0)); }, "Verification error: trait name was 0"},
        {"trait name past the multinames", [&](Block &b) { script_with(b, Trait::slot(9)); },
         "Verification error: trait name out of range"},
        {"trait named by a bare name", [&](Block &b) { script_with(b, Trait::slot(b.qname(0, "x"))); },
         "Verification error: trait name not qname"},
        {"trait named by a multiname",
         [&](Block &b) { script_with(b, Trait::slot(b.multiname_of("x", b.ns_set({b.ns(NsPackage, "a"), b.ns(NsPackage, "b")})))); },
         "Verification error: trait name not qname"},
        {"trait kind 7",
         [&](Block &b) { Trait t = Trait::slot(b.public_qname("x")); t.kind = 7; script_with(b, t); },
         "Verification error: unknown trait kind 7"},
        {"method trait past the methods", [&](Block &b) { script_with(b, Trait::method(b.public_qname("f"), 5)); },
         "Verification error: ConstantOutOfRange"},
        {"function trait past the methods", [&](Block &b) { script_with(b, Trait::function(b.public_qname("f"), 5)); },
         "Verification error: ConstantOutOfRange"},
        {"class trait past the classes", [&](Block &b) { script_with(b, Trait::klass(b.public_qname("C"), 0)); },
         "Verification error: ConstantOutOfRange"},
        {"slot type past the multinames", [&](Block &b) { script_with(b, Trait::slot(b.public_qname("x"), 30)); },
         "Verification error: ConstantOutOfRange"},
        {"script initializer past the methods", [](Block &b) { b.script(3, {}); },
         "Verification error: ConstantOutOfRange"},
        {"body of a method past the methods", [](Block &b) { Code c; c.op(op::returnvoid); b.body(2, c, 0, 1, 0, 0); },
         "Verification error: ConstantOutOfRange"},
        {"exception type past the multinames",
         [](Block &b) {
             // The range and the handler are valid, with label b at the end of the code; type
             // index 40 is past the pool.
             Code c;
             c.label("a").op(op::returnvoid).label("b");
             b.body(b.method({}), c, 1, 1, 0, 0, {{"a", "b", "a", 40, 0}});
         },
         "Verification error: ConstantOutOfRange"},
        {"catch name past the multinames",
         [](Block &b) {
             // Here the type is 0, which is allowed for a handler, so the check has to reach the
             // variable name at index 40.
             Code c;
             c.label("a").op(op::returnvoid).label("b");
             b.body(b.method({}), c, 1, 1, 0, 0, {{"a", "b", "a", 0, 40}});
         },
         "Verification error: ConstantOutOfRange"},
        {"instance name 0 is checked with the classes, past the methods: iinit",
         [](Block &b) { Instance i; i.name = b.public_qname("C"); i.iinit = 4; b.klass(i, {}); },
         "Verification error: ConstantOutOfRange"},
        {"class initializer past the methods",
         [](Block &b) { Instance i; i.name = b.public_qname("C"); i.iinit = b.method({}); b.klass(i, {6, {}}); },
         "Verification error: ConstantOutOfRange"},
        {"interface past the multinames",
         [](Block &b) { Instance i; i.name = b.public_qname("C"); i.interfaces = {8}; i.iinit = b.method({}); b.klass(i, {0, {}}); },
         "Verification error: ConstantOutOfRange"},
        {"protected namespace past the namespaces",
         [](Block &b) {
             // The flag ClassProtectedNs makes the protected namespace part of the instance;
             // without it index 9 would not be checked.
             Instance i;
             i.name = b.public_qname("C");
             i.flags = ClassSealed | ClassProtectedNs;
             i.protected_ns = 9;
             i.iinit = b.method({});
             b.klass(i, {0, {}});
         },
         "Verification error: Namespace constant out of range"},
        {"256 interfaces: the count would be kept in a byte",
         [](Block &b) {
             // Kept in one byte, 256 would become 0 and the class would seem to implement nothing.
             // The same valid name is repeated, so the count is the fault.
             Instance i;
             i.name = b.public_qname("C");
             i.interfaces.assign(256, b.public_qname("I"));
             i.iinit = b.method({});
             b.klass(i, {0, {}});
         },
         "Verification error: Class implements more than 255 interfaces"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        c.make(b);
        expect_refused(b.bytes(), c.text);
    }
}

TEST_F(AbcRefusals, BodyLimitsAreEachReportedOnceAndRefuseTheBlock) {
    // Each row goes over one limit, or, in the third, puts 256 into both scope depths and still
    // expects a single message.
    struct Case {
        uint32_t max_stack, locals, init_scope, max_scope;
        std::string text;
    } cases[] = {
        {65536, 1, 0, 0, "Verification error: Method requires 65536 stack entries, Lumo limit is 64K"},
        {0, 65536, 0, 0, "Verification error: Method has 65536 locals, Lumo limit is 64K"},
        {0, 1, 256, 256, "Verification error: Method has scope depth 256, Lumo limit is 255"},
        {0, 1, 0, 300, "Verification error: Method has scope depth 300, Lumo limit is 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Block b;
        Code code;
        code.op(op::returnvoid);
        b.body(b.method({}), code, c.max_stack, c.locals, c.init_scope, c.max_scope);
        expect_refused(b.bytes(), c.text);
    }
    // Code of more than 64 KB, and more than 64K exception handlers.
    Block big;
    // 65,536 one-byte instructions are already refused, so the longest code accepted is 65,535
    // bytes. There is no return at the end, and the size is what gets reported.
    Code nops;
    for (int i = 0; i < 65536; i++) nops.op(op::nop);
    big.body(big.method({}), nops, 0, 1, 0, 0);
    expect_refused(big.bytes(), "Verification error: Method bytecode is 65536 bytes, Lumo limit is 64KB");
    Block handlers;
    Code one;
    one.label("a").op(op::returnvoid);
    // All entries are alike and cover an empty range, because the count alone must cause the
    // refusal. As with the code size, 65,536 is one more than the highest count accepted.
    handlers.body(handlers.method({}), one, 1, 1, 0, 0, std::vector<Exception>(65536, Exception{"a", "a", "a"}));
    expect_refused(handlers.bytes(), "Verification error: Method has more than 64K exception handlers");
    Block traits;
    std::vector<Trait> many;
    uint32_t name = traits.public_qname("v");
    // Repeats one valid slot name, so the number of traits is reported and not a bad name.
    for (int i = 0; i < 65536; i++) many.push_back(Trait::slot(name));
    traits.body(traits.method({}), one, 1, 1, 0, 0, {}, many);
    expect_refused(traits.bytes(), "Verification error: Method has more than 64K private traits");
}

// A block cut at any byte is refused with one report (the rest would read as zero bytes), never read
// past its end.
TEST_F(AbcRefusals, EveryCutOfABlockIsRefusedWithOneReport) {
    // Fills the integer, unsigned, double, string, namespace, set, multiname, method, metadata and
    // body parts, so that cuts fall inside many kinds of entry.
    Block b;
    // -70000 takes several bytes in the block, so some cuts end in the middle of a number.
    b.ints = {5, -70000};
    b.uints = {3};
    b.doubles = {2.5};
    uint32_t pkg = b.ns(NsPackage, "p");
    uint32_t set = b.ns_set({pkg, b.ns(NsPrivate, "q")});
    uint32_t name = b.qname(pkg, "f");
    b.multiname_of("m", set);
    Metadata md;
    md.name = b.string("M");
    md.items = {{0, b.string("v")}};
    b.add_metadata(md);
    MethodInfo m;
    m.params = {name};
    m.flags = HasOptional;
    m.options = {{1, CkInt}};
    uint32_t f = b.method(m);
    Code c;
    c.label("a").op(op::getlocal_0).op(op::pushscope).op(op::pushbyte, 3).op(op::pop);
    c.op(op::findpropstrict, name).op(op::callpropvoid, name, 0).label("b").op(op::returnvoid);
    c.label("catch").op(op::pop).op(op::returnvoid);
    b.body(f, c, 2, 2, 0, 1, {{"a", "b", "catch", 0, 0}});
    Bytes whole = b.bytes();
    // The complete block must load first; otherwise the refusals below could come from a mistake
    // in the block and not from the cut.
    ASSERT_EQ(load(whole).ok, 1);
    // Starts with no bytes at all and stops one short of the full block.
    for (size_t size = 0; size < whole.size(); size++) {
        SCOPED_TRACE(size);
        Bytes cut(whole.begin(), whole.begin() + (long)size);
        AbcLoad r = load(cut);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.raised, 0);
        // One report for each cut: after the first failed read the loader must not add errors for
        // the sections that follow.
        EXPECT_EQ(r.errors.size(), 1u);
    }
}

TEST_F(AbcRefusals, CountsLargerThanTheBlockAreRefusedBeforeAnythingIsAllocated) {
    const char *what[] = {"int", "uint", "double", "string", "namespace", "set", "multiname",
                          "method", "metadata", "class", "script", "body"};
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(what[i]);
        Block b;
        // The largest value that fits in 30 bits, about a billion entries. Sizing a table from it
        // before comparing it with the bytes left would ask for gigabytes.
        uint32_t huge = 0x3FFFFFFF;
        // Replaces the count that is written without adding any entries. The order must match the
        // names in what, and the pointers lead into this round's block, so the list is rebuilt
        // each time.
        std::optional<uint32_t> *slots[] = {&b.counts.ints,     &b.counts.uints,   &b.counts.doubles,
                                            &b.counts.strings,  &b.counts.namespaces, &b.counts.ns_sets,
                                            &b.counts.multinames, &b.counts.methods, &b.counts.metadata,
                                            &b.counts.classes,  &b.counts.scripts, &b.counts.bodies};
        *slots[i] = huge;
        AbcLoad r = load(b.bytes());
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.raised, 0);
        ASSERT_EQ(r.errors.size(), 1u);
        // rfind with position 0 tests for a prefix, because the text after the parenthesis differs
        // from section to section.
        EXPECT_EQ(r.errors[0].rfind("Lumo Error: Verification error: ABC block is truncated (", 0), 0u) << r.errors[0];
    }
}
