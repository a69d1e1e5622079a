// The ABC block loader's classes and scripts: class records and the class map, bases and interfaces in any
// order, classes of earlier blocks, initializers, class-typed slots, script objects and global definitions,
// Vector type names, and the refusals of each step.
#include "abc_support.h"
#include "as3vm_names.h"
#include "as3vm_props.h"
#include "swf_as3vm_registry.h"

using namespace abc;

namespace {

// Each test composes a Block in memory, loads its bytes and compares the resulting records with
// what went in. The index that add_class returns serves on both sides: it finds the entry in the
// Block's instances and classes, and after the load the built class in the file's classes array.
class AbcClasses : public AbcTest {
protected:
    // A class over a base (0: none) with the given instance traits; its initializers have bodies of their own.
    uint32_t add_class(Block &b, const std::string &name, uint32_t base, std::vector<Trait> traits = {},
                       uint8_t flags = ClassSealed, std::vector<uint32_t> interfaces = {}, std::vector<Trait> statics = {}) {
        // The same code is given to both initializers, but each gets its own method_with_body
        // call, because a method that serves two classes as initializer is refused.
        Code ret;
        ret.op(op::returnvoid);
        Instance i;
        i.name = b.public_qname(name);
        i.super_name = base;
        i.flags = flags;
        i.interfaces = interfaces;
        // An interface gets an instance initializer without a body, and its class record is
        // expected to hold a null instance_initializer. The class initializer below has a body in
        // either case.
        i.iinit = (flags & ClassInterface) ? b.method(MethodInfo{}) : b.method_with_body(ret, 0, 1, 0, 0);
        i.traits = traits;
        return b.klass(i, {b.method_with_body(ret, 0, 1, 0, 0), statics});
    }

    std::string text_of(const As3QName *q) { return abc_text(q->name); }

    // For messages whose tail is not fixed by the test. Searching backwards from position 0 can
    // match only at the very start, so a result of 0 means the text begins with the prefix. The
    // count is asserted first so that errors[0] exists; a failed assertion leaves only this
    // helper, and the calling test goes on.
    void expect_refused_with_prefix(const Bytes &bytes, const std::string &prefix) {
        AbcLoad r = load(bytes);
        EXPECT_EQ(r.ok, 0);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].rfind("Lumo Error: " + prefix, 0), 0u) << r.errors[0];
    }
};

}  // namespace

TEST_F(AbcClasses, ClassesAreBuiltAfterTheirBasesAndInterfacesWhateverTheirOrder) {
    Block b;
    Code ret;
    ret.op(op::returnvoid);
    uint32_t run = b.method(MethodInfo{});  // an interface method: no body
    uint32_t c = add_class(b, "C", b.public_qname("B"), {}, ClassSealed, {b.public_qname("I")});
    uint32_t bb = add_class(b, "B", b.public_qname("A"), {Trait::method(b.public_qname("f"), b.method_with_body(ret, 0, 1, 0, 0))});
    uint32_t a = add_class(b, "A", 0);
    uint32_t i = add_class(b, "I", 0, {Trait::method(b.public_qname("run"), run)}, ClassInterface);
    AbcLoad r = load(b.bytes());
    // The message prints the first error if there is one; the test for an empty list keeps a
    // failure without a report from reading past its end.
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3AbcFile *f = r.file.get();
    ASSERT_EQ(f->class_count, 4u);
    As3Class *ca = f->classes[a], *cb = f->classes[bb], *cc = f->classes[c], *ci = f->classes[i];
    for (As3Class *k : {ca, cb, cc, ci}) {
        EXPECT_EQ(k->built, 1);
        EXPECT_NE(k->class_object, 0u);
        EXPECT_EQ(k->defining_file, f);
        EXPECT_EQ(k->library_slot, 0xFF);
        EXPECT_EQ(as3vm_classmap_find(vm, k->qname), k);
    }
    EXPECT_EQ(text_of(cc->qname), "C");
    EXPECT_EQ(cc->base, cb);
    EXPECT_EQ(cb->base, ca);
    EXPECT_EQ(ca->base, nullptr);
    ASSERT_EQ(cc->interface_count, 1);
    EXPECT_EQ(cc->interfaces[0], ci);
    EXPECT_TRUE(ci->flags & AS3_CLASS_INTERFACE);
    EXPECT_EQ(ci->instance_initializer, nullptr);
    // The class points into the file's own method array, not at a copy, so the addresses
    // themselves are compared. The index comes from the Block, whose method numbers the loaded
    // file keeps.
    EXPECT_EQ(cc->instance_initializer, &f->methods[b.instances[c].iinit]);
    EXPECT_EQ(cc->class_initializer, &f->methods[b.classes[c].cinit]);
    // Initializer bodies and method bodies record their class; the interface method has no body to record it in.
    EXPECT_EQ(cc->instance_initializer->body->owner_class, cc);
    EXPECT_EQ(cc->class_initializer->body->owner_class, cc);
    // B's only trait is the method f, so traits[0].index is the number of f's method in the file.
    EXPECT_EQ(f->methods[b.instances[bb].traits[0].index].body->owner_class, cb);
    EXPECT_EQ(f->methods[run].body, nullptr);
    // The multinames that name the classes resolve to them.
    EXPECT_EQ(f->multiname_classes[b.public_qname("A")], ca);
    // Asking the Block for a name it already has must return the index it gave before, since these
    // lookups use that index in a table built from bytes that were written earlier.
    EXPECT_EQ(f->multiname_classes[b.public_qname("I")], ci);
}

TEST_F(AbcClasses, AClassOfAnEarlierBlockIsUsedAndNotRedefined) {
    Block first;
    add_class(first, "Base", 0, {Trait::slot(first.public_qname("x"))});
    AbcLoad r1 = load(first.bytes());
    ASSERT_EQ(r1.ok, 1) << (r1.errors.empty() ? "" : r1.errors[0]);
    As3Class *base = r1.file->classes[0];

    Block second;
    // Two slots here against one in the first block let the count tell the outcomes apart: 1 if
    // the first definition stands, 2 if this one replaced it, 3 if they were merged.
    uint32_t again = add_class(second, "Base", 0, {Trait::slot(second.public_qname("y")), Trait::slot(second.public_qname("z"))});
    uint32_t derived = add_class(second, "Derived", second.public_qname("Base"));
    AbcLoad r2 = load(second.bytes());
    ASSERT_EQ(r2.ok, 1) << (r2.errors.empty() ? "" : r2.errors[0]);
    // The second file's entry for Base holds the very class of the first file, so a class found in
    // a file's array need not have that file as its defining_file.
    EXPECT_EQ(r2.file->classes[again], base);
    EXPECT_EQ(base->defining_file, r1.file.get());
    EXPECT_EQ(base->instance_traits->slot_count, 1);  // the second definition took no part
    EXPECT_EQ(r2.file->classes[derived]->base, base);
    EXPECT_EQ(as3vm_classmap_find(vm, base->qname), base);
}

// Three shapes of cycle are tried: two classes, a class that extends itself, and two interfaces
// that list each other. All the names are defined within their block, so the refusal is for the
// cycle and not for an unknown class.
TEST_F(AbcClasses, ClassesThatExtendEachOtherAreACircularDependency) {
    Block pair;
    add_class(pair, "A", pair.public_qname("B"));
    add_class(pair, "B", pair.public_qname("A"));
    expect_refused(pair.bytes(), "Verification error: Circular dependency in class hierarchy");
    Block self;
    add_class(self, "Self", self.public_qname("Self"));
    expect_refused(self.bytes(), "Verification error: Circular dependency in class hierarchy");
    Block interfaces;
    add_class(interfaces, "I", 0, {}, ClassInterface, {interfaces.public_qname("J")});
    add_class(interfaces, "J", 0, {}, ClassInterface, {interfaces.public_qname("I")});
    expect_refused(interfaces.bytes(), "Verification error: Circular dependency in class hierarchy");
}

TEST_F(AbcClasses, UnknownBasesAndInterfacesAreRefused) {
    Block base;
    add_class(base, "A", base.public_qname("NoSuchClass"));
    expect_refused_with_prefix(base.bytes(), "Verification error: Class extends undefined class ");
    // (A refused block leaves the machine unusable; each case names classes of its own.)
    Block iface;
    add_class(iface, "A2", 0, {}, ClassSealed, {iface.public_qname("NoSuchInterface")});
    expect_refused_with_prefix(iface.bytes(), "Verification error: Class implements unknown Interface ");
}

TEST_F(AbcClasses, AnInitializerSharedByTwoClassesIsRefused) {
    Code ret;
    ret.op(op::returnvoid);
    // The first pass shares one method as the instance initializer of both classes and gives each
    // its own class initializer; the second pass swaps the roles. Only one thing is shared per
    // pass, so the message shows which check refused the block.
    for (bool instance : {true, false}) {
        SCOPED_TRACE(instance);
        Block b;
        uint32_t shared = b.method_with_body(ret, 0, 1, 0, 0);
        for (const char *name : {"A", "B"}) {
            Instance i;
            // The suffix gives A1 and B1 in the first pass, A2 and B2 in the second, so no class
            // name comes up twice across the two loads.
            i.name = b.public_qname(std::string(name) + (instance ? "1" : "2"));
            i.iinit = instance ? shared : b.method_with_body(ret, 0, 1, 0, 0);
            b.klass(i, {instance ? b.method_with_body(ret, 0, 1, 0, 0) : shared, {}});
        }
        expect_refused(b.bytes(), instance ? "Verification error: Instance initializer used in multiple classes"
                                           : "Verification error: Class initializer used in multiple classes");
    }
}

TEST_F(AbcClasses, AClassMustBeNamedByAQName) {
    Block zero;
    Instance i;
    i.iinit = zero.method(MethodInfo{});
    // The name was never set, and the expected refusal is about the index. The same method stands
    // in for both initializers, yet the name is what must be reported.
    zero.klass(i, {i.iinit, {}});
    expect_refused(zero.bytes(), "Verification error: ConstantOutOfRange");
    Block bare;
    Instance j;
    // Here the name does exist in the pool, but it is made with 0 in place of a namespace, so the
    // refusal concerns its kind and not its index.
    j.name = bare.qname(0, "Bare");
    j.iinit = bare.method(MethodInfo{});
    bare.klass(j, {j.iinit, {}});
    expect_refused(bare.bytes(), "Verification error: Class name is not a QName");
}

TEST_F(AbcClasses, ClassTypedSlotsHoldTheirClassObjectAndBecomeConstants) {
    Block b;
    uint32_t helper = add_class(b, "Helper", 0);
    uint32_t owner = add_class(b, "Owner", 0, {}, ClassSealed, {}, {Trait::klass(b.public_qname("kind"), helper)});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    As3Class *h = r.file->classes[helper];
    As3Traits *t = r.file->classes[owner]->class_traits;
    uint32_t own = t->slot_count - 1;  // the class side's own slot comes after Class's
    EXPECT_EQ(t->slots[own].state, AS3_SLOT_CONSTANT);
    // Offsets count bytes from the start of the object, while the template holds 8-byte words and
    // leaves out the head. With H head words, a slot at byte 8 * (H + 2) is word 2 of the
    // template.
    EXPECT_EQ(t->instance_template[t->slots[own].offset / 8 - AS3_TRAIT_HEAD_WORDS], h->class_object);
}

// A subclass built before its base's class-typed slots were final takes them over as the base has them.
TEST_F(AbcClasses, InheritedClassTypedSlotsAreFilledLikeTheBasesOwn) {
    Block b;
    uint32_t derived = add_class(b, "Derived", b.public_qname("Base"));
    // The 3 is the class index of Helper, which has not been added yet: Derived is 0, Base 1,
    // Later 2 and Helper 3. The assertion below guards this count if classes are added or moved.
    uint32_t base = add_class(b, "Base", 0, {Trait::klass(b.public_qname("helper"), 3)});
    uint32_t later = add_class(b, "Later", 0);
    // Helper needs Later built first, so a loader that goes through the entries in order has dealt
    // with Base and Derived before Helper's class object exists. Their slots can then be filled
    // only afterwards.
    uint32_t helper = add_class(b, "Helper", b.public_qname("Later"));
    ASSERT_EQ(helper, 3u);
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    (void)later;
    As3Class *h = r.file->classes[helper];
    for (uint32_t index : {base, derived}) {
        SCOPED_TRACE(index);
        As3Traits *t = r.file->classes[index]->instance_traits;
        // Derived adds no slots of its own, so the last slot is the inherited helper slot in both
        // classes.
        uint32_t slot = t->slot_count - 1;
        EXPECT_EQ(t->slots[slot].state, AS3_SLOT_CONSTANT);
        EXPECT_EQ(t->instance_template[t->slots[slot].offset / 8 - AS3_TRAIT_HEAD_WORDS], h->class_object);
    }
}

TEST_F(AbcClasses, ScriptsMakeTheirObjectsAndDefineTheirGlobals) {
    Block b;
    Code ret;
    ret.op(op::returnvoid);
    uint32_t cls = add_class(b, "Thing", 0);
    uint32_t fn = b.method_with_body(ret, 0, 1, 0, 0);
    uint32_t init = b.method_with_body(ret, 0, 1, 0, 0);
    // One trait of each kind: class, constant, method and variable. The constant carries the index
    // of 12 in the integer pool, with CkInt naming that pool, and not the number itself.
    b.script(init, {Trait::klass(b.public_qname("Thing"), cls), Trait::constant(b.public_qname("LIMIT"), 0, 0, b.int_(12), CkInt),
                    Trait::method(b.public_qname("helper"), fn), Trait::slot(b.public_qname("state"))});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    As3Class *thing = r.file->classes[cls];
    ASSERT_TRUE(as3_is_trait_object(thing->defining_script));
    const As3TraitObject *script = as3_trait_object(thing->defining_script);
    EXPECT_EQ(script->traits->script_mark, 1);
    EXPECT_EQ(script->traits->owner, vm->core_classes[AS3_CORE_SCRIPT_OBJECT]);
    EXPECT_EQ(script->traits->scope_chain, vm->empty_tables[AS3_EMPTY_TABLE_CHAINS]);
    // The constant and the method are defined on the global object.
    As3QName *limit = as3vm_find_qname(vm, r.file->strings[b.string("LIMIT")], vm->public_namespace, 0);
    As3QName *helper = as3vm_find_qname(vm, r.file->strings[b.string("helper")], vm->public_namespace, 0);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(helper, nullptr);
    // The table is keyed by the address of the QName record, cast to a value. The lookup therefore
    // needs the machine's own record, found through as3vm_find_qname, and not just a name with
    // equal text.
    As3Value *v = as3vm_table_find_name(vm, as3_trait_object(vm->global_object)->table, (As3Value)(uintptr_t)limit);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, as3_from_small_int(12));
    v = as3vm_table_find_name(vm, as3_trait_object(vm->global_object)->table, (As3Value)(uintptr_t)helper);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, as3_method_value(&r.file->methods[fn].method));
    // The class's name leads to the script object, whose initializer waits in its hidden slot.
    ASSERT_TRUE(as3_is_trait_object(vm->global_names));
    v = as3vm_table_find_name(vm, as3_trait_object(vm->global_names)->table, (As3Value)(uintptr_t)thing->qname);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, thing->defining_script);
    EXPECT_EQ(as3vm_load_slot(vm, thing->defining_script, 0), as3_method_value(&r.file->methods[init].method));
    // Package-level variables and constants are read from the script object too.
    for (const char *name : {"state", "LIMIT"}) {
        // This table leads from a name to the script object that defines it, not to the value. For
        // LIMIT the global object's table gives 12, while this one gives the script.
        As3QName *q = as3vm_find_qname(vm, r.file->strings[b.string(name)], vm->public_namespace, 0);
        v = as3vm_table_find_name(vm, as3_trait_object(vm->global_names)->table, (As3Value)(uintptr_t)q);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(*v, thing->defining_script) << name;
    }
}

TEST_F(AbcClasses, AVectorTypeNameNamesTheVectorClassOfItsParameterMadeOnce) {
    Block b;
    uint32_t vector = b.package_qname("__AS3__.vec", "Vector");
    uint32_t of_int = b.type_name(vector, {b.public_qname("int")});
    // A second type name with the same parameter must lead to the same class. The int class keeps
    // its Vector class in vector_class, which links the two in both directions.
    uint32_t again = b.type_name(vector, {b.public_qname("int")});
    uint32_t nested = b.type_name(vector, {of_int});
    // A parameter of 0 is accepted, but the entry in multiname_classes stays null, so code that
    // reads that table has to allow for null after a successful load.
    uint32_t of_any = b.type_name(vector, {0});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    As3Class *int_class = vm->core_classes[AS3_CORE_INT];
    As3Class *v = r.file->multiname_classes[of_int];
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->element_class, int_class);
    EXPECT_EQ(int_class->vector_class, v);
    EXPECT_EQ(r.file->multiname_classes[again], v);
    EXPECT_EQ(r.file->multiname_classes[nested]->element_class, v);
    EXPECT_EQ(r.file->multiname_classes[of_any], nullptr);
}

TEST_F(AbcClasses, TypeNamesThatNameEachOtherAreRefused) {
    Block b;
    uint32_t vector = b.package_qname("__AS3__.vec", "Vector");
    Multiname t;
    t.kind = MnTypeName;
    t.base = vector;
    // The two type names take the next two indices after vector. With vector at 1, the first is 2
    // and has 3 as its parameter, the second is 3 and has 2. This holds only while no other
    // multiname is added between them.
    t.params = {vector + 2};
    b.multiname(t);
    t.params = {vector + 1};
    b.multiname(t);
    expect_refused(b.bytes(), "Verification error: Malformed TypeName multiname");
}

TEST_F(AbcClasses, AClassTheLayoutRefusesIsNamedInASecondReport) {
    Block b;
    // Both slots ask for id 1, which is the clash the first report describes. The second report
    // names the class, so a refused layout gives two errors, and the helpers that expect a single
    // one do not fit here.
    add_class(b, "Broken", 0, {Trait::slot(b.public_qname("x"), 0, 1), Trait::slot(b.public_qname("y"), 0, 1)});
    AbcLoad r = load(b.bytes());
    EXPECT_EQ(r.ok, 0);
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "Lumo Error: Verification error: reused trait id");
    EXPECT_EQ(r.errors[1].rfind("Lumo Error: Problem class was ", 0), 0u) << r.errors[1];
}

TEST_F(AbcClasses, AMethodTraitOfAMethodWithoutABodyRecordsNoClass) {
    Block b;
    uint32_t bodiless = b.method(MethodInfo{});
    uint32_t c = add_class(b, "Native", 0, {Trait::method(b.public_qname("f"), bodiless)});
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.file->methods[bodiless].body, nullptr);
    // The declaring class is kept in the method itself and is set even without a body, whereas
    // owner_class is part of the body and has no place to go here.
    EXPECT_EQ(r.file->methods[bodiless].method.declaring_class, r.file->classes[c]);
}
