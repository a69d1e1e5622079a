// Class layout: numbering, inheritance, offsets, templates, property hashes, the verification failures,
// interfaces, prototypes, class objects and Vector classes.
#include <cmath>
#include <cstring>

#include "as3_test_classes.h"
#include "report_capture.h"

namespace {

// These tests define classes from lists of trait specs through as3_test_define_class, then read
// back the resulting instance traits, flags, prototypes and class objects. The fixture helpers
// build the specs, and number_of and offset_of turn a name into its place in the finished layout.
// Definitions meant to fail go through refusal, which also checks and clears the error state, so
// one test can run many of them. The tests share the fixture's vm and the global layout hooks, so
// a test that changes either puts the old value back before it goes on. This no-op is the body of
// the native methods they declare.
As3Value noop(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }

class As3LayoutTest : public As3ClassTest {
protected:
    // The classes here come from no ABC block: the layout asks no loader unless a test sets an answer.
    As3AbcLayoutHooks saved_layout = as3vm_abc_layout;
    // saved_layout is filled when the fixture is constructed, so it holds the hooks from before
    // this replacement. The base set-up runs first, so the null hooks win over anything it may
    // install.
    void SetUp() override {
        As3ClassTest::SetUp();
        as3vm_abc_layout = As3AbcLayoutHooks{nullptr, nullptr, nullptr};
    }
    // The hooks are a global: without this, null hooks would carry over into later tests in the
    // same process. They go back before the base tear-down runs.
    void TearDown() override {
        as3vm_abc_layout = saved_layout;
        As3ClassTest::TearDown();
    }
    As3Class *object() { return core(AS3_CORE_OBJECT); }
    // An id of 0 means that the spec asks for no particular number. Many traits of one class may
    // have it, while a repeated nonzero id is refused.
    As3TraitSpec slot(const char *name, As3Class *type = nullptr, uint32_t id = 0, bool constant = false) {
        return as3_test_slot(vm, name, type, AS3_UNDEFINED, id, constant);
    }
    As3TraitSpec method(const char *name, uint32_t id = 0, uint32_t kind = AS3_TRAIT_NATIVE_METHOD) {
        As3TraitSpec s = as3_test_method(vm, name, noop, kind);
        s.id = id;
        return s;
    }
    // The number a name has in a class's instance traits: slot (>= 0) or complement of a method.
    int32_t number_of(As3Class *cls, const char *name) {
        // The lookup goes by qualified name, so it finds a member only under its public name. A
        // method numbered 5 comes back as ~5, which is -6, so the sign tells slots from methods.
        // An absent name gives 0x7FFFFFFF, which callers must not use as an index.
        As3Value *v = as3vm_table_find(cls->instance_traits->property_hash, as3_qname_key(as3_test_qname(vm, name)));
        return v ? as3_trait_ref_number(*v) : 0x7FFFFFFF;
    }
    uint32_t offset_of(As3Class *cls, const char *name) {
        // The name must belong to a slot: a method's number is negative and would index before the
        // array.
        return cls->instance_traits->slots[number_of(cls, name)].offset;
    }
    // Lays a class out and gives the verification text it reported ("" when it was accepted).
    std::string refusal(std::vector<As3TraitSpec> specs, As3Class *base = nullptr) {
        // The log has to exist before the class is defined, since it collects what the definition
        // reports. A refusal must leave exactly one load error and the same code in pending_error.
        WarningLog log;
        As3Class *c = as3_test_define_class(vm, "TRefused", base ? base : object(), specs);
        // An accepted class gives an empty text, in which no expected message can be found. Tests
        // can therefore also compare with "" to assert acceptance.
        if (c) return "";
        EXPECT_EQ(log.count(LUMO_ERROR_LOAD), 1u);
        EXPECT_EQ(player->pending_error, LUMO_ERROR_LOAD);
        // The error is cleared so that the next refusal on this vm is judged by its own report
        // alone.
        player->pending_error = 0;
        return log.size() ? log.last().text : "?";
    }
};

TEST_F(As3LayoutTest, AClassWithoutTraitsReusesItsBasesLayout) {
    As3Class *base = as3_test_define_class(vm, "TBase", object(), {slot("a"), method("m")});
    As3Class *empty = as3_test_define_class(vm, "TEmpty", base, {});
    ASSERT_TRUE(base && empty);
    // This compares the table references, not their contents: both classes hold the very same
    // table. Only the owner differs, and the one slot counted is the inherited "a".
    EXPECT_EQ(empty->instance_traits->property_hash, base->instance_traits->property_hash);
    EXPECT_EQ(empty->instance_traits->owner, empty);
    EXPECT_EQ(empty->instance_traits->slot_count, 1);
    EXPECT_EQ(empty->type_code, AS3_KIND_OBJECT);
    EXPECT_EQ(empty->flags & AS3_CLASS_ALWAYS, AS3_CLASS_ALWAYS);
}

TEST_F(As3LayoutTest, OverridesKeepTheirNumbersAndNewTraitsFollowTheBase) {
    // Counts are taken relative to Object, so the test doesn't depend on how many members Object
    // itself has.
    uint32_t m0 = object()->instance_traits->method_count, s0 = object()->instance_traits->slot_count;
    As3Class *base = as3_test_define_class(vm, "TBase", object(), {method("m", 1), method("n", 2), slot("a")});
    As3Class *sub = as3_test_define_class(vm, "TSub", base, {method("n", 2), method("o", 3), slot("b")});
    ASSERT_TRUE(base && sub);
    EXPECT_EQ(number_of(sub, "m"), number_of(base, "m"));
    EXPECT_EQ(number_of(sub, "n"), number_of(base, "n")) << "an override keeps its method number";
    // The base puts m and n at m0 and m0 + 1. The subclass reuses n's place, so o is its only new
    // method and gets m0 + 2, for a total of m0 + 3. The complement turns the stored negative
    // number back into an index.
    EXPECT_EQ((uint32_t)~number_of(sub, "o"), m0 + 2);
    EXPECT_EQ((uint32_t)number_of(sub, "b"), s0 + 1);
    EXPECT_EQ(sub->instance_traits->method_count, m0 + 3);
    // method_map is indexed by the dispatch id from the spec, here 3, while methods is indexed by
    // the layout number. Both must lead to the same method.
    EXPECT_EQ(sub->instance_traits->method_map[3], sub->instance_traits->methods[~number_of(sub, "o")]);
    EXPECT_NE(sub->instance_traits->methods[~number_of(sub, "n")], base->instance_traits->methods[~number_of(base, "n")])
        << "the override replaces the method";
}

TEST_F(As3LayoutTest, VerificationFailuresReport406AndRefuseTheLayout) {
    // The base occupies slot id 1 and dispatch id 1. The rows below collide with these, with each
    // other or with a limit.
    As3Class *base = as3_test_define_class(vm, "TBase", object(), {slot("a", nullptr, 1), method("m", 1)});
    ASSERT_TRUE(base);
    struct Row {
        std::vector<As3TraitSpec> specs;
        const char *text;
    } rows[] = {
        {{slot("a", nullptr, 2)}, "Verification error: mismatched inherited trait id"},
        {{method("x", 1)}, "Verification error: mismatched inherited trait id or repeated trait id"},
        {{method("x", 4), method("y", 4)}, "Verification error: mismatched inherited trait id or repeated trait id"},
        {{slot("b", nullptr, 3), slot("c", nullptr, 3)}, "Verification error: reused trait id"},
        // An explicit id within the inherited slots would take one of them over.
        {{slot("b", nullptr, 1)}, "Verification error: reused trait id"},
        {{slot("k", nullptr, 0, true), slot("k", nullptr, 0, true)}, "Verification error: const trait redefined"},
        // A huge dispatch id is refused before anything is sized from it.
        {{method("x", 0x7FFFFFF0)}, "Verification error: Suspiciously many methods in a single class"},
        {{slot("b", nullptr, 900000)}, "Verification error: suspiciously many traits (900000)"},
    };
    // The expected text only has to occur within the report, so the report may say more around it.
    // Each row is laid out over the same base, which a refused subclass must leave usable for the
    // next row.
    for (Row &r : rows) EXPECT_NE(refusal(r.specs, base).find(r.text), std::string::npos) << r.text;
}

TEST_F(As3LayoutTest, MethodAndSlotLimits) {
    // The limits count the inherited methods and slots too.
    uint32_t m0 = object()->instance_traits->method_count, s0 = object()->instance_traits->slot_count;
    std::vector<As3TraitSpec> methods;
    char name[16];
    // This brings the total to exactly 2000, the first refused count. If Object had 5 methods,
    // 1995 would be added here.
    for (uint32_t i = 0; i < 2000 - m0; i++) {
        snprintf(name, sizeof name, "m%u", i);
        methods.push_back(method(name));
    }
    EXPECT_NE(refusal(methods).find("Suspiciously many methods in a single class"), std::string::npos);
    // One method fewer makes 1999 in all, the largest accepted count.
    methods.resize(1999 - m0);
    EXPECT_EQ(refusal(methods), "");
    std::vector<As3TraitSpec> slots;
    // The slots reach 3999 in all, which is still accepted. One more makes the 4000 that the
    // message names.
    for (uint32_t i = 0; i < 3999 - s0; i++) {
        snprintf(name, sizeof name, "s%u", i);
        slots.push_back(slot(name));
    }
    EXPECT_EQ(refusal(slots), "");
    slots.push_back(slot("one_more"));
    EXPECT_NE(refusal(slots).find("Verification error: suspiciously many traits (4000)"), std::string::npos);
}

TEST_F(As3LayoutTest, NumberSlotsComeFirstAndTracedWordsLast) {
    // The declared order is object, Number, hidden, but the layout order is Number, hidden,
    // object. With 8-byte words from offset 40 that gives 40, 48 and 56.
    As3Class *cls = as3_test_define_class(vm, "TMixed", object(), {slot("o", object()), slot("n", core(AS3_CORE_NUMBER)), as3_test_hidden(1)});
    ASSERT_TRUE(cls);
    EXPECT_EQ(offset_of(cls, "n"), 40u) << "the Number slot declared second sits first";
    EXPECT_EQ(cls->instance_traits->hidden_offsets[0], 48u);
    EXPECT_EQ(offset_of(cls, "o"), 56u);
    EXPECT_EQ(cls->instance_traits->instance_words, 3);
    // The hidden word and the object slot are traced and the Number slot is not, which is why two
    // of the three words count.
    EXPECT_EQ(cls->instance_traits->traced_words, 2);
    // Native data comes before everything.
    As3TestClassOptions o;
    // With 56 bytes of native data the first slot starts at 56 instead of 40, and the untyped v
    // follows at 64 as the only traced word.
    o.instance_size = 56;
    As3Class *native = as3_test_define_class(vm, "TNative", object(), {slot("n", core(AS3_CORE_NUMBER)), slot("v")}, {}, o);
    ASSERT_TRUE(native);
    EXPECT_EQ(offset_of(native, "n"), 56u);
    EXPECT_EQ(offset_of(native, "v"), 64u);
    EXPECT_EQ(native->instance_traits->traced_words, 1);
    // A subclass keeps the native size of its base.
    As3Class *sub = as3_test_define_class(vm, "TNativeSub", native, {slot("w")});
    // The subclass passes no options, so the 56 comes from its base. Its own slot w is not part of
    // instance_size.
    EXPECT_EQ(sub->instance_size, 56);
}

TEST_F(As3LayoutTest, SlotDefaultsFollowTheirTypes) {
    struct Row {
        uint32_t core;
        As3Value expected;
    } rows[] = {{AS3_CORE_INT, 0}, {AS3_CORE_UINT, 0}, {AS3_CORE_BOOLEAN, AS3_FALSE}, {AS3_CORE_NUMBER, AS3_NAN},
                {AS3_CORE_OBJECT, AS3_NULL}, {AS3_CORE_ARRAY, AS3_NULL}};
    // With the second and third arguments at 0, the type alone decides the result. The calls below
    // pass no type and get false, true and null for 10, 11 and 12.
    for (const Row &r : rows) EXPECT_EQ(as3vm_trait_default_value(nullptr, 0, 0, core(r.core)), r.expected) << r.core;
    EXPECT_EQ(as3vm_trait_default_value(nullptr, 0, 0, nullptr), AS3_UNDEFINED);
    EXPECT_EQ(as3vm_trait_default_value(nullptr, 10, 1, nullptr), AS3_FALSE);
    EXPECT_EQ(as3vm_trait_default_value(nullptr, 11, 1, nullptr), AS3_TRUE);
    EXPECT_EQ(as3vm_trait_default_value(nullptr, 12, 1, nullptr), AS3_NULL);

    // ABC slots read their defaults through the template: typed slots without a value index.
    As3AbcLayoutHooks saved = as3vm_abc_layout;
    // The hook is a plain function pointer, so the lambda can't capture anything and reaches the
    // vm through this static.
    static As3Vm *s_vm;
    s_vm = vm;
    // Indexes are shifted by one so that 0 can mean "no type". AS3_CORE_INT + 1 thus leads back to
    // core_classes[AS3_CORE_INT].
    as3vm_abc_layout.type_of = [](As3AbcFile *, uint32_t index) -> As3Class * {
        return index ? s_vm->core_classes[index - 1] : nullptr;
    };
    std::vector<As3TraitSpec> specs;
    const char *names[] = {"u", "i", "b", "n", "o"};
    uint32_t types[] = {0, AS3_CORE_INT + 1, AS3_CORE_BOOLEAN + 1, AS3_CORE_NUMBER + 1, AS3_CORE_OBJECT + 1};
    for (int i = 0; i < 5; i++) {
        As3TraitSpec s = slot(names[i]);
        s.kind = AS3_TRAIT_SLOT;
        s.type_index = types[i];
        s.index = 0;  // no value index: the default comes from the type
        specs.push_back(s);
    }
    As3Class *cls = as3_test_define_class(vm, "TDefaults", object(), specs);
    // This puts back the null hooks from SetUp, so the type hook is in force only while the class
    // is laid out.
    as3vm_abc_layout = saved;
    ASSERT_TRUE(cls);
    As3Value obj = lumo_construct_instance(vm, cls);
    // keep marks the root stack before the push, so keep[0] is the cell that then holds the
    // instance. The reads go through that rooted cell, and resetting root_top to keep pops it
    // again.
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, obj);
    EXPECT_EQ(as3vm_get_slot_value(vm, keep[0], number_of(cls, "u")), AS3_UNDEFINED);
    EXPECT_EQ(as3vm_get_slot_value(vm, keep[0], number_of(cls, "i")), 0u);
    EXPECT_EQ(as3vm_get_slot_value(vm, keep[0], number_of(cls, "b")), AS3_FALSE);
    As3Value n = as3vm_get_slot_value(vm, keep[0], number_of(cls, "n"));
    ASSERT_TRUE(as3_is_object(n));
    // The Number is read as an object and its double tested with isnan, because NaN compares
    // unequal even to itself.
    EXPECT_TRUE(std::isnan(((As3Number *)as3_to_object(n))->value));
    EXPECT_EQ(as3vm_get_slot_value(vm, keep[0], number_of(cls, "o")), AS3_NULL);
    vm->root_top = keep;
    // A constant of an unknown kind is refused.
    As3TraitSpec bad = slot("bad");
    bad.kind = AS3_TRAIT_CONST;
    bad.value_kind = 99;
    // The index must be nonzero: 0 means that there is no value index, as in the slots above, and
    // the kind would then not matter.
    bad.index = 1;
    EXPECT_NE(refusal({bad}).find("Verification error: invalid constant"), std::string::npos);
}

TEST_F(As3LayoutTest, InterfaceMembersResolveToTheirImplementations) {
    As3TestClassOptions io;
    io.instance_flags = AS3_INSTANCE_INTERFACE;
    // This is "run" in a public namespace named after the interface, so its key differs from that
    // of the plain public "run" that the class declares.
    As3QName *ns_name = as3vm_find_qname(vm, as3_test_qname(vm, "run")->name,
                                         as3vm_find_namespace(vm, AS3_NS_PUBLIC, as3_test_qname(vm, "IRunner")->name), 1);
    As3TraitSpec member = method("run");
    member.qname = ns_name;
    As3Class *iface = as3_test_define_class(vm, "IRunner", nullptr, {member}, {}, io);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->type_code, AS3_KIND_INTERFACE);
    EXPECT_EQ(iface->flags, AS3_CLASS_ALWAYS | AS3_CLASS_INTERFACE);
    // The interface adds nothing to a table of its own: it holds the vm's shared empty table.
    EXPECT_EQ(iface->instance_traits->property_hash, vm->empty_tables[AS3_EMPTY_TABLE_CHAINS]);
    As3TestClassOptions co;
    co.interfaces = {iface};
    As3Class *cls = as3_test_define_class(vm, "TRunner", object(), {method("other"), method("run")}, {}, co);
    ASSERT_TRUE(cls);
    // The class never declares this name. The entry comes from listing the interface, and it must
    // carry the number of the class's own run, not a second method.
    As3Value *via = as3vm_table_find(cls->instance_traits->property_hash, as3_qname_key(ns_name));
    ASSERT_NE(via, nullptr);
    EXPECT_EQ(as3_trait_ref_number(*via), number_of(cls, "run")) << "the interface's name reaches the public method";
    As3Value obj = lumo_construct_instance(vm, cls);
    EXPECT_TRUE(as3vm_class_inherits(obj, iface));
    EXPECT_TRUE(as3vm_istype(vm, obj, iface));
    EXPECT_FALSE(as3vm_class_inherits(obj, core(AS3_CORE_ARRAY)));
    // The interface's class object has no prototype links.
    EXPECT_EQ(as3vm_table_get(iface->class_object, as3_qname_key(vm->name_prototype)), (As3Value)AS3_NONE);
}

TEST_F(As3LayoutTest, SealingIsKeptFromBaseToSubclass) {
    As3TestClassOptions sealed;
    sealed.instance_flags = AS3_INSTANCE_SEALED;
    As3Class *a = as3_test_define_class(vm, "TSealed", object(), {slot("x")}, {}, sealed);
    As3Class *b = as3_test_define_class(vm, "TSealedToo", a, {slot("y")}, {}, sealed);
    // Sealing is chosen per class: without the flag, a subclass of a sealed class is dynamic.
    As3Class *d = as3_test_define_class(vm, "TDynamic", a, {slot("z")});
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(a->flags & AS3_CLASS_SEALED, AS3_CLASS_SEALED);
    // The mark that matters for adding properties sits in the header of the property table,
    // separate from the class flag tested above.
    auto sealed_table = [](As3Class *c) { return (as3_table(c->instance_traits->property_hash)->header.extra & AS3_TABLE_SEALED) != 0; };
    EXPECT_TRUE(sealed_table(a));
    EXPECT_TRUE(sealed_table(b)) << "a sealed class over a sealed base stays sealed";
    EXPECT_FALSE(sealed_table(d));
    for (As3Class *c : {a, b, d}) {
        As3Value o = lumo_construct_instance(vm, c);
        // Adding an undeclared property gives 0 on the two sealed classes and 1 on the dynamic
        // one.
        EXPECT_EQ(as3vm_set_property(vm, o, as3_interned_name(as3_test_qname(vm, "fresh")->name), AS3_TRUE, 0), c == d ? 1 : 0);
    }
}

TEST_F(As3LayoutTest, PrototypesAndClassObjectsAreLinked) {
    As3Class *cls = as3_test_define_class(vm, "TLinked", object(), {method("m")});
    ASSERT_TRUE(cls);
    EXPECT_TRUE(as3vm_is_prototype_object(cls->prototype));
    EXPECT_EQ(as3_kind_of(cls->class_object), AS3_KIND_CLASS_OBJECT);
    EXPECT_EQ(as3vm_class_of_class_object(cls->class_object), cls);
    // The links run both ways: the prototype's constructor is the class object, and the class
    // object's prototype is that prototype. The constructor entry must stay out of enumeration.
    EXPECT_EQ(as3vm_table_get(cls->prototype, as3_qname_key(vm->name_constructor)), cls->class_object);
    EXPECT_EQ(as3vm_table_get(cls->class_object, as3_qname_key(vm->name_prototype)), cls->prototype);
    EXPECT_FALSE(as3vm_property_is_enumerable(cls->prototype, vm->name_constructor));
    // They survive full collections as roots.
    lumo_gc_collect_full(vm);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3vm_table_get(cls->prototype, as3_qname_key(vm->name_constructor)), cls->class_object);
}

TEST_F(As3LayoutTest, MethodsInAnotherNamespaceGetPublicPrototypeEntries) {
    As3Namespace *builtin = as3vm_find_namespace(vm, AS3_NS_PUBLIC, as3_test_qname(vm, "http://builtin")->name);
    As3Namespace *saved = vm->method_namespace;
    // The namespace must be set while the class is defined, since the prototype entries are made
    // then. It is restored before the assertion, which would otherwise leave the test with it
    // still changed.
    vm->method_namespace = builtin;
    As3TraitSpec m = method("join");
    m.qname = as3vm_find_qname(vm, m.qname->name, builtin, 1);
    As3Class *cls = as3_test_define_class(vm, "TNs", object(), {m});
    vm->method_namespace = saved;
    ASSERT_TRUE(cls);
    // The trait lives in the other namespace, yet the prototype holds the same method under the
    // plain public name, hidden from enumeration.
    EXPECT_EQ(as3vm_table_get(cls->prototype, as3_qname_key(as3_test_qname(vm, "join"))), as3_method_value(m.method));
    EXPECT_FALSE(as3vm_property_is_enumerable(cls->prototype, as3_test_qname(vm, "join")));
}

TEST_F(As3LayoutTest, VectorClassesAreMadeOnce) {
    As3Class *number = core(AS3_CORE_NUMBER);
    As3Class *v = as3vm_make_vector_class(vm, number);
    ASSERT_NE(v, nullptr);
    // The second call returns the class remembered in the element class's vector_class, so
    // identity can be compared by pointer. A null element class gives null.
    EXPECT_EQ(as3vm_make_vector_class(vm, number), v);
    EXPECT_EQ(v->element_class, number);
    EXPECT_EQ(number->vector_class, v);
    EXPECT_EQ(v->base, core(AS3_CORE_VECTOR));
    EXPECT_EQ(v->prototype, core(AS3_CORE_VECTOR)->prototype);
    EXPECT_EQ(as3vm_make_vector_class(vm, nullptr), nullptr);
    As3Value chain = v->instance_traits->scope_chain;
    ASSERT_TRUE(as3_is_object(chain));
    As3ValueArray *a = (As3ValueArray *)as3_to_object(chain);
    // The last entry of the scope chain is the Vector class's own class object.
    EXPECT_EQ(as3_array_values(a)[a->count - 1], v->class_object);
    As3Value seq = lumo_new_sequence_instance(vm, v->instance_traits, 0);
    // A Vector instance has the same object kind as an Array, so code that must tell them apart
    // has to look at extra as well.
    EXPECT_EQ(as3_to_object(seq)->kind, AS3_KIND_ARRAY);
    EXPECT_EQ(as3_to_object(seq)->extra, 1) << "the Vector mark";
}

TEST_F(As3LayoutTest, InstancesAndFunctionObjectsTakeTheirTraits) {
    As3Class *cls = as3_test_define_class(vm, "TInst", object(), {slot("a", core(AS3_CORE_INT)), as3_test_hidden(1)});
    As3Value o = lumo_construct_instance(vm, cls);
    EXPECT_EQ(as3_trait_object(o)->traits, cls->instance_traits);
    // A new instance refers to the class's property table itself; the values are equal only
    // because no copy was made.
    EXPECT_EQ(as3_trait_object(o)->table, cls->instance_traits->property_hash);
    EXPECT_EQ(as3vm_load_slot(vm, o, 0), AS3_UNDEFINED);
    As3Value f = lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, noop));
    EXPECT_EQ(as3_trait_object(f)->traits, core(AS3_CORE_FUNCTION)->instance_traits);
    EXPECT_EQ(as3vm_class_of_object(f), core(AS3_CORE_FUNCTION));
    As3Value a = lumo_new_array_with_capacity(vm, 8, 0);
    EXPECT_EQ(as3vm_class_of_object(a), core(AS3_CORE_ARRAY));
    As3Value p = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    As3Value fi = lumo_new_function_instance(vm, p);
    // For a function instance the prototype comes from its own field, not from a class.
    EXPECT_EQ(as3vm_prototype_of_value(vm, fi), ((As3FunctionInstance *)as3_to_object(fi))->prototype);
}

}  // namespace
