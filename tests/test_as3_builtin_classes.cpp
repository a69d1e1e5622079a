// The built-in classes as a VM registers them: the registry and its lookups, class flags, type codes, sizes,
// constructors and finalisers, every member of every class against the expected table (namespace, kind,
// binding, declared type and value), the members of SWF 10 and up, the Object prototype's natives, the
// prototypes and class objects with their scope chains, the core and well-known class fields, the globals and
// the class map, and creation and destruction without leaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "as3_class_tables_expected.h"
#include "as3_test_classes.h"
#include "as3_test_names.h"
#include "as3vm_access.h"
#include "as3vm_globals.h"
#include "as3vm_error.h"
#include "as3vm_globals.h"

// Compares the classes a freshly made VM has registered with the rows of the expected tables, then
// reaches the same classes through property access as script does. The fixture turns a table
// position into a class, a QName into a trait reference and a class slot into its value;
// check_member builds on these and runs once for SWF version 10 and once for 9. The VM keeps a
// raised exception in pending_exception, so tests that provoke one clear it before the next case.
// The tests at the end make their own VMs and gather leak results in one shared list, which they
// empty first.
AS3_NATIVE(as3_global_trace);
AS3_NATIVE(as3_global_getTimer);

namespace {

// The two marker texts can stand in a comparison like a real name: "(null)" is what a row without
// a base class or a declared type expects, and "(unnamed)" is what the list of core classes
// expects at its one nameless position.
std::string name_of(const As3Class *cls) {
    if (!cls) return "(null)";
    if (!cls->qname) return "(unnamed)";
    return as3_ascii(cls->qname->name);
}

// A std::string must not be built from a null pointer, and the table has rows whose name is null.
std::string str(const char *s) { return s ? s : "(null)"; }

// Narrows each UTF-16 unit to one char, so the result is exact for ASCII text only; a unit above
// 0x7F does not come out as UTF-8. The length starts at 0, so the units are read only as far as
// the VM reports a length.
std::string string_text(As3Value v) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(v, &length);
    std::string s;
    for (int32_t i = 0; i < length; i++) s += (char)units[i];
    return s;
}

// Positions in the registration order.
const int kMath = 18, kIEventDispatcher = 19;

class As3BuiltinClassesTest : public As3VmTest {
protected:
    As3Class *cls(const char *name) { return as3vm_find_builtin_class(vm, name); }
    // Tests compare the returned pointer as well as its key, which relies on the VM handing out
    // one QName for the same namespace and name.
    As3QName *public_name(const char *name) { return as3vm_make_qname_ascii(vm, vm->public_namespace, name); }
    As3Namespace *as3_namespace() {
        return as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, as3_builtin_namespace_uri);
    }

    // The class at a position of the registration order (the exception holder has no registry entry).
    As3Class *class_at(int position) {
        // Position 6 is the nameless class, so each later position lies one ahead of its registry
        // index: position 5 reads entry 5, position 7 reads entry 6, and position 130 reads entry
        // 129, the last one.
        if (position == 6) return vm->core_classes[AS3_CORE_EXCEPTION_HOLDER];
        return vm->registry[position < 6 ? position : position - 1].cls;
    }

    // The trait reference under a QName in a traits record's property hash, or 0.
    As3Value trait(As3Traits *traits, As3QName *qname) {
        // The result 0 means that no trait exists, and callers test for it; a traits record
        // without a property hash gives the same answer as a hash without the name.
        if (!traits || !traits->property_hash) return 0;
        As3Value *v = as3vm_table_find(traits->property_hash, as3_qname_key(qname));
        return v ? *v : 0;
    }

    // 1 when an interface's traits name the QName among their methods.
    bool interface_names(As3Traits *traits, As3QName *qname) {
        // Compares QNames by pointer, so the namespace counts as well as the name. A record
        // without names ends the loop before its count is read, and the answer is false.
        const As3TraitNames *names = traits->names;
        for (uint32_t i = 0; names && i < names->method_name_count; i++)
            if (names->method_names[i] == qname) return true;
        return false;
    }

    // The value of a public dynamic property of an object, or 7.
    As3Value property(As3Value object, As3QName *qname) { return as3vm_table_get(object, as3_qname_key(qname)); }

    bool enumerable(As3Value object, As3QName *qname) { return as3vm_property_is_enumerable(object, qname) != 0; }

    // The value stored in a class object's slot (Number slots hold a raw double).
    As3Value class_slot(As3Class *c, int32_t slot, double *number) {
        // The descriptor's offset counts from the start of the class object, header included. A
        // slot typed Number is copied to *number and the return value is 0; any other slot, also
        // one without a declared type, is returned as a value and leaves *number alone, so the
        // caller has to initialise it.
        const As3SlotDescriptor &d = c->class_traits->slots[slot];
        const uint8_t *base = (const uint8_t *)as3_to_object(c->class_object);
        if (d.type && d.type == vm->core_classes[AS3_CORE_NUMBER]) {
            std::memcpy(number, base + d.offset, sizeof *number);
            return 0;
        }
        As3Value v;
        std::memcpy(&v, base + d.offset, sizeof v);
        return v;
    }

    void check_member(int position, As3Class *c, const expected::Member &e, int32_t version);
};

TEST_F(As3BuiltinClassesTest, TheRegistryHoldsTheNamedClassesInRegistrationOrder) {
    ASSERT_EQ(vm->registry_count, 130u);
    std::vector<std::string> names;
    // The nameless row is left out here, as it has no registry entry. Index i of this list and of
    // the registry then stand for the same class, and the loop below needs no shift as class_at
    // does.
    for (const expected::Class &e : expected::classes)
        if (e.name) names.push_back(e.name);
    for (uint32_t i = 0; i < vm->registry_count; i++) {
        EXPECT_EQ(str(vm->registry[i].name), names[i]);
        EXPECT_EQ(vm->registry[i].qname, vm->registry[i].cls->qname);
        EXPECT_EQ(name_of(vm->registry[i].cls), names[i]);
    }
    // Both ends are written out as literals, so these two checks do not depend on the table that
    // the loop above trusts to hold the right order.
    EXPECT_EQ(str(vm->registry[0].name), "Object");
    EXPECT_EQ(str(vm->registry[129].name), "IBitmapDrawable");
}

TEST_F(As3BuiltinClassesTest, RegistryLookupIsByExactTextName) {
    As3Class *point = cls("Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(name_of(point), "Point");
    EXPECT_EQ(as3_ascii(point->qname->ns->uri), "flash.geom");
    // Two lookup functions take a name; both have to lead to the same class record.
    EXPECT_EQ(as3vm_lookup_builtin_class(vm, "StageQuality"), cls("StageQuality"));
    // The key is the bare class name, compared whole and with its case. "Point " shows that a
    // matching beginning is not enough, and "flash.geom.Point" that the package is no part of the
    // key.
    for (const char *miss : {"point", "flash.geom.Point", "Point ", "", "NoSuchClass"}) EXPECT_EQ(cls(miss), nullptr) << miss;
    EXPECT_EQ(cls(nullptr), nullptr);
}

TEST_F(As3BuiltinClassesTest, EveryClassHasItsFlagsTypeCodeSizeBaseAndNatives) {
    // Runs over the table and not the registry, so that the nameless class at position 6 is
    // checked too.
    for (int i = 0; i < (int)LUMO_ARRAY_COUNT(expected::classes); i++) {
        const expected::Class &e = expected::classes[i];
        As3Class *c = class_at(i);
        SCOPED_TRACE(str(e.name));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->built, 1);
        EXPECT_EQ(c->flags, e.flags);
        EXPECT_EQ(c->type_code, e.type_code);
        EXPECT_EQ(c->instance_size, e.instance_size);
        // A row without a base holds a null super_name, which has to meet the "(null)" that
        // name_of gives for a class whose base is null.
        EXPECT_EQ(name_of(c->base), e.super_name ? e.super_name : "(null)");
        EXPECT_EQ(c->native_constructor, e.constructor);
        EXPECT_EQ(c->native_finalizer, e.finaliser);
        EXPECT_NE(c->class_object, 0u);
        EXPECT_EQ(as3_kind_of(c->class_object), AS3_KIND_CLASS_OBJECT);
        // The traits point back to their class. Other tests rely on such an owner link to tell
        // which class an object belongs to.
        EXPECT_EQ(c->class_traits->owner, c);
    }
    // The comparisons above do not look at implemented interfaces, so the dispatcher's one
    // interface is checked by itself.
    EXPECT_EQ(cls("EventDispatcher")->interface_count, 1);
    EXPECT_EQ(cls("EventDispatcher")->interfaces[0], cls("IEventDispatcher"));
}

// Picks the namespace and the side (class or instance traits), then settles the member by its
// kind; the hidden, interface, missing and native cases each return early, and what remains is a
// slot. A failed ASSERT leaves only this function, so the caller's loop goes on with the next
// member and still counts this one.
void As3BuiltinClassesTest::check_member(int position, As3Class *c, const expected::Member &e, int32_t version) {
    std::string kind = e.kind;
    bool native_kind = kind == "method" || kind == "getter" || kind == "setter";
    As3Namespace *ns = vm->public_namespace;
    // In the classes before Math, methods of either side and static accessors live in the AS3
    // namespace, while instance getters and setters, variables and constants stay public. So the
    // static XML.ignoreComments is looked up under the AS3 namespace, but an instance getter of
    // the same class under the public one. From Math on, everything starts out public.
    if (position < kMath && native_kind && (kind == "method" || e.side == 's')) ns = as3_namespace();
    // The namespace URI of the interface is its package and its name joined by a colon. This
    // replaces the choice made above.
    if (position == kIEventDispatcher) ns = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "flash.events:IEventDispatcher");
    As3Traits *traits = e.side == 's' ? c->class_traits : c->instance_traits;

    // A hidden member has no name to look up, so all that can be checked is that the traits
    // reserve enough hidden slots to reach its number.
    if (kind == "hidden") {
        EXPECT_GE(traits->hidden_count, e.slot);
        return;
    }
    As3QName *qname = as3vm_make_qname_ascii(vm, ns, e.name);
    if (position == kIEventDispatcher) {
        // An interface has no property hash of its own: its member names are what classes implement.
        EXPECT_TRUE(interface_names(traits, qname));
        return;
    }
    As3Value ref = trait(traits, qname);
    // The version decides what a marked row means: below 10 the trait must be absent, and from 10
    // on the row falls through and is checked like any other.
    if (e.swf10 && version < 10) {
        EXPECT_EQ(ref, 0u) << "registered only from SWF 10 on";
        return;
    }
    ASSERT_NE(ref, 0u) << "not registered";
    ASSERT_TRUE(as3_is_trait_ref(ref));
    // The sign of the number tells methods from slots. Slots are stored as they are, from 0 up; a
    // method or accessor with index m is stored as ~m. So -1 stands for index 0 and -3 for index
    // 2, and index 0 of both sorts stays distinct.
    int32_t n = as3_trait_ref_number(ref);
    if (native_kind) {
        ASSERT_LT(n, 0) << "not a method";
        int32_t m = ~n;
        // Methods, getters and setters share one index range. A getter and a setter of the same
        // name therefore have one trait reference, and the row's kind decides which of the three
        // arrays is read at m.
        ASSERT_LT(m, traits->method_count);
        const As3Method *record = nullptr;
        if (kind == "method") {
            // The methods array holds VM values, which have to be unwrapped to reach the record,
            // while the getter and setter arrays hold the record pointers themselves.
            ASSERT_TRUE(as3_is_object(traits->methods[m]));
            record = as3_value_method(traits->methods[m]);
        } else if (kind == "getter") {
            ASSERT_LT(m, traits->getter_count);
            record = traits->getters[m];
        } else {
            ASSERT_LT(m, traits->setter_count);
            record = traits->setters[m];
        }
        ASSERT_NE(record, nullptr);
        // Rows with a field share one native among many properties, so the entry alone would not
        // tell two of them apart; the offset in the method record has to match as well. The row's
        // flag chooses between the byte accessors of TextField and the float accessors.
        if (e.field >= 0) {
            As3NativeFunction generic = e.flag ? (kind == "getter" ? as3_TextField_get_flag_byte : as3_TextField_set_flag_byte)
                                               : (kind == "getter" ? as3vm_native_get_float_field
                                                                   : as3vm_native_set_float_field);
            EXPECT_EQ(record->entry, generic);
            EXPECT_EQ((int)record->field_offset, e.field);
        } else if (e.native) {
            // A row with neither a field nor a native asks only that a record exists, which was
            // asserted above.
            EXPECT_EQ(record->entry, e.native);
            EXPECT_EQ(record->name, qname->name);
        }
        return;
    }
    ASSERT_GE(n, 0) << "not a slot";
    ASSERT_LT(n, traits->slot_count);
    const As3SlotDescriptor &d = traits->slots[n];
    // An undeclared type is null in both the row and the descriptor, and both turn into "(null)"
    // here.
    EXPECT_EQ(name_of(d.type), e.type ? e.type : "(null)");
    EXPECT_EQ(d.state, kind == "constant" ? AS3_SLOT_CONSTANT : AS3_SLOT_VARIABLE);
    if (e.side == 'i') {
        EXPECT_EQ(e.slot, n + 1) << "slot ids count from 1";
        // Offsets count from the start of the object. The instance values begin at byte 40 and
        // take 8 bytes each, so a slot at offset 56 is entry (56 - 40) / 8 = 2 of the template.
        EXPECT_EQ(traits->instance_template[(d.offset - 40) / 8], AS3_UNDEFINED) << "instance variables start undefined";
        return;
    }
    // Filled by class_slot only when the slot is typed Number; for other types it stays 0 and v
    // holds the value.
    double number = 0;
    As3Value v = class_slot(c, n, &number);
    std::string type = e.type ? e.type : "";
    if (type == "Number") {
        // The table keeps values as text; strtod also reads the words for infinity and NaN. NaN
        // differs from itself, so it needs the separate test below.
        double want = std::strtod(e.value, nullptr);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(number));
        else EXPECT_EQ(number, want);
    } else if (type == "String") {
        // The text is compared first, then the value word itself: a second String with the same
        // characters would pass the first check and fail the second.
        EXPECT_EQ(string_text(v), e.value);
        EXPECT_EQ(v, lumo_new_name_string(vm, e.value)) << "the interned String";
    } else if (type == "Boolean") {
        EXPECT_EQ(v, std::string(e.value) == "true" ? AS3_TRUE : AS3_FALSE);
    } else {
        // Compares the tagged word, so a boxed Number of equal value would not pass. Rows with any
        // type other than Number, String or Boolean end up here.
        EXPECT_EQ(v, as3_from_small_int((int32_t)std::strtol(e.value, nullptr, 10))) << "an inline integer";
    }
}

TEST_F(As3BuiltinClassesTest, EveryMemberIsRegisteredWithItsNamespaceKindBindingTypeAndValue) {
    // The total is compared with the member count at the end, so class rows whose ranges leave out
    // part of the member table are noticed.
    size_t checked = 0;
    for (int i = 0; i < (int)LUMO_ARRAY_COUNT(expected::classes); i++) {
        const expected::Class &ec = expected::classes[i];
        As3Class *c = class_at(i);
        ASSERT_NE(c, nullptr);
        for (int k = 0; k < ec.member_count; k++) {
            const expected::Member &e = expected::members[ec.first_member + k];
            SCOPED_TRACE(str(ec.name) + (e.side == 's' ? "." : "#") + str(e.name) + " (" + e.kind + ")");
            check_member(i, c, e, 10);
            checked++;
        }
    }
    EXPECT_EQ(checked, (size_t)AS3_BUILTIN_MEMBER_COUNT);
}

class As3BuiltinClassesSwf9Test : public As3BuiltinClassesTest {
protected:
    // The version has to be chosen before the VM exists, because the classes are registered while
    // it is being created.
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.swf_version = 9;
        return o;
    }
};

TEST_F(As3BuiltinClassesSwf9Test, MembersOfSwf10AndUpAreMissing) {
    int missing = 0;
    for (int i = 0; i < (int)LUMO_ARRAY_COUNT(expected::classes); i++) {
        const expected::Class &ec = expected::classes[i];
        for (int k = 0; k < ec.member_count; k++) {
            const expected::Member &e = expected::members[ec.first_member + k];
            SCOPED_TRACE(str(ec.name) + "." + str(e.name));
            check_member(i, class_at(i), e, 9);
            // Counts the marked rows of the table, whatever the VM holds; that each of them is
            // absent is the work of check_member. Five and two properties with two accessors each
            // make (5 + 2) * 2 = 14.
            missing += e.swf10;
        }
    }
    EXPECT_EQ(missing, 14) << "five DisplayObject and two Transform properties, each a getter and a setter";
    // The neighbouring x shows that only the marked members are left out, not every position
    // property of the class.
    EXPECT_EQ(trait(cls("DisplayObject")->instance_traits, public_name("z")), 0u);
    EXPECT_NE(trait(cls("DisplayObject")->instance_traits, public_name("x")), 0u);
}

TEST_F(As3BuiltinClassesTest, TheObjectPrototypeHoldsFiveHiddenNatives) {
    As3Value prototype = vm->core_classes[AS3_CORE_OBJECT]->prototype;
    struct Case {
        const char *name;
        As3NativeFunction native;
    } cases[] = {{"hasOwnProperty", as3_Object_hasOwnProperty},
                 {"isPrototypeOf", as3_Object_isPrototypeOf},
                 {"propertyIsEnumerable", as3_Object_propertyIsEnumerable},
                 {"toString", as3_Object_toString},
                 {"valueOf", as3_Object_valueOf}};
    for (const Case &k : cases) {
        As3Value v = property(prototype, public_name(k.name));
        // property gives AS3_NONE for a missing name. That is no object, so the test stops here
        // before the kind or the method record is read through the value.
        ASSERT_TRUE(as3_is_object(v)) << k.name;
        ASSERT_EQ(as3_kind_of(v), AS3_KIND_METHOD) << k.name;
        EXPECT_EQ(as3_value_method(v)->entry, k.native) << k.name;
        EXPECT_FALSE(enumerable(prototype, public_name(k.name))) << k.name << " shows in for-in";
    }
}

TEST_F(As3BuiltinClassesTest, CoreInstanceMethodsAreAlsoHiddenPublicPropertiesOfThePrototype) {
    // As an instance method of a core class, toString has its trait in the AS3 namespace; the copy
    // on the prototype is what a lookup under the public name finds.
    As3Value number_prototype = cls("Number")->prototype;
    As3Value to_string = property(number_prototype, public_name("toString"));
    ASSERT_TRUE(as3_is_object(to_string));
    EXPECT_EQ(as3_value_method(to_string)->entry, as3_Number_toString);
    EXPECT_FALSE(enumerable(number_prototype, public_name("toString")));
    // Static methods stay off the prototype, and flash classes add nothing to theirs.
    EXPECT_EQ(property(cls("String")->prototype, public_name("fromCharCode")), (As3Value)AS3_NONE);
    EXPECT_NE(property(cls("String")->prototype, public_name("charAt")), (As3Value)AS3_NONE);
    EXPECT_EQ(property(cls("Point")->prototype, public_name("clone")), (As3Value)AS3_NONE);
}

TEST_F(As3BuiltinClassesTest, ClassObjectsAndPrototypesAreLinkedAndScopeChainsNestOverTheBases) {
    for (const char *name : {"Object", "Point", "MovieClip", "RangeError", "LumoFunctions"}) {
        SCOPED_TRACE(name);
        As3Class *c = cls(name);
        EXPECT_EQ(property(c->class_object, vm->name_prototype), c->prototype);
        EXPECT_FALSE(enumerable(c->class_object, vm->name_prototype));
        EXPECT_EQ(property(c->prototype, vm->name_constructor), c->class_object);
        EXPECT_FALSE(enumerable(c->prototype, vm->name_constructor));
        // The instance side runs under the base's chain plus this class object; the class side under the
        // base's instance chain.
        const As3ValueArray *chain = (const As3ValueArray *)as3_to_object(c->instance_traits->scope_chain);
        uint32_t depth = 0;
        // Counts the class itself and all its bases, which is the length the instance chain must
        // have. A class directly under a base without a base of its own has depth 2, and its own
        // class object is the last entry, at index 1.
        for (As3Class *b = c; b; b = b->base) depth++;
        ASSERT_EQ(chain->count, (int32_t)depth);
        EXPECT_EQ(as3_array_values((As3ValueArray *)chain)[depth - 1], c->class_object);
        // Compares the chain pointers, so a class has to share its base's instance chain and not
        // hold an equal copy. A class without a base shares the VM's empty chain.
        EXPECT_EQ(c->class_traits->scope_chain,
                  c->base ? c->base->instance_traits->scope_chain : vm->empty_tables[AS3_EMPTY_TABLE_CHAINS]);
    }
    for (const char *name : {"IEventDispatcher", "IBitmapDrawable"})
        EXPECT_EQ(cls(name)->instance_traits->scope_chain, vm->empty_tables[AS3_EMPTY_TABLE_CHAINS]) << name;
}

TEST_F(As3BuiltinClassesTest, InterfaceMethodsLiveInTheInterfaceNamespaceAndDispatcherImplementsThem) {
    As3Namespace *iface = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "flash.events:IEventDispatcher");
    As3Class *dispatcher = cls("EventDispatcher");
    for (const char *name : {"addEventListener", "dispatchEvent", "hasEventListener", "removeEventListener", "willTrigger"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(interface_names(cls("IEventDispatcher")->instance_traits, as3vm_make_qname_ascii(vm, iface, name)));
        EXPECT_FALSE(interface_names(cls("IEventDispatcher")->instance_traits, public_name(name)));
        // Through the interface's name a dispatcher reaches its own public method.
        As3Value own = trait(dispatcher->instance_traits, public_name(name));
        // Checked before the comparison below: if both names were missing, both lookups would give
        // 0 and count as equal.
        EXPECT_NE(own, 0u);
        EXPECT_EQ(trait(dispatcher->instance_traits, as3vm_make_qname_ascii(vm, iface, name)), own);
    }
}

TEST_F(As3BuiltinClassesTest, CoreAndWellKnownFieldsHoldTheirClasses) {
    const char *core[AS3_CORE_CLASS_COUNT] = {"Object", "Boolean", "Number", "String", "Function", "MethodClosure",
                                              "Class", "Array", "int", "uint", "(unnamed)", "Date", "Namespace",
                                              "QName", "XML", "XMLList", "Math", "Dictionary", "___ScriptObject",
                                              "Vector"};
    // The list above follows the core class indexes, so its order matters. The nameless entry is
    // the exception holder, which has no QName.
    for (int i = 0; i < AS3_CORE_CLASS_COUNT; i++) EXPECT_EQ(name_of(vm->core_classes[i]), core[i]) << i;
    const As3WellKnownClasses &w = vm->well_known;
    // Error kinds count from AS3_ERROR_KIND_FIRST, but the array of error classes from 0.
    for (int k = 0; k < AS3_ERROR_KIND_COUNT; k++)
        EXPECT_EQ(name_of(w.errors[k]), as3vm_error_class_name(AS3_ERROR_KIND_FIRST + k));
    EXPECT_EQ(w.movie_clip, cls("MovieClip"));
    EXPECT_EQ(w.event_dispatcher, cls("EventDispatcher"));
    EXPECT_EQ(w.gradient_glow_filter, cls("GradientGlowFilter"));
    EXPECT_EQ(w.application_domain, cls("ApplicationDomain"));
    EXPECT_EQ(w.lumo_functions, cls("LumoFunctions"));
    // Every field is filled, and every named one by the class of its name.
    const As3Class *const *fields = (const As3Class *const *)&w;
    // Walks the struct as an array of class pointers, with its size giving the number of fields.
    // This holds only while the struct consists of class pointers and nothing else; a field of
    // another type would be read as a pointer.
    for (size_t i = 0; i < sizeof w / sizeof(As3Class *); i++) EXPECT_NE(fields[i], nullptr) << "field " << i;
    ASSERT_NE(w.vector_number, nullptr);
    // A typed vector class is identified by its element class, with the plain Vector as its base.
    EXPECT_EQ(w.vector_number->element_class, vm->core_classes[AS3_CORE_NUMBER]);
    EXPECT_EQ(w.vector_number->base, vm->core_classes[AS3_CORE_VECTOR]);
    EXPECT_EQ(w.vector_vector3d->element_class, cls("Vector3D"));
}

TEST_F(As3BuiltinClassesTest, EventDispatcherAndItsDescendantsHaveTypeCode36) {
    As3Class *dispatcher = cls("EventDispatcher");
    int descendants = 0;
    for (uint32_t i = 0; i < vm->registry_count; i++) {
        As3Class *c = vm->registry[i].cls;
        bool derived = false;
        // The walk starts at the class itself, so the dispatcher counts as derived here and has to
        // meet the checks too. It is left out of the number of descendants below.
        for (As3Class *b = c; b; b = b->base) derived |= b == dispatcher;
        if (derived) {
            EXPECT_EQ(c->type_code, AS3_KIND_DISPATCHER) << vm->registry[i].name;
            EXPECT_EQ(c->native_finalizer, dispatcher->native_finalizer) << vm->registry[i].name;
            descendants += c != dispatcher;
        }
    }
    EXPECT_EQ(descendants, 20);
    EXPECT_EQ(cls("Dictionary")->type_code, AS3_KIND_DICTIONARY);
    EXPECT_EQ(vm->registry_build_state, (uint32_t)AS3_BUILD_DONE);
}

TEST_F(As3BuiltinClassesTest, EveryRegistryClassIsAHiddenGlobalAndInTheClassMap) {
    for (uint32_t i = 0; i < vm->registry_count; i++) {
        const As3RegistryEntry &entry = vm->registry[i];
        SCOPED_TRACE(entry.name);
        // Three ways to a class have to agree for the same QName: the global object's property,
        // the class map and the registry entry.
        EXPECT_EQ(property(vm->global_object, entry.qname), entry.cls->class_object);
        EXPECT_FALSE(enumerable(vm->global_object, entry.qname));
        EXPECT_EQ(as3vm_classmap_find(vm, entry.qname), entry.cls);
    }
    // The 130 classes, and Vector once more under the package name that compiled code uses for it.
    EXPECT_EQ(vm->class_map.count, 131);
    As3QName *vec = as3vm_make_qname_ascii(vm, as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "__AS3__.vec"), "Vector");
    EXPECT_EQ(as3vm_classmap_find(vm, vec), vm->core_classes[AS3_CORE_VECTOR]);
    EXPECT_EQ(property(vm->global_object, vec), vm->core_classes[AS3_CORE_VECTOR]->class_object);
    // Compiled code names it by a multiname whose set holds both packages: the two entries are one binding.
    As3TestSets sets;
    As3Value both = as3vm_make_multiname(vm, vec->name, sets.make({as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, ""), vec->ns}), 1);
    EXPECT_EQ(as3vm_table_get_name(vm, as3_trait_object(vm->global_object)->table, both),
              vm->core_classes[AS3_CORE_VECTOR]->class_object);
    EXPECT_EQ(vm->class_map.capacity, 512);
    // The class map can also be asked with an interned name alone, without a package.
    EXPECT_EQ(as3vm_classmap_find_multiname(vm, as3_interned_name(cls("Sprite")->qname->name)), cls("Sprite"));
    // The global object and the script objects take Object's side.
    EXPECT_EQ(as3_trait_object(vm->global_object)->traits, vm->core_classes[AS3_CORE_OBJECT]->instance_traits);
    EXPECT_EQ(vm->core_classes[AS3_CORE_SCRIPT_OBJECT]->prototype, vm->core_classes[AS3_CORE_OBJECT]->prototype);
}

TEST_F(As3BuiltinClassesTest, GlobalFunctionsAndValuesAreHiddenGlobalsInTheGlobalNameTable) {
    As3Namespace *utils = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "flash.utils");
    struct Case {
        As3QName *name;
        As3NativeFunction native;
    } functions[] = {{public_name("trace"), as3_global_trace}, {as3vm_make_qname_ascii(vm, utils, "getTimer"), as3_global_getTimer}};
    // The QName carries the package for the lookup, but the method record keeps only the local
    // name: getTimer, without flash.utils.
    for (const Case &k : functions) {
        As3Value f = property(vm->global_object, k.name);
        ASSERT_TRUE(as3_is_object(f));
        ASSERT_EQ(as3_kind_of(f), AS3_KIND_METHOD);
        EXPECT_EQ(as3_value_method(f)->entry, k.native);
        EXPECT_EQ(as3_value_method(f)->name, k.name->name);
    }
    EXPECT_EQ(property(vm->global_object, public_name("getTimer")), (As3Value)AS3_NONE) << "a flash.utils function";
    EXPECT_EQ(property(vm->global_object, public_name("undefined")), AS3_UNDEFINED);
    // Compares value words and not doubles, so the constant for NaN can equal itself here.
    EXPECT_EQ(property(vm->global_object, public_name("NaN")), AS3_NAN);
    EXPECT_EQ(property(vm->global_object, public_name("Infinity")), AS3_INFINITY);
    for (const char *name : {"undefined", "trace", "isFinite", "isNaN", "parseFloat", "parseInt", "Infinity", "NaN"}) {
        EXPECT_FALSE(enumerable(vm->global_object, public_name(name))) << name;
        // The global name table maps a name to the object that holds the property, not to the
        // property's value; for all these names that is the global object.
        EXPECT_EQ(property(vm->global_names, public_name(name)), vm->global_object) << name << " in the global name table";
    }
}

TEST_F(As3BuiltinClassesTest, ErrorObjectsAreInstancesOfTheirClass) {
    for (int kind = AS3_ERROR_KIND_FIRST; kind < AS3_ERROR_KIND_FIRST + AS3_ERROR_KIND_COUNT; kind++) {
        vm->pending_exception = 0;
        as3vm_throw_error(vm, kind);
        As3Value e = vm->pending_exception;
        ASSERT_TRUE(as3_is_trait_object(e)) << kind;
        // A thrown error is tied to its class through the owner of its traits. The index is
        // shifted because the kinds do not start at 0.
        EXPECT_EQ(as3_trait_object(e)->traits->owner, vm->well_known.errors[kind - AS3_ERROR_KIND_FIRST]) << kind;
    }
    vm->pending_exception = 0;
}

TEST_F(As3BuiltinClassesTest, UnsupportedAndTypeErrorConstructorsRefuse) {
    struct Case {
        const char *name;
        As3NativeFunction constructor;
        const char *error;
    } cases[] = {{"RangeError", as3_native_unsupported, "IllegalOperationError"},
                 {"Loader", as3_native_unsupported, "IllegalOperationError"},
                 {"ConvolutionFilter", as3_native_unsupported, "IllegalOperationError"},
                 {"ProgressEvent", as3_native_unsupported, "IllegalOperationError"},
                 {"Math", as3_native_unsupported, "IllegalOperationError"},
                 {"StageAlign", as3_native_unsupported, "IllegalOperationError"},
                 {"Transform", as3_native_type_error, "TypeError"}};
    for (const Case &k : cases) {
        As3Class *c = cls(k.name);
        EXPECT_EQ(c->native_constructor, k.constructor) << k.name;
        // The construction path runs the native constructor on a fresh instance.
        As3Value argv[1] = {lumo_construct_instance(vm, c)};
        As3Value result = AS3_UNDEFINED;
        As3NativeCall call = {vm, &result, 0, argv, nullptr, 0};
        // Cleared after the instance is made and right before the constructor runs, so whatever is
        // pending afterwards comes from the constructor.
        vm->pending_exception = 0;
        c->native_constructor(&call);
        EXPECT_EQ(as3_test_error_name(vm->pending_exception), k.error) << k.name;
        EXPECT_EQ(result, AS3_UNDEFINED) << k.name;
    }
    vm->pending_exception = 0;
}

// ---- through property access, as script reaches them ----

class As3BuiltinAccessTest : public As3BuiltinClassesTest {
protected:
    // The QName serves only to get at its interned name; the namespace is dropped. Reads through
    // global and get therefore go by bare name, which also reaches members in the AS3 namespace.
    As3Value name(const char *text) { return as3_interned_name(as3vm_make_qname_ascii(vm, vm->public_namespace, text)->name); }
    As3Value global(const char *text) { return as3vm_get_global_property(vm, name(text)); }
    As3Value get(As3Value object, const char *text) { return as3vm_get_property_bound(vm, object, name(text)); }
    // A number comes back either as an inline small integer or as a boxed Number. Both are widened
    // to double, so one table can hold 65 next to 2.2250738585072014e-308.
    double number(As3Value v) {
        if (as3_is_small_int(v)) return as3_small_int(v);
        EXPECT_TRUE(as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER);
        return ((const As3Number *)as3_to_object(v))->value;
    }
    // Takes the exception and clears it in one step, so that consecutive checks each see only what
    // was raised since the last one.
    std::string raised() {
        std::string e = vm->pending_exception ? as3_test_error_name(vm->pending_exception) : "(none)";
        vm->pending_exception = 0;
        return e;
    }
    // An instance made without its constructor, with an i32 poked into the payload at byte 48.
    As3Value instance_with_field2(const char *class_name, int32_t value) {
        As3Value o = lumo_construct_instance(vm, cls(class_name));
        // Byte 48 is one 8-byte word past the start of the payload at byte 40. Nothing allocates
        // between making the object and this write, so its address is still good.
        std::memcpy((uint8_t *)as3_to_object(o) + 48, &value, sizeof value);
        return o;
    }
};

TEST_F(As3BuiltinAccessTest, ClassConstantsAndVariablesReadAsScriptSeesThem) {
    struct Case {
        const char *cls, *member;
        double value;
    } cases[] = {{"Number", "MIN_VALUE", 2.2250738585072014e-308}, {"uint", "MIN_VALUE", 0},
                 {"int", "MAX_VALUE", 2147483647},                 {"Keyboard", "A", 65},
                 {"Keyboard", "NUMPAD_0", 96},                     {"Keyboard", "F15", 126},
                 {"KeyLocation", "NUM_PAD", 3},                    {"Array", "NUMERIC", 16},
                 {"EventPhase", "AT_TARGET", 2},                   {"BitmapFilterQuality", "HIGH", 3},
                 {"LumoFunctions", "HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT", 4}};
    for (const Case &k : cases) {
        As3Value v = get(global(k.cls), k.member);
        EXPECT_EQ(number(v), k.value) << k.cls << "." << k.member;
    }
    EXPECT_EQ(as3_test_text(get(global("Keyboard"), "KEYNAME_F35")), "F35");
    EXPECT_EQ(as3_test_text(get(global("Security"), "LOCAL_WITH_FILE")), "localWithFile");
    EXPECT_EQ(get(global("LumoFunctions"), "inLumo"), AS3_TRUE);
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3BuiltinAccessTest, AClassVariableTakesAssignmentAndAConstantKeepsItsValue) {
    As3Value phase = global("EventPhase");
    EXPECT_EQ(as3vm_set_property(vm, phase, name("BUBBLING_PHASE"), as3_from_small_int(9), 0), 1);
    EXPECT_EQ(number(get(phase, "BUBBLING_PHASE")), 9);
    As3Value location = global("KeyLocation");
    // The result of the assignment is left open; what counts is that the constant still reads 3
    // afterwards. Whatever the write raised is cleared at the end.
    as3vm_set_property(vm, location, name("NUM_PAD"), as3_from_small_int(9), 0);
    EXPECT_EQ(number(get(location, "NUM_PAD")), 3);
    vm->pending_exception = 0;
}

TEST_F(As3BuiltinAccessTest, SharedNativesAnswerThroughTheirMembers) {
    // The player's display width is the source of screenResolutionX, so it is set before the read.
    player->display_width = 800;
    As3Value capabilities = global("Capabilities");
    EXPECT_EQ(number(get(capabilities, "pixelAspectRatio")), 1);
    EXPECT_EQ(number(get(capabilities, "screenResolutionX")), 800);
    EXPECT_EQ(number(get(lumo_construct_instance(vm, cls("SoundChannel")), "leftPeak")), 0);
    EXPECT_EQ(number(get(as3vm_new_error(vm, AS3_RANGE_ERROR), "errorID")), 1);
    // FrameLabel.frame and BitmapData.width read the second payload word.
    EXPECT_EQ(number(get(instance_with_field2("FrameLabel", 7), "frame")), 7);
    EXPECT_EQ(number(get(instance_with_field2("BitmapData", 320), "width")), 320);
    EXPECT_EQ(raised(), "(none)");
}

TEST_F(As3BuiltinAccessTest, UnsupportedAndTypeErrorMembersRaiseAtTheAccess) {
    get(global("Capabilities"), "serverString");
    EXPECT_EQ(raised(), "IllegalOperationError");
    get(global("ExternalInterface"), "objectID");
    EXPECT_EQ(raised(), "IllegalOperationError");
    get(global("XML"), "ignoreComments");
    EXPECT_EQ(raised(), "IllegalOperationError") << "found by its bare name in the AS3 namespace";
    // The stage stays on the root stack: raising allocates, and a collection may move it.
    As3Value *stage = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, cls("Stage")));
    as3vm_set_property(vm, stage[0], name("stageWidth"), as3_from_small_int(10), 0);
    EXPECT_EQ(raised(), "TypeError");
    as3vm_set_property(vm, stage[0], name("x"), as3_from_small_int(10), 0);
    EXPECT_EQ(raised(), "IllegalOperationError");
    as3vm_root_pop(vm);
}

TEST_F(As3BuiltinAccessTest, ANativeOfAClassWithDataRefusesAnotherClassesReceiver) {
    As3Value point = lumo_construct_instance(vm, cls("Point"));
    As3Class *bitmap_data = cls("BitmapData");
    As3Value width = trait(bitmap_data->instance_traits, public_name("width"));
    ASSERT_TRUE(as3_is_trait_ref(width));
    // Fetches the getter record and calls it directly with a Point, since a lookup on the Point
    // would not lead to it. The native reads a fixed word of the payload, which means something
    // else in another class, so it has to check the receiver first.
    As3Method *getter = bitmap_data->instance_traits->getters[~as3_trait_ref_number(width)];
    as3vm_call_getter(vm, point, getter);
    EXPECT_EQ(raised(), "TypeError");
}

TEST_F(As3BuiltinAccessTest, InterfaceMethodsWithoutBodyRefuseToBeCalled) {
    As3Value prototype = cls("IEventDispatcher")->prototype;
    As3Value method = property(prototype, public_name("addEventListener"));
    ASSERT_TRUE(as3_is_object(method)) << "the interface's prototype holds its methods";
    As3Value result = AS3_UNDEFINED;
    As3Value argv[1] = {AS3_NULL};
    as3vm_call(vm, &result, method, argv, 0, 0);
    EXPECT_EQ(raised(), "TypeError");
}

// ---- creation and destruction ----

struct Leak {
    // A copy of the file name, so that an entry does not depend on how long the reported record
    // lives.
    std::string file;
    size_t size;
};
// The callback receives nothing but the leak record, so its results have to go to a variable
// outside the tests. Each test clears it before making a VM.
std::vector<Leak> leaks;
void collect_leak(const LumoLeakResult *leak) { leaks.push_back({leak->file ? leak->file : "?", leak->size}); }

// The parameter becomes the stress option, so the same test runs with stress off (0) and on (1).
class As3BuiltinLifetimeTest : public ::testing::TestWithParam<int> {};

TEST_P(As3BuiltinLifetimeTest, AVmWithEveryClassLeavesNoLeakWhenDestroyed) {
    LumoDebugSetLeakResultCallback(collect_leak);
    leaks.clear();
    As3TestVmOptions options;
    options.stress = GetParam();
    std::unique_ptr<As3TestVm> t = as3_test_vm_create(options);
    ASSERT_NE(t->vm, nullptr) << t->create_error;
    // Shows that all classes were really built, as an empty leak list would prove little for a VM
    // without them.
    EXPECT_EQ(t->vm->registry_count, 130u);
    // Has to come before the list is read, because memory the VM still holds is given back here.
    as3_test_vm_destroy(t.get());
    std::string first = leaks.empty() ? "" : leaks[0].file + " " + std::to_string(leaks[0].size);
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " leaks, first " << first;
}
INSTANTIATE_TEST_SUITE_P(Stress, As3BuiltinLifetimeTest, ::testing::Values(0, 1));

TEST(As3BuiltinCreation, AnOldHeapTooSmallForTheClassesFailsWith1001AndLeaksNothing) {
    LumoDebugSetLeakResultCallback(collect_leak);
    // Three sizes, all too small, so that creation does not have to fail at the same point each
    // time and leave the same amount to clean up.
    for (uint32_t old_heap : {4096u, 32768u, 65536u}) {
        SCOPED_TRACE(old_heap);
        leaks.clear();
        As3TestVmOptions options;
        options.sizes.old_heap = old_heap;
        std::unique_ptr<As3TestVm> t = as3_test_vm_create(options);
        EXPECT_EQ(t->vm, nullptr);
        EXPECT_EQ(t->create_error, LUMO_ERROR_OUT_OF_MEMORY);
        // The holder is destroyed although its vm is null, so the destroy call has to cope with a
        // VM that was never finished.
        as3_test_vm_destroy(t.get());
        std::string all;
        for (const Leak &l : leaks) all += l.file + " " + std::to_string(l.size) + "; ";
        EXPECT_TRUE(leaks.empty()) << all;
    }
}

}  // namespace
