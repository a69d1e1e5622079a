// Property access: binding, slots, sealing, deletion, accessors, prototypes, ToPrimitive, white space,
// slot stores, run-time names, the property cache and global scripts.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "as3_test_classes.h"
#include "as3vm_error.h"

namespace {

// Natives receive nothing but their call record, so what they observe is kept in globals. These
// outlive a test, so a test that checks the count sets it to zero first, after its own setup where
// that setup could run a native.
uint32_t g_calls;
// One letter for each conversion method that ran, in order: S for toString, V for valueOf. It is
// cleared before each conversion whose order is checked.
std::string g_order;

// Ignores its receiver and arguments, so the same native can stand as a method, a getter or a
// setter. As a setter its result does not matter and the count alone shows that it ran.
As3Value answer(As3NativeCall *call) {
    g_calls++;
    return *call->result = as3_from_small_int(42);
}
As3Value to_string_first(As3NativeCall *call) {
    g_order += "S";
    return *call->result = lumo_new_string_utf8z(call->vm, "text");
}
As3Value value_of_second(As3NativeCall *call) {
    g_order += "V";
    return *call->result = as3_from_small_int(1);
}
As3Value throws(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }
// argv[0] is the receiver, so this hands back an object where a conversion wants a primitive.
As3Value returns_object(As3NativeCall *call) { return *call->result = call->argv[0]; }

class As3AccessTest : public As3ClassTest {
protected:
    // The name as an interned text value, the form most tests pass to the property functions. The
    // cache functions are instead given the word from qname, the bare address of the qualified
    // name, and their entries are compared by that word.
    As3Value name(const char *text) { return as3_interned_name(as3_test_qname(vm, text)->name); }
    As3Value qname(const char *text) { return (As3Value)(uintptr_t)as3_test_qname(vm, text); }
    // The class name of the pending error, or empty text when none is pending. Nothing here clears
    // the error: a test that expects one sets pending_exception back to 0 before its next check.
    std::string pending() { return vm->pending_exception ? as3_test_error_name(vm->pending_exception) : ""; }
    // Gives the address of the root slot, not the value. A collection may move the object and
    // rewrites the slot, so callers read obj[0] afresh after anything that can allocate. Setting
    // root_top back to the first kept slot releases that slot and those pushed after it.
    As3Value *keep(As3Value v) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, v);
        return slot;
    }
};

TEST_F(As3AccessTest, MethodsComeBackBoundToTheInstance) {
    As3Class *cls = as3_test_define_class(vm, "TBound", core(AS3_CORE_OBJECT), {as3_test_method(vm, "own", answer)});
    As3Method *proto_method = as3vm_new_native_method(vm, nullptr, answer);
    // This one goes on the prototype rather than into the instance traits, so the loop below
    // covers both places a method can be found. Either way the closure must carry the instance as
    // its receiver, not the prototype.
    as3vm_table_put_name(vm, cls->prototype, as3_test_qname(vm, "inherited"), as3_method_value(proto_method));
    As3Value *obj = keep(lumo_construct_instance(vm, cls));
    for (const char *n : {"own", "inherited"}) {
        As3Value v = as3vm_get_property_bound(vm, obj[0], name(n));
        ASSERT_TRUE(as3_is_object(v)) << n;
        ASSERT_EQ(as3_kind_of(v), AS3_KIND_METHOD_CLOSURE) << n;
        EXPECT_EQ(((As3MethodClosure *)as3_to_object(v))->receiver, obj[0]) << n;
    }
    // The lower-level read gives the record itself.
    EXPECT_EQ(as3_kind_of(as3vm_get_own_property(vm, obj[0], name("own"))), AS3_KIND_METHOD);
    // The two reads differ on a missing name: the bound read gives AS3_NONE, which tells absence
    // from a stored undefined, while the value read turns it into undefined.
    EXPECT_EQ(as3vm_get_property_bound(vm, obj[0], name("absent")), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_get_property_value(vm, obj[0], name("absent")), AS3_UNDEFINED);
    vm->root_top = obj;
}

TEST_F(As3AccessTest, SlotsReadAndStoreByTheirTypes) {
    As3Class *cls = as3_test_define_class(vm, "TSlots", core(AS3_CORE_OBJECT),
                                          {as3_test_slot(vm, "n", core(AS3_CORE_NUMBER), as3_from_small_int(3)),
                                           as3_test_slot(vm, "i", core(AS3_CORE_INT), 0),
                                           as3_test_slot(vm, "k", nullptr, as3_from_small_int(1), 0, true),
                                           as3_test_slot(vm, "any", nullptr, AS3_UNDEFINED)});
    ASSERT_TRUE(cls);
    As3Value *obj = keep(lumo_construct_instance(vm, cls));
    EXPECT_EQ(as3vm_get_property_bound(vm, obj[0], name("n")), as3_from_small_int(3)) << "a Number slot holding 3.0 reads 3";
    As3Value *s = keep(as3_test_string(vm, "12"));
    EXPECT_EQ(as3vm_set_property(vm, obj[0], name("i"), s[0], 0), 1);
    EXPECT_EQ(as3vm_get_property_bound(vm, obj[0], name("i")), as3_from_small_int(12)) << "\"12\" stored in an int slot";
    // A constant takes a value only while initialising; otherwise the write is dropped.
    int32_t k = as3_trait_ref_number(*as3vm_table_find(cls->instance_traits->property_hash, as3_qname_key(as3_test_qname(vm, "k"))));
    // The last argument is 0, an ordinary write: it returns 0 and the slot keeps its 1. With 1 as
    // the last argument, below, the store counts as initialising and the constant becomes 2.
    EXPECT_EQ(as3vm_set_slot_value(vm, obj[0], k, s[0], 0), 0);
    EXPECT_EQ(as3vm_get_slot_value(vm, obj[0], k), as3_from_small_int(1));
    EXPECT_EQ(as3vm_set_slot_value(vm, obj[0], k, as3_from_small_int(2), 1), 1);
    EXPECT_EQ(as3vm_get_slot_value(vm, obj[0], k), as3_from_small_int(2));
    // The String "12" is converted on the way into the Number slot. Being whole, the number then
    // reads back as a small integer, as 3.0 did above.
    EXPECT_EQ(as3vm_set_property(vm, obj[0], name("n"), s[0], 0), 1);
    EXPECT_EQ(as3vm_get_property_bound(vm, obj[0], name("n")), as3_from_small_int(12));
    // The untyped slot keeps a young value across collections.
    EXPECT_EQ(as3vm_set_property(vm, obj[0], name("any"), s[0], 0), 1);
    // The string is rooted through s as well, so what is checked is that the slot's own reference
    // still leads to it wherever the collection left it.
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3_test_text(as3vm_get_property_bound(vm, obj[0], name("any"))), "12");
    vm->root_top = obj;
}

TEST_F(As3AccessTest, SealedClassesRefuseNewNamesAndDynamicOnesCopyTheirTable) {
    As3TestClassOptions sealed;
    sealed.instance_flags = AS3_INSTANCE_SEALED;
    As3Class *s = as3_test_define_class(vm, "TSealed", core(AS3_CORE_OBJECT), {as3_test_slot(vm, "x", nullptr, AS3_UNDEFINED)}, {}, sealed);
    As3Class *d = as3_test_define_class(vm, "TDyn", core(AS3_CORE_OBJECT), {as3_test_slot(vm, "x", nullptr, AS3_UNDEFINED)});
    As3Value *o = keep(lumo_construct_instance(vm, s));
    // Refusal shows in the returned 0; the name is simply not added.
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("fresh"), AS3_TRUE, 0), 0);
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("x"), AS3_TRUE, 0), 1) << "fixed properties can still be written";
    As3Value *p = keep(lumo_construct_instance(vm, d));
    EXPECT_EQ(as3vm_set_property(vm, p[0], name("fresh"), AS3_TRUE, 0), 1);
    // An instance starts out on the property table of its class's traits. Adding a name must give
    // it a table of its own first, or "fresh" would appear on the other instances of TDyn too.
    EXPECT_NE(as3_trait_object(p[0])->table, d->instance_traits->property_hash) << "the shared table was copied";
    EXPECT_EQ(as3vm_get_property_bound(vm, p[0], name("fresh")), AS3_TRUE);
    // Deleting: a fixed property stays, a dynamic one goes, an absent one gives 0.
    EXPECT_EQ(as3vm_delete_property(vm, p[0], name("x")), 0);
    // Undefined here is the slot's initial value, so the property is still present. A deleted name
    // reads as AS3_NONE instead, as "fresh" does below.
    EXPECT_EQ(as3vm_get_property_bound(vm, p[0], name("x")), AS3_UNDEFINED);
    EXPECT_EQ(as3vm_delete_property(vm, p[0], name("fresh")), 1);
    EXPECT_EQ(as3vm_get_property_bound(vm, p[0], name("fresh")), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_delete_property(vm, p[0], name("fresh")), 0);
    vm->root_top = o;
}

TEST_F(As3AccessTest, AccessorsWithoutTheOtherHalfRaiseReferenceError) {
    As3Class *cls = as3_test_define_class(vm, "TAccess", core(AS3_CORE_OBJECT),
                                          {as3_test_method(vm, "readOnly", answer, AS3_TRAIT_NATIVE_GETTER),
                                           as3_test_method(vm, "writeOnly", answer, AS3_TRAIT_NATIVE_SETTER)});
    As3Value *o = keep(lumo_construct_instance(vm, cls));
    g_calls = 0;
    EXPECT_EQ(as3vm_get_property_bound(vm, o[0], name("readOnly")), as3_from_small_int(42));
    // The write finds a getter with no setter, so it returns 0 and leaves a ReferenceError pending
    // without calling the native.
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("readOnly"), AS3_TRUE, 0), 0);
    EXPECT_EQ(pending(), "ReferenceError");
    vm->pending_exception = 0;
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("writeOnly"), AS3_TRUE, 0), 1);
    // One call from reading readOnly and one from writing writeOnly; the refused write in between
    // added none.
    EXPECT_EQ(g_calls, 2u);
    EXPECT_EQ(as3vm_get_property_bound(vm, o[0], name("writeOnly")), (As3Value)AS3_NONE);
    EXPECT_EQ(pending(), "ReferenceError") << "a setter-only property cannot be read";
    vm->pending_exception = 0;
    vm->root_top = o;
}

TEST_F(As3AccessTest, PrototypesOfValues) {
    As3Class *object = core(AS3_CORE_OBJECT);
    // Object's prototype ends the chain, which is reported as 0. Null gives 0 as well, so the
    // result alone does not tell the two apart.
    EXPECT_EQ(as3vm_prototype_of_value(vm, object->prototype), 0u);
    EXPECT_EQ(as3vm_prototype_of_value(vm, as3_from_small_int(3)), core(AS3_CORE_NUMBER)->prototype);
    EXPECT_EQ(as3vm_prototype_of_value(vm, core(AS3_CORE_NUMBER)->prototype), object->prototype);
    // A class object is itself a value of type Class, so its chain goes through Class's prototype
    // and not through the prototype of the class it stands for.
    EXPECT_EQ(as3vm_prototype_of_value(vm, object->class_object), core(AS3_CORE_CLASS)->prototype);
    EXPECT_EQ(as3vm_prototype_of_value(vm, core(AS3_CORE_CLASS)->prototype), object->prototype);
    EXPECT_EQ(as3vm_prototype_of_value(vm, AS3_NULL), 0u);
    // A primitive finds prototype properties too.
    As3Method *m = as3vm_new_native_method(vm, nullptr, answer);
    // The method is placed on Number's prototype and read through the small integer 3, which has
    // no table of its own to search.
    as3vm_table_put_name(vm, core(AS3_CORE_NUMBER)->prototype, as3_test_qname(vm, "twice"), as3_method_value(m));
    As3Value v = as3vm_get_property_bound(vm, as3_from_small_int(3), name("twice"));
    ASSERT_EQ(as3_kind_of(v), AS3_KIND_METHOD_CLOSURE);
    // The receiver is the primitive word itself, not an object wrapped around it.
    EXPECT_EQ(((As3MethodClosure *)as3_to_object(v))->receiver, as3_from_small_int(3));
}

TEST_F(As3AccessTest, ToPrimitiveOrder) {
    // Both classes define both methods, and each gives a primitive, so the first one asked ends
    // the conversion and g_order holds a single letter.
    As3Class *date = as3_test_define_class(vm, "TDate", core(AS3_CORE_DATE),
                                           {as3_test_method(vm, "toString", to_string_first), as3_test_method(vm, "valueOf", value_of_second)});
    As3Class *plain = as3_test_define_class(vm, "TPlain", core(AS3_CORE_OBJECT),
                                            {as3_test_method(vm, "toString", to_string_first), as3_test_method(vm, "valueOf", value_of_second)});
    g_order.clear();
    As3Value r = as3vm_to_primitive(vm, lumo_construct_instance(vm, date));
    EXPECT_EQ(g_order, "S") << "a Date asks toString first";
    EXPECT_EQ(as3_test_text(r), "text");
    g_order.clear();
    EXPECT_EQ(as3vm_to_primitive(vm, lumo_construct_instance(vm, plain)), as3_from_small_int(1));
    EXPECT_EQ(g_order, "V");
    // toString is present and would succeed, so an S in g_order would show that the conversion
    // went on after valueOf had thrown.
    As3Class *bad = as3_test_define_class(vm, "TBadPrim", core(AS3_CORE_OBJECT),
                                          {as3_test_method(vm, "valueOf", throws), as3_test_method(vm, "toString", to_string_first)});
    g_order.clear();
    EXPECT_EQ(as3vm_to_primitive(vm, lumo_construct_instance(vm, bad)), (As3Value)AS3_NONE);
    EXPECT_EQ(g_order, "") << "a throwing valueOf ends the conversion at once";
    EXPECT_EQ(pending(), "RangeError");
    vm->pending_exception = 0;
    // Both methods run and give objects, so no primitive is found. The result is AS3_NONE with no
    // exception pending, which means a caller cannot take AS3_NONE alone as proof that something
    // was thrown.
    As3Class *objects = as3_test_define_class(vm, "TObjects", core(AS3_CORE_OBJECT),
                                              {as3_test_method(vm, "valueOf", returns_object), as3_test_method(vm, "toString", returns_object)});
    EXPECT_EQ(as3vm_to_primitive(vm, lumo_construct_instance(vm, objects)), (As3Value)AS3_NONE);
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3AccessTest, WhiteSpaceUnits) {
    // The values sit on the edges of the accepted ranges: 13 is white space and 14 is not, 0x200A
    // is and 0x200B is not.
    for (uint32_t u : {9u, 10u, 13u, 32u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x202Fu, 0x3000u}) EXPECT_TRUE(as3vm_is_white_space(u)) << u;
    for (uint32_t u : {0u, 8u, 14u, 0x200Bu, 0xFEFFu, 65u}) EXPECT_FALSE(as3vm_is_white_space(u)) << u;
}

TEST_F(As3AccessTest, TheCacheFillsHitsAndForgets) {
    // The declared Number slot and the undeclared "dyn" added below take the two different routes
    // through the cache: a slot number and a position in the object's own table.
    As3Class *cls = as3_test_define_class(vm, "TCached", core(AS3_CORE_OBJECT), {as3_test_slot(vm, "n", core(AS3_CORE_NUMBER), 0)});
    As3Value *o = keep(lumo_construct_instance(vm, cls));
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("dyn"), as3_from_small_int(5), 0), 1);
    EXPECT_EQ(as3vm_set_property(vm, o[0], name("n"), lumo_box_number(vm, 2.5), 0), 1);
    As3Value dyn = qname("dyn"), n = qname("n");
    // Searches the whole cache instead of working out a place, because a fill may move an entry to
    // the neighbouring place.
    auto entry_of = [&](As3Value name_word) -> As3PropertyCacheEntry * {
        for (As3PropertyCacheEntry &e : vm->property_cache.entries)
            if (e.object == o[0] && e.name == name_word) return &e;
        return nullptr;
    };
    EXPECT_EQ(as3vm_cache_get_property(vm, o[0], dyn), as3_from_small_int(5));
    ASSERT_NE(entry_of(dyn), nullptr);
    // A nonzero position marks a property found in the dynamic table rather than in a slot.
    EXPECT_NE(entry_of(dyn)->dynamic_position, 0);
    // The count is 1 after the first cached read, so the two stores above added no entry.
    EXPECT_EQ(vm->property_cache.used, 1u);
    EXPECT_EQ(as3vm_cache_get_property(vm, o[0], dyn), as3_from_small_int(5)) << "a hit";
    As3Value nv = as3vm_cache_get_property(vm, o[0], n);
    // 2.5 does not fit a small integer, so the read gives a Number object and the value has to be
    // compared inside it.
    ASSERT_TRUE(as3_is_object(nv));
    EXPECT_EQ(((As3Number *)as3_to_object(nv))->value, 2.5);
    ASSERT_NE(entry_of(n), nullptr);
    // Slot 0 is kept as -1 and slot 3 as -4. A plain minus sign would leave slot 0 as 0, and the
    // sign could no longer tell a Number slot from another.
    EXPECT_LT(entry_of(n)->slot, 0) << "Number slots are cached as -1 - slot";
    // Entries follow the object through collections.
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3vm_cache_get_property(vm, o[0], dyn), as3_from_small_int(5));
    EXPECT_EQ(as3vm_delete_property(vm, o[0], name("dyn")), 1);
    EXPECT_EQ(entry_of(dyn), nullptr) << "deleting forgot the entry";
    EXPECT_EQ(as3vm_cache_get_property(vm, o[0], dyn), (As3Value)AS3_NONE);
    // Reads n again so that its entry is surely there for the clearing below to remove, whatever
    // the deletion did to it.
    as3vm_cache_get_property(vm, o[0], n);
    EXPECT_NE(entry_of(n), nullptr);
    as3vm_cache_clear(vm);
    EXPECT_EQ(entry_of(n), nullptr);
    EXPECT_EQ(vm->property_cache.used, 0u);
    vm->root_top = o;
}

// A minor collection moves the entries of the young objects the cache was filled with, whether they are
// few (the places filled are listed) or more than the list holds (every place is walked), including the
// entries that a fill moved to the neighbouring place; afterwards no entry points into the nursery.
TEST_F(As3AccessTest, MinorCollectionsMoveTheEntriesOfYoungObjects) {
    As3Class *cls = as3_test_define_class(vm, "TYoungCached", core(AS3_CORE_OBJECT), {as3_test_slot(vm, "s", nullptr, 0)});
    As3Value s = qname("s"), d = qname("d");
    for (uint32_t count : {3u, (uint32_t)AS3_PROPERTY_CACHE_YOUNG + 40}) {
        SCOPED_TRACE(count);
        // Moves out of the nursery whatever earlier steps or the previous round left there, so the
        // young objects of this round are the ones made below.
        lumo_gc_tenure(vm);
        // keep pushes onto consecutive root slots, so objects[i] is the i-th object and stays
        // right after a move. This holds as long as nothing else leaves a root behind within the
        // loop.
        As3Value *objects = vm->root_top;
        for (uint32_t i = 0; i < count; i++) {
            As3Value *o = keep(lumo_construct_instance(vm, cls));
            ASSERT_EQ(as3vm_set_property(vm, *o, s, as3_from_small_int((int32_t)i), 0), 1);
            // The slot holds i and the dynamic property i + 1000, so an entry that answered for
            // the wrong name or the wrong object would give a different number: object 2 has 2 and
            // 1002.
            ASSERT_EQ(as3vm_set_property(vm, *o, name("d"), as3_from_small_int((int32_t)i + 1000), 0), 1);
            ASSERT_EQ(as3vm_cache_get_property(vm, *o, s), as3_from_small_int((int32_t)i));
            ASSERT_EQ(as3vm_cache_get_property(vm, *o, d), as3_from_small_int((int32_t)i + 1000));
        }
        // Which object each place holds, by the object's number.
        std::vector<int> holder(AS3_PROPERTY_CACHE_ENTRIES, -1);
        // The object's number is noted rather than its address, since the address is what the
        // collection changes. Later fills may have pushed earlier entries out, so some objects may
        // hold no place.
        for (uint32_t e = 0; e < AS3_PROPERTY_CACHE_ENTRIES; e++)
            for (uint32_t i = 0; i < count; i++)
                if (vm->property_cache.entries[e].object == objects[i]) holder[e] = (int)i;
        lumo_gc_tenure(vm);
        int moved = 0;
        for (uint32_t e = 0; e < AS3_PROPERTY_CACHE_ENTRIES; e++) {
            As3Value object = vm->property_cache.entries[e].object;
            // Checked for any occupied place, including those whose object is not one of this
            // round's.
            if (object) EXPECT_FALSE(lumo_gc_is_young(vm, as3_to_object(object))) << "place " << e;
            if (holder[e] < 0) continue;
            EXPECT_EQ(object, objects[holder[e]]) << "place " << e;
            moved++;
        }
        // Without this the loop above would pass even if the cache had held none of the objects.
        EXPECT_GT(moved, 0);
        for (uint32_t i = 0; i < count; i++) {
            // An entry that lost its place is filled again by this read, so the values must be
            // right on a hit and on a miss alike.
            EXPECT_EQ(as3vm_cache_get_property(vm, objects[i], s), as3_from_small_int((int32_t)i));
            EXPECT_EQ(as3vm_cache_get_property(vm, objects[i], d), as3_from_small_int((int32_t)i + 1000));
        }
        vm->root_top = objects;
    }
}

TEST_F(As3AccessTest, RunTimeNamesInternOnlyWhenAdding) {
    // A null name means that the name itself comes from the operand stack, while the namespace is
    // fixed in the record.
    As3RuntimeName from_stack = {nullptr, (uint64_t)(uintptr_t)vm->public_namespace};
    // Adding 2 to the record's address marks the word as a run-time name. The record is aligned
    // for 8-byte fields, so the low bits of its address are free for this.
    As3Value word = (As3Value)(uintptr_t)&from_stack + 2;
    As3Value *stack = keep(as3_from_small_int(3));
    As3Value name_slot = word;
    lumo_char16 three = u'3';
    // With 0 as the last argument this is a lookup. The returned pointer is the stack after the
    // name was taken: one operand used gives stack + 1.
    EXPECT_EQ(as3vm_resolve_runtime_name(vm, &name_slot, stack, 0), stack + 1);
    // Property names are interned, so text that was never interned cannot name an existing
    // property, and the lookup can answer "no name" without adding the text.
    EXPECT_EQ(name_slot, (As3Value)AS3_NAME_NONE);
    EXPECT_EQ(as3vm_intern_string(vm, 1, &three, 0), nullptr) << "a lookup does not intern \"3\"";
    // The resolver wrote its result over name_slot, so the operand and the word are both set again
    // before the adding call.
    stack[0] = as3_from_small_int(3);
    name_slot = word;
    EXPECT_EQ(as3vm_resolve_runtime_name(vm, &name_slot, stack, 1), stack + 1);
    As3InternedString *interned = as3vm_intern_string(vm, 1, &three, 0);
    ASSERT_NE(interned, nullptr);
    // Resolving must yield the one shared record for "3" in the public namespace, the same address
    // a search finds, since names are compared by address.
    EXPECT_EQ(name_slot, (As3Value)(uintptr_t)as3vm_find_qname(vm, interned, vm->public_namespace, 0));
    // A run-time namespace that is a String is refused.
    As3RuntimeName ns_from_stack = {interned, AS3_RUNTIME_NS_FROM_STACK};
    stack[0] = as3_test_string(vm, "not a namespace");
    name_slot = (As3Value)(uintptr_t)&ns_from_stack + 2;
    EXPECT_EQ(as3vm_resolve_runtime_name(vm, &name_slot, stack, 1), nullptr);
    // Interning a String switches it to the interned text.
    As3Value *s = keep(as3_test_string(vm, "enterFrame"));
    As3Value iv = as3vm_intern_value_string(vm, s[0]);
    // The character pointers are compared, not the texts: the original String must now share the
    // interned characters. s[0] is read after the call, in case the String was moved.
    EXPECT_EQ(((As3String *)as3_to_object(s[0]))->chars, ((As3String *)as3_to_object(iv))->chars);
    vm->root_top = stack;
}

As3Value g_script_probe;
// Plays the part of a script's initialiser: it receives the script object as argv[0] and defines
// the probed name on it, so the value does not exist until the script has run.
As3Value define_answer(As3NativeCall *call) {
    g_calls++;
    As3Vm *vm = call->vm;
    as3vm_set_property(vm, call->argv[0], g_script_probe, as3_from_small_int(42), 1);
    return *call->result = AS3_UNDEFINED;
}

TEST_F(As3AccessTest, GlobalScriptsRunOnFirstLookup) {
    // The hidden slot is slot 0, where the script object carries its initialiser; the method is
    // stored there below.
    As3Class *script_class = as3_test_define_class(vm, "TScript", core(AS3_CORE_OBJECT), {as3_test_hidden(1)});
    script_class->instance_traits->script_mark = 1;
    As3Value *script = keep(lumo_construct_instance(vm, script_class));
    as3vm_store_slot(vm, script[0], 0, as3_method_value(as3vm_new_native_method(vm, nullptr, define_answer)));
    As3Value *names = keep(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    vm->global_names = names[0];
    g_script_probe = name("answer");
    // The names table maps a name to the object that holds its definition, not to the value.
    // Reading "answer" therefore finds the script, runs it, and then reads 42 from the script
    // object.
    as3vm_set_property(vm, vm->global_names, name("answer"), script[0], 0);
    // The global object is entered as a holder too; it carries no initialiser and runs nothing.
    as3vm_set_property(vm, vm->global_names, name("plain"), vm->global_object, 0);
    g_calls = 0;
    EXPECT_EQ(as3vm_find_global_script(vm, name("plain")), vm->global_object);
    EXPECT_EQ(g_calls, 0u);
    EXPECT_EQ(as3vm_get_global_property(vm, name("answer")), as3_from_small_int(42));
    EXPECT_EQ(as3vm_get_global_property(vm, name("answer")), as3_from_small_int(42));
    // Two reads, one run: the second one finds the property the first one caused to be defined.
    EXPECT_EQ(g_calls, 1u) << "the initialiser runs once";
    EXPECT_EQ(as3vm_find_global_script(vm, name("missing")), (As3Value)AS3_NONE);
    // The table is taken out of the machine before the root slot that keeps it is given back.
    vm->global_names = 0;
    vm->root_top = script;
}

As3Class *g_reentered;
As3Value reenter(As3NativeCall *call) {
    g_calls++;
    // The limit matters when the guard against running twice is broken: the recursion then stops
    // at five calls and the test fails on the count instead of exhausting the stack.
    if (g_calls < 5) as3vm_init_class_script(call->vm, g_reentered);
    return *call->result = AS3_UNDEFINED;
}

TEST_F(As3AccessTest, AClassScriptRunsOnceEvenWhenItLooksItselfUp) {
    As3Class *script_class = as3_test_define_class(vm, "TScript", core(AS3_CORE_OBJECT), {as3_test_hidden(1)});
    As3Class *cls = as3_test_define_class(vm, "TLazy", core(AS3_CORE_OBJECT), {});
    As3Value *script = keep(lumo_construct_instance(vm, script_class));
    as3vm_store_slot(vm, script[0], 0, as3_method_value(as3vm_new_native_method(vm, nullptr, reenter)));
    // The class is tied to its script directly, so no names table is needed here. The call after
    // it announces that a reference held by a class record was changed by hand.
    cls->defining_script = script[0];
    as3vm_class_roots_changed(vm);
    g_reentered = cls;
    g_calls = 0;
    // The nested request made from inside the running script returns without running it again, and
    // the outer one still reports success.
    EXPECT_EQ(as3vm_init_class_script(vm, cls), 1);
    EXPECT_EQ(g_calls, 1u);
    cls->defining_script = 0;
    vm->root_top = script;
}

// Natives of the test below: a getter that runs a minor collection (moving a young receiver) and gives
// the class g_lazy, and the script of that class, which runs one too.
As3Class *g_lazy;
As3Value lazy_class_after_collecting(As3NativeCall *call) {
    // Collects before reading class_object, so the result is the class object's address after the
    // move and not a stale one.
    lumo_gc_tenure(call->vm);
    return *call->result = g_lazy->class_object;
}
As3Value collecting_script(As3NativeCall *call) {
    g_calls++;
    // A second collection, at the moment when the reader has the getter's result but has not
    // returned it yet. A root still holding the receiver's old place would be followed here.
    lumo_gc_tenure(call->vm);
    return *call->result = AS3_UNDEFINED;
}

// A read and a call's lookup answered by a getter that moves the young receiver: what follows the getter
// reads the receiver where it now lies, and no root holds its old place while the class the getter gave
// runs its script. The ASan build reports any read of the old place.
TEST_F(As3AccessTest, AGetterThatMovesItsYoungReceiverLeavesNothingReadingItsOldPlace) {
    As3Class *script_class = as3_test_define_class(vm, "TLazyScript", core(AS3_CORE_OBJECT), {as3_test_hidden(1)});
    g_lazy = as3_test_define_class(vm, "TLazyClass", core(AS3_CORE_OBJECT), {});
    As3Class *holder = as3_test_define_class(
        vm, "TLazyHolder", core(AS3_CORE_OBJECT), {as3_test_method(vm, "lazy", lazy_class_after_collecting, AS3_TRAIT_NATIVE_GETTER)});
    As3Value *script = keep(lumo_construct_instance(vm, script_class));
    // The scope chain is set to 0 in each round, so the original is kept in a root slot, where a
    // collection can update it, and is put back at the end.
    As3Value *chain = keep(g_lazy->class_traits->scope_chain);
    g_calls = 0;
    for (int32_t calling = 0; calling < 2; calling++) {
        // The class's script has not run yet.
        as3vm_store_slot(vm, script[0], 0, as3_method_value(as3vm_new_native_method(vm, nullptr, collecting_script)));
        g_lazy->defining_script = script[0];
        g_lazy->class_traits->scope_chain = 0;
        as3vm_class_roots_changed(vm);
        // The receiver is deliberately left in a plain local and not rooted by the test: keeping
        // it across the getter is the callee's duty. The local is stale after the call and is not
        // read again.
        As3Value receiver = lumo_construct_instance(vm, holder);
        // A precondition: an object already out of the nursery would not be moved by the minor
        // collection, and the round would prove nothing.
        ASSERT_TRUE(lumo_gc_is_young(vm, as3_to_object(receiver)));
        As3Value v = calling ? as3vm_cache_call_value(vm, receiver, qname("lazy"))
                             : as3vm_cache_get_property_slow(vm, receiver, qname("lazy"));
        EXPECT_EQ(v, g_lazy->class_object) << calling;
        EXPECT_EQ(pending(), "") << calling;
    }
    // One run over both rounds: the script is put back for the call's lookup as well, but that
    // lookup gives the class without running it.
    EXPECT_EQ(g_calls, 1u) << "the read ran the class's script";
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    g_lazy->class_traits->scope_chain = *chain;
    g_lazy->defining_script = 0;
    as3vm_class_roots_changed(vm);
    vm->root_top = script;
}

TEST_F(As3AccessTest, SuperAccessReadsTheBasesTraits) {
    As3Class *base = as3_test_define_class(vm, "TSuperBase", core(AS3_CORE_OBJECT),
                                           {as3_test_method(vm, "m", answer), as3_test_slot(vm, "s", nullptr, as3_from_small_int(4))});
    // The override makes the two lookups differ: an ordinary read of m would find to_string_first,
    // while the super read must reach the base's answer.
    As3Class *sub = as3_test_define_class(vm, "TSuperSub", base, {as3_test_method(vm, "m", to_string_first)});
    As3Value *o = keep(lumo_construct_instance(vm, sub));
    // The last argument is the class whose base is searched, and the search starts above it. It is
    // passed separately because it need not be the receiver's own class.
    As3Value m = as3vm_get_super_property(vm, o[0], name("m"), sub);
    ASSERT_EQ(as3_kind_of(m), AS3_KIND_METHOD_CLOSURE);
    EXPECT_EQ(((As3MethodClosure *)as3_to_object(m))->method->entry, (As3NativeFunction)answer) << "the base's method, bound";
    // The method lookup gives the bare method record where the property read above gave a closure
    // bound to the receiver.
    EXPECT_EQ(as3_kind_of(as3vm_get_super_method(vm, o[0], name("m"), sub)), AS3_KIND_METHOD);
    EXPECT_EQ(as3vm_get_super_property(vm, o[0], name("s"), sub), as3_from_small_int(4));
    // The slot is a single one inherited from the base, so a store through super is seen by the
    // ordinary read that follows.
    EXPECT_EQ(as3vm_set_super_property(vm, o[0], name("s"), as3_from_small_int(5), 0, sub), 1);
    EXPECT_EQ(as3vm_get_property_bound(vm, o[0], name("s")), as3_from_small_int(5));
    // Object has no base to search, so even a name that the receiver does have gives AS3_NONE and
    // a TypeError.
    EXPECT_EQ(as3vm_get_super_property(vm, o[0], name("m"), core(AS3_CORE_OBJECT)), (As3Value)AS3_NONE);
    EXPECT_EQ(pending(), "TypeError") << "no super class";
    vm->pending_exception = 0;
    // Properties by UTF-16 name, as the movie player sets instance names.
    as3vm_set_property_utf16(vm, o[0], (const lumo_char16 *)u"child1", as3_from_small_int(9));
    EXPECT_EQ(as3vm_get_property_bound(vm, o[0], name("child1")), as3_from_small_int(9));
    vm->root_top = o;
}

TEST_F(As3AccessTest, PermanentInstancesAreRootsFromTheStart) {
    As3Class *cls = as3_test_define_class(vm, "TStatic", core(AS3_CORE_OBJECT), {as3_test_slot(vm, "v", nullptr, AS3_UNDEFINED)});
    // Not passed to keep, unlike the instances above: the permanent mark is what holds it through
    // the full collection. The string stored in it is reachable through its slot alone, so reading
    // the text back shows that the instance was traced as a root.
    As3Value s = lumo_new_static_instance(vm, cls, player);
    EXPECT_EQ(as3_to_object(s)->gc & AS3_GC_PERMANENT, AS3_GC_PERMANENT);
    EXPECT_EQ(as3vm_set_property(vm, s, name("v"), as3_test_string(vm, "held"), 0), 1);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3_test_text(as3vm_get_property_bound(vm, s, name("v"))), "held");
}

}  // namespace
