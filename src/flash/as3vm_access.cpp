// Property access: trait references resolved on their holder, classes and prototypes of values, the
// prototype and scope chains, global scripts run on first use, ToPrimitive, slot access with the slot's
// type rules, run-time names, interning of String values and the property cache.
#include "as3vm_access.h"

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"
#include "lumo_config.h"

namespace {

// The object test comes first, so as3_kind_of is asked only about values that are objects; small
// integers and special words give 0.
inline int32_t is_kind(As3Value v, uint32_t kind) { return as3_is_object(v) && as3_kind_of(v) == kind; }
inline int32_t is_callable(As3Value v) {
    if (!as3_is_object(v)) return 0;
    uint32_t k = as3_kind_of(v);
    // The callable kinds form one run, from AS3_KIND_METHOD up to but not including
    // AS3_KIND_ARRAY. A kind added inside that run becomes callable here, and ToPrimitive then
    // treats it as an object too.
    return k >= AS3_KIND_METHOD && k < AS3_KIND_ARRAY;
}
inline int32_t is_method_record(As3Value v) { return is_kind(v, AS3_KIND_METHOD); }
// Neither this nor table_of checks its argument: the caller must already know that the value is a
// trait object. The traits may still be null, which several callers test for.
inline As3Traits *traits_of(As3Value v) { return as3_trait_object(v)->traits; }
inline As3Value table_of(As3Value v) { return as3_trait_object(v)->table; }
// Folds "not found" and "ambiguous" into AS3_NONE and copies the word out of the table. Callers
// that need the place itself, to write to it or cache it, use found_entry and keep the pointer.
inline As3Value usable(As3Value *found) { return found && found != AS3_FOUND_AMBIGUOUS ? *found : (As3Value)AS3_NONE; }
inline int32_t found_entry(As3Value *found) { return found && found != AS3_FOUND_AMBIGUOUS; }

inline As3Class *number_class(As3Vm *vm) { return vm->core_classes[AS3_CORE_NUMBER]; }

// The table of the fixed properties of a primitive (its class's instance traits), 0 when none.
As3Value class_table(As3Vm *vm, As3Value value) {
    As3Class *c = as3vm_class_of_value(vm, value);
    return c && c->instance_traits ? c->instance_traits->property_hash : 0;
}

// Values other than method records pass through unchanged, AS3_NONE included, so the result of a
// failed read can be handed in.
As3Value bind_method(As3Vm *vm, As3Value receiver, As3Value v) {
    if (is_method_record(v)) return lumo_new_method_closure(vm, receiver, as3_value_method(v));
    return v;
}

// A method record held as a plain property of the object read (the natives of a prototype) is read unbound,
// so that call and apply can give it another receiver; found on one of the object's prototypes, or as a
// method trait, it is bound to the object.
As3Value unbound_method(As3Vm *vm, As3Value v) {
    if (is_method_record(v)) return lumo_new_method_closure(vm, AS3_NONE, as3_value_method(v));
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Classes and prototypes

As3Class *as3vm_class_of_value(As3Vm *vm, As3Value value) {
    // Small integers have no object header and belong to Number, the same class as boxed numbers;
    // no separate integer class appears here.
    if (as3_is_small_int(value)) return vm->core_classes[AS3_CORE_NUMBER];
    if (!as3_is_object(value)) return nullptr;
    switch (as3_kind_of(value)) {
    case AS3_KIND_BOOLEAN: return vm->core_classes[AS3_CORE_BOOLEAN];
    case AS3_KIND_NUMBER: return vm->core_classes[AS3_CORE_NUMBER];
    case AS3_KIND_STRING: return vm->core_classes[AS3_CORE_STRING];
    case AS3_KIND_NAMESPACE: return vm->core_classes[AS3_CORE_NAMESPACE];
    case AS3_KIND_METHOD_CLOSURE: return vm->core_classes[AS3_CORE_METHOD_CLOSURE];
    case AS3_KIND_FUNCTION: return vm->core_classes[AS3_CORE_FUNCTION];
    case AS3_KIND_ARRAY: return vm->core_classes[AS3_CORE_ARRAY];
    // The answer goes by kind alone and ignores the owner of the traits. as3vm_prototype_of_value
    // does look at that owner, so the two can name different classes for one object.
    case AS3_KIND_OBJECT:
    case AS3_KIND_FUNCTION_INSTANCE: return vm->core_classes[AS3_CORE_OBJECT];
    case AS3_KIND_CLASS_OBJECT: return vm->core_classes[AS3_CORE_CLASS];
    default: return nullptr;
    }
}

// Gives 0 for a missing class or a prototype that is not a trait object; the chain walks take 0 as
// their end.
static As3Value prototype_of_class(As3Class *c) {
    return c && as3_is_trait_object(c->prototype) ? c->prototype : 0;
}

// Takes one step up the prototype chain. Primitives go through their class, a function instance
// carries its own prototype, and other trait objects go through the class that owns their traits;
// 0 ends the chain.
As3Value as3vm_prototype_of_value(As3Vm *vm, As3Value value) {
    if (as3_is_small_int(value)) return prototype_of_class(vm->core_classes[AS3_CORE_NUMBER]);
    if (!as3_is_object(value)) return 0;
    uint32_t kind = as3_kind_of(value);
    switch (kind) {
    case AS3_KIND_BOOLEAN:
    case AS3_KIND_NUMBER:
    case AS3_KIND_STRING:
    case AS3_KIND_NAMESPACE:
    case AS3_KIND_METHOD_CLOSURE: return prototype_of_class(as3vm_class_of_value(vm, value));
    case AS3_KIND_FUNCTION_INSTANCE: {
        As3Value p = ((As3FunctionInstance *)as3_to_object(value))->prototype;
        return as3_is_trait_object(p) ? p : 0;
    }
    case AS3_KIND_CLASS_OBJECT: return prototype_of_class(vm->core_classes[AS3_CORE_CLASS]);
    default: break;
    }
    // Kinds below AS3_KIND_FUNCTION that the switch did not handle must leave here, before
    // traits_of reads them as trait objects.
    if (kind < AS3_KIND_FUNCTION) return 0;
    As3Traits *t = traits_of(value);
    As3Class *c = t ? t->owner : nullptr;
    if (!c) return 0;
    // A class prototype can have traits owned by its own class. Answering with c->prototype would
    // then return the object itself and the chain walks would not end, so the step goes to the
    // base class. With B extending A, an instance of B leads to B's prototype, and that leads to
    // A's.
    if (value == c->prototype) return prototype_of_class(c->base);
    return prototype_of_class(c);
}

// ---------------------------------------------------------------------------------------------------------
// Trait references

// Resolves a trait reference on a trait object with its own traits (or a primitive through its class's).
static As3Value resolve_trait(As3Vm *vm, As3Value receiver, As3Traits *t, As3Value ref, int32_t slots_allowed) {
    // The number in a reference holds two ranges. Zero and up is a slot index; a negative number
    // is the complement of a method or accessor index, so -1 means index 0 and -3 means index 2.
    int32_t n = as3_trait_ref_number(ref);
    if (n >= 0) {
        // Callers pass slots_allowed as 0 for primitives, which have no slot storage to read.
        if (!slots_allowed || (uint32_t)n >= t->slot_count) return AS3_NONE;
        return as3vm_get_slot_value(vm, receiver, (uint32_t)n);
    }
    uint32_t m = (uint32_t)~n;
    // Getters and methods are indexed by the same number, and the getter table is tried first. An
    // accessor that has no getter falls through to the method table, finds no method record there
    // and ends in the ReferenceError below.
    if (m < t->getter_count && t->getters && t->getters[m]) return as3vm_call_getter(vm, receiver, t->getters[m]);
    As3Value v = m < t->method_count ? t->methods[m] : AS3_UNDEFINED;
    if (!is_method_record(v)) {
        // An accessor without a getter cannot be read, as one without a setter cannot be written.
        as3vm_throw_error(vm, AS3_REFERENCE_ERROR);
        return AS3_NONE;
    }
    // The record is returned raw. Binding it to a receiver is left to the caller, because some
    // callers need it unbound.
    return v;
}

// The holder must be the object whose table gave the entry, since the numbers in a reference index
// that object's traits. Entries that are not references are already values and come back as they
// are.
As3Value as3vm_resolve_found_value(As3Vm *vm, As3Value entry, As3Value holder) {
    if (!as3_is_trait_ref(entry)) return entry;
    if (as3_is_trait_object(holder) && as3_kind_of(holder) >= AS3_KIND_ARRAY && traits_of(holder))
        return resolve_trait(vm, holder, traits_of(holder), entry, 1);
    As3Class *c = as3vm_class_of_value(vm, holder);
    if (!c || !c->instance_traits) return AS3_NONE;
    return resolve_trait(vm, holder, c->instance_traits, entry, 0);
}

// Reads the object's own table and does not go to prototypes. AS3_NONE stands for absent, for
// ambiguous and for a failed getter, so callers look at pending_exception to tell an error from a
// miss.
As3Value as3vm_get_own_property(As3Vm *vm, As3Value object, As3Value name) {
    if (!as3_is_trait_object(object)) return AS3_NONE;
    As3Value v = usable(as3vm_table_find_name(vm, table_of(object), name));
    if (v == AS3_NONE) return AS3_NONE;
    if (!as3_is_trait_ref(v)) return v;
    As3Traits *t = traits_of(object);
    return t ? resolve_trait(vm, object, t, v, 1) : (As3Value)AS3_NONE;
}

// The fixed property of a primitive through its class's traits (7 when absent; slots give 7).
static As3Value class_property(As3Vm *vm, As3Value value, As3Value name) {
    As3Value table = class_table(vm, value);
    if (!table) return AS3_NONE;
    As3Value v = usable(as3vm_table_find_name(vm, table, name));
    if (v == AS3_NONE) return AS3_NONE;
    return as3vm_resolve_found_value(vm, v, value);
}

// ---------------------------------------------------------------------------------------------------------
// Names

As3QName *as3vm_public_qname(As3Vm *vm, As3Value name, int32_t adding) {
    // A name word has one of three forms, told apart by its tag: 0 is a QName pointer, the object
    // tag is a multiname, and the name tag is an interned string. The result is null when the name
    // does not lead to a QName in the public namespace.
    switch (name & AS3_TAG_MASK) {
    case 0: {
        As3QName *q = (As3QName *)(uintptr_t)name;
        return q && q->ns == vm->public_namespace ? q : nullptr;
    }
    case AS3_TAG_OBJECT: {
        if (name == AS3_NAME_NONE) return nullptr;
        As3Multiname *m = as3_word_multiname(name);
        // The list is expanded before its count and candidates are read. Only the first candidate
        // is compared with the public namespace, so a public name further down the list does not
        // count here.
        as3vm_expand_multiname(vm, m);
        if ((int32_t)m->header.count <= 0) return nullptr;
        As3QName *q = as3_multiname_candidates(m)[0];
        return q->ns == vm->public_namespace ? q : nullptr;
    }
    case AS3_TAG_NAME:
        // AS3_NONE and AS3_DELETED carry the same tag as interned strings but have no string
        // behind them, so they are sorted out before the word is unpacked.
        if (name == AS3_NONE || name == AS3_DELETED) return nullptr;
        return as3vm_find_qname(vm, as3_name_interned(name), vm->public_namespace, adding);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The prototype chain

// A chain that starts at a class prototype holds only class prototypes: a QName that was never a key of one
// is on none of them.
static inline int32_t no_class_prototype_holds(As3Value start, const As3QName *qname) {
    return !(qname->flags & AS3_QNAME_ON_PROTOTYPE) && as3vm_is_prototype_object(start);
}

// The search starts at the value itself and then climbs. Absence is AS3_UNDEFINED here, unlike the
// own-property read, which reports AS3_NONE; a failed getter gives AS3_NONE with the exception
// pending.
As3Value as3vm_get_along_prototypes(As3Vm *vm, As3Value value, As3QName *qname) {
    if (!qname || no_class_prototype_holds(value, qname)) return AS3_UNDEFINED;
    As3Value key = (As3Value)(uintptr_t)qname;
    // The old root top is kept, so slot[0] is the word pushed next. A getter can run script and
    // move the object, so the loop reads the object back from slot[0]; restoring root_top at the
    // end drops the root again.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, value);
    As3Value result = AS3_UNDEFINED;
    while (slot[0]) {
        As3Value v;
        if (!as3_is_trait_object(slot[0])) {
            As3Value table = class_table(vm, slot[0]);
            v = table ? usable(as3vm_table_find_name(vm, table, key)) : (As3Value)AS3_NONE;
            if (v != AS3_NONE) v = as3_is_trait_ref(v) ? as3vm_resolve_found_value(vm, v, slot[0]) : v;
        } else {
            v = as3vm_get_own_property(vm, slot[0], key);
        }
        // The exception test is needed beside the value test: a getter that threw can leave
        // AS3_NONE, which would otherwise look like a miss and send the walk on to the next
        // prototype.
        if (v != AS3_NONE || vm->pending_exception) {
            result = v;
            break;
        }
        slot[0] = as3vm_prototype_of_value(vm, slot[0]);
    }
    vm->root_top = slot;
    return result;
}

As3Value as3vm_get_public_property(As3Vm *vm, As3Value value, As3InternedString *name) {
    As3QName *q = name ? as3vm_find_qname(vm, name, vm->public_namespace, 0) : nullptr;
    if (!q) return AS3_UNDEFINED;
    return as3vm_get_along_prototypes(vm, value, q);
}

As3Value as3vm_get_public_along_prototypes(As3Vm *vm, As3Value value, As3Value name) {
    uint32_t tag = name & AS3_TAG_MASK;
    // Tag 2 marks a run-time name record, the form as3vm_resolve_runtime_name unpacks by
    // subtracting 2. It has to be resolved before it can be looked up, so it finds nothing here.
    if (tag == 2) return AS3_NONE;
    return as3vm_get_along_prototypes(vm, value, as3vm_public_qname(vm, name, 0));
}

// The full name is tried on the value's own properties, while the prototypes are searched by
// public name only. A method record comes back unbound, which suits a caller that supplies the
// receiver itself; as3vm_get_property_bound gives a closure instead.
As3Value as3vm_get_property_value(As3Vm *vm, As3Value value, As3Value name) {
    As3Value v = as3_is_trait_object(value) ? as3vm_get_own_property(vm, value, name) : class_property(vm, value, name);
    if (v != AS3_NONE || vm->pending_exception) return v;
    As3Value proto = as3vm_prototype_of_value(vm, value);
    if (!proto) return AS3_UNDEFINED;
    return as3vm_get_public_along_prototypes(vm, proto, name);
}

As3Value as3vm_get_property_invoking_getter(As3Vm *vm, As3Value value, As3QName *qname) {
    return as3vm_get_property_value(vm, value, (As3Value)(uintptr_t)qname);
}

// Returns the address of the value word inside the holder's table, and sets holder only on
// success. No getter runs here, so nothing is rooted, but the address must be used before anything
// replaces that table or moves it.
As3Value *as3vm_find_holder_in_prototypes(As3Vm *vm, As3Value start, As3QName *qname, As3Value *holder) {
    if (!qname || no_class_prototype_holds(start, qname)) return nullptr;
    As3Value key = (As3Value)(uintptr_t)qname;
    for (As3Value v = start; v; v = as3vm_prototype_of_value(vm, v)) {
        if (!as3_is_trait_object(v)) continue;
        As3Value *found = as3vm_table_find_name(vm, table_of(v), key);
        if (found_entry(found)) {
            *holder = v;
            return found;
        }
    }
    return nullptr;
}

As3Value *as3vm_find_public_holder_in_prototypes(As3Vm *vm, As3Value start, As3Value name, As3Value *holder) {
    return as3vm_find_holder_in_prototypes(vm, start, as3vm_public_qname(vm, name, 0), holder);
}

// The depth widens the search: 0 accepts the value's own trait references, 1 also its plain
// entries, and 2 goes on to the prototypes by public name. An object with a dynamic property x
// therefore finds x at depth 1 but not at depth 0. For primitives an entry of the class's table
// counts at each depth.
As3Value *as3vm_find_property_slot(As3Vm *vm, As3Value value, As3Value name, As3Value *holder, int32_t depth) {
    As3Value *found;
    if (as3_is_trait_object(value)) {
        found = as3vm_table_find_name(vm, table_of(value), name);
        if (found_entry(found) && (as3_is_trait_ref(*found) || depth >= 1)) {
            *holder = value;
            return found;
        }
    } else {
        As3Value table = class_table(vm, value);
        found = table ? as3vm_table_find_name(vm, table, name) : nullptr;
        if (found_entry(found)) {
            *holder = value;
            return found;
        }
    }
    if (depth < 2) return nullptr;
    As3Value proto = as3vm_prototype_of_value(vm, value);
    return proto ? as3vm_find_public_holder_in_prototypes(vm, proto, name, holder) : nullptr;
}

// Uses the same depths as as3vm_find_property_slot but yields the value. Method traits and methods
// found on a prototype come bound to the value; an own plain entry comes as stored, and
// scope_value later turns a raw record into an unbound closure.
As3Value as3vm_get_property_depth(As3Vm *vm, As3Value value, As3Value name, int32_t depth) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, value);
    As3Value result = AS3_NONE;
    if (as3_is_trait_object(value)) {
        As3Value v = usable(as3vm_table_find_name(vm, table_of(value), name));
        if (v != AS3_NONE && as3_is_trait_ref(v)) {
            result = bind_method(vm, slot[0], as3vm_get_own_property(vm, slot[0], name));
            if (result == AS3_NONE) goto out;
            goto out;
        }
        if (v != AS3_NONE && depth >= 1) {
            result = v;
            goto out;
        }
    } else {
        As3Value table = class_table(vm, value);
        if (table && found_entry(as3vm_table_find_name(vm, table, name))) goto out;
    }
    if (depth >= 2) {
        As3Value proto = as3vm_prototype_of_value(vm, slot[0]);
        As3Value holder = 0;
        As3Value *found = proto ? as3vm_find_public_holder_in_prototypes(vm, proto, name, &holder) : nullptr;
        if (found) {
            // A trait is resolved with the holder, whose traits the reference indexes, but a
            // method found there is bound to the value the read started from. Reading through an
            // object whose prototype holds the method thus gives a closure on the object, not on
            // the prototype.
            As3Value v = as3vm_resolve_found_value(vm, *found, holder);
            result = v == AS3_NONE ? v : bind_method(vm, slot[0], v);
        }
    }
out:
    vm->root_top = slot;
    return result;
}

As3Value as3vm_get_property_bound(As3Vm *vm, As3Value value, As3Value name) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, value);
    As3Value holder = 0;
    As3Value *found = as3vm_find_property_slot(vm, value, name, &holder, 2);
    As3Value result = AS3_NONE;
    if (found) {
        as3vm_root_push(vm, holder);
        // This is decided before the entry is resolved, because a getter run by the resolution can
        // move the holder or change its table, after which neither the comparison nor found could
        // be relied on.
        int32_t own_plain = holder == slot[0] && !as3_is_trait_ref(*found);
        As3Value v = as3vm_resolve_found_value(vm, *found, holder);
        // For example, a method record stored as a plain property of p comes unbound when read
        // from p itself, and bound to q when read from an object q whose prototype is p.
        if (v != AS3_NONE) result = own_plain ? unbound_method(vm, v) : bind_method(vm, slot[0], v);
    }
    vm->root_top = slot;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Traits through a class, super access

static As3Value *class_trait(As3Vm *vm, As3Class *cls, As3Value name) {
    // Plain entries are left out on purpose of the lookup: the result is a trait reference of the
    // class or null, so both callers that follow can take its number without testing again.
    if (!cls || !cls->instance_traits) return nullptr;
    As3Value *found = as3vm_table_find_name(vm, cls->instance_traits->property_hash, name);
    return found_entry(found) && as3_is_trait_ref(*found) ? found : nullptr;
}

// The reference is resolved in the traits of cls rather than the receiver's own, which is how a
// super access reaches a member that the receiver's class overrides. Slot numbers must mean the
// same in both: the bound is checked against cls, while as3vm_get_slot_value reads the receiver's
// descriptors.
As3Value as3vm_get_trait_via_class(As3Vm *vm, As3Value receiver, As3Class *cls, As3Value name) {
    As3Value *found = class_trait(vm, cls, name);
    if (!found) return AS3_NONE;
    int32_t slots = as3_is_trait_object(receiver) && as3_kind_of(receiver) >= AS3_KIND_ARRAY;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, receiver);
    As3Value v = resolve_trait(vm, receiver, cls->instance_traits, *found, slots);
    if (v != AS3_NONE) v = bind_method(vm, slot[0], v);
    vm->root_top = slot;
    return v;
}

// Returns 1 once something was stored. A missing trait, or one without a setter, gives 0 here
// without raising an error, whereas as3vm_store_found throws a ReferenceError when there is no
// setter.
int32_t as3vm_set_trait_via_class(As3Vm *vm, As3Value receiver, As3Value value, As3Class *cls, As3Value name, int32_t init) {
    As3Value *found = class_trait(vm, cls, name);
    if (!found) return 0;
    As3Traits *t = cls->instance_traits;
    int32_t n = as3_trait_ref_number(*found);
    if (n >= 0) {
        if (!as3_is_trait_object(receiver) || (uint32_t)n >= t->slot_count) return 0;
        return as3vm_set_slot_value(vm, receiver, (uint32_t)n, value, init);
    }
    uint32_t m = (uint32_t)~n;
    if (m < t->setter_count && t->setters && t->setters[m]) return as3vm_call_setter(vm, receiver, t->setters[m], value);
    return 0;
}

As3Value as3vm_get_super_property(As3Vm *vm, As3Value receiver, As3Value name, As3Class *cls) {
    if (!cls || !cls->base) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // The search begins at the base of cls, whatever class the receiver has. Beginning at the
    // receiver's class would find the override again, and a method calling its super version would
    // call itself.
    return as3vm_get_trait_via_class(vm, receiver, cls->base, name);
}

int32_t as3vm_set_super_property(As3Vm *vm, As3Value receiver, As3Value name, As3Value value, int32_t init, As3Class *cls) {
    if (!cls || !cls->base) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    return as3vm_set_trait_via_class(vm, receiver, value, cls->base, name, init);
}

// Hands back the raw method record for the caller to invoke on its receiver. Slots and accessors
// give AS3_NONE, since they have no record in the method table; no error is raised for them here.
As3Value as3vm_get_super_method(As3Vm *vm, As3Value receiver, As3Value name, As3Class *cls) {
    (void)receiver;
    if (!cls || !cls->base) return AS3_NONE;
    As3Value *found = class_trait(vm, cls->base, name);
    if (!found || as3_trait_ref_number(*found) >= 0) return AS3_NONE;
    As3Traits *t = cls->base->instance_traits;
    uint32_t m = (uint32_t)~as3_trait_ref_number(*found);
    As3Value v = m < t->method_count ? t->methods[m] : (As3Value)AS3_NONE;
    return is_method_record(v) ? v : (As3Value)AS3_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// Writing and deleting

int32_t as3vm_store_found(As3Vm *vm, As3Value object, As3Value *word, As3Value value, int32_t init) {
    // The word must be the value's place in this object's own table, as as3vm_table_find_name
    // returned it. The key stands directly before the value, which is what lets word[-1] recover
    // it below.
    As3Value entry = *word;
    if (!as3_is_trait_ref(entry)) {
        As3Value table = table_of(object);
        if (as3_table(table)->header.extra & AS3_TABLE_SHARED) {
            // A shared table is copied before it changes.
            As3Value key = word[-1];
            // The store goes by key and not through word, because word still points into the
            // shared table and writing there would change the property for the other users of that
            // table.
            as3vm_table_put(vm, object, key, value);
        } else {
            // The owner named to the write barrier is the table, which contains the word, not the
            // object the property belongs to.
            lumo_gc_store(vm, as3_to_object(table), word, value);
        }
        return 1;
    }
    As3Traits *t = traits_of(object);
    if (!t) return 0;
    int32_t n = as3_trait_ref_number(entry);
    if (n >= 0) {
        if ((uint32_t)n >= t->slot_count) return 0;
        return as3vm_set_slot_value(vm, object, (uint32_t)n, value, init);
    }
    uint32_t m = (uint32_t)~n;
    if (m < t->setter_count && t->setters && t->setters[m]) return as3vm_call_setter(vm, object, t->setters[m], value);
    // Reached for methods and for accessors without a setter: neither can be assigned.
    as3vm_throw_error(vm, AS3_REFERENCE_ERROR);
    return 0;
}

int32_t as3vm_set_property(As3Vm *vm, As3Value object, As3Value name, As3Value value, int32_t define) {
    if (!as3_is_trait_object(object)) return 0;
    As3Value *found = as3vm_table_find_name(vm, table_of(object), name);
    if (found == AS3_FOUND_AMBIGUOUS) return 0;
    // An existing entry is written before the sealed flag is looked at, so sealing a table
    // prevents new properties but not changes to those it has.
    if (found) return as3vm_store_found(vm, object, found, value, 0);
    if (as3_table(table_of(object))->header.extra & AS3_TABLE_SEALED) return 0;
    As3QName *q = nullptr;
    switch (name & AS3_TAG_MASK) {
    case 0: {
        As3QName *given = (As3QName *)(uintptr_t)name;
        // A QName outside the public namespace is added only when the caller defines a property. A
        // plain assignment to such a name, when the object does not have it yet, creates nothing
        // and returns 0.
        if (given && (define || given->ns == vm->public_namespace)) q = given;
        break;
    }
    default:
        q = as3vm_public_qname(vm, name, 1);
        break;
    }
    if (!q) return 0;
    return as3vm_table_put_name(vm, object, q, value);
}

int32_t as3vm_delete_property(As3Vm *vm, As3Value object, As3Value name) {
    if (!as3_is_trait_object(object)) return 0;
    As3Value *found = as3vm_table_find_name(vm, table_of(object), name);
    // Traits are fixed and cannot be deleted; only plain entries can. The key is then taken from
    // the entry found, so a multiname deletes exactly the QName it matched.
    if (!found_entry(found) || as3_is_trait_ref(*found)) return 0;
    As3Value key = found[-1];
    return as3vm_table_delete(vm, object, key);
}

// The name is read up to its terminating zero unit, and a null pointer counts as length 0. The
// String and the QName are created when missing, as both lookups are asked to add.
void as3vm_set_property_utf16(As3Vm *vm, As3Value object, const lumo_char16 *name, As3Value value) {
    int32_t length = 0;
    while (name && name[length]) length++;
    As3InternedString *s = as3vm_intern_string(vm, length, name, 1);
    As3QName *q = as3vm_find_qname(vm, s, vm->public_namespace, 1);
    as3vm_set_property(vm, object, (As3Value)(uintptr_t)q, value, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Scripts and globals

static int32_t is_script_object(As3Value v) {
    return as3_is_trait_object(v) && traits_of(v) && traits_of(v)->script_mark;
}

// Slot 0 of a script object holds its initialiser until the first use. It is cleared before the
// call, so a global that the initialiser itself looks up finds the script in its current state
// instead of recursing into it.
As3Value as3vm_init_script(As3Vm *vm, As3Value script) {
    if (vm->pending_exception) return AS3_NONE;
    As3Value init = as3vm_load_slot(vm, script, 0);
    as3vm_store_slot(vm, script, 0, AS3_UNDEFINED);
    if (is_callable(init)) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, script);
        As3Value result = AS3_UNDEFINED;
        // The call has no arguments; its first word, the rooted script, is the receiver. The
        // script is read back from that root because running it can move the object.
        as3vm_call(vm, &result, init, slot, 0, AS3_RECEIVER_FIRST_SLOT);
        script = slot[0];
        vm->root_top = slot;
    }
    return vm->pending_exception ? (As3Value)AS3_NONE : script;
}

As3Value as3vm_find_global_script(As3Vm *vm, As3Value name) {
    if (!as3_is_trait_object(vm->global_names)) return AS3_NONE;
    // The table maps a global name to the object that defines it, not to its value.
    // as3vm_get_global_value does the second step and reads the name from that object.
    As3Value holder = usable(as3vm_table_find_name(vm, table_of(vm->global_names), name));
    if (holder == AS3_NONE || holder == AS3_UNDEFINED || holder == AS3_NULL || !as3_is_object(holder)) return AS3_NONE;
    // Only script objects carry an initialiser; the global object is entered in the table too.
    if (is_script_object(holder) && is_callable(as3vm_load_slot(vm, holder, 0))) return as3vm_init_script(vm, holder);
    return holder;
}

As3Value as3vm_get_global_value(As3Vm *vm, As3Value name) {
    As3Value script = as3vm_find_global_script(vm, name);
    if (script == AS3_NONE || vm->pending_exception) return AS3_NONE;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, script);
    As3Value v = as3vm_get_own_property(vm, script, name);
    if (v != AS3_NONE) v = bind_method(vm, slot[0], v);
    vm->root_top = slot;
    return v;
}

int32_t as3vm_init_class_script(As3Vm *vm, As3Class *cls) {
    As3Value script = cls ? cls->defining_script : 0;
    if (!as3_is_trait_object(script)) return 1;
    // The initialiser is taken out before it runs, so that lookups made while it runs do not start it again.
    As3Value init = as3vm_load_slot(vm, script, 0);
    as3vm_store_slot(vm, script, 0, AS3_UNDEFINED);
    // A slot without a callable means the script has run or is running now, and both count as
    // success, so class cycles do not fail here.
    if (!is_callable(init)) return 1;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, script);
    As3Value result = AS3_UNDEFINED;
    int32_t made = as3vm_call(vm, &result, init, slot, 0, AS3_RECEIVER_FIRST_SLOT);
    vm->root_top = slot;
    return made;
}

As3Value as3vm_get_global_property(As3Vm *vm, As3Value name) {
    As3Value v = as3vm_get_global_value(vm, name);
    // AS3_NONE alone means that no script defines the name, and the global object is tried next.
    // With an exception pending the search must stop, or an initialiser that failed would be
    // hidden by another value.
    if (v != AS3_NONE || vm->pending_exception) return v;
    return as3vm_get_property_depth(vm, vm->global_object, name, 2);
}

// 1 when element i of a captured chain is one of its with-scopes, searched like the frame's own.
static int32_t captured_with(const As3ValueArray *chain, int32_t i) {
    // with_start counts from 1, and 0 means that the chain has no with-scopes. With a start of 3,
    // element 2 passes because 2 + 1 >= 3, while element 1 does not.
    return chain->with_start && (uint32_t)i + 1 >= chain->with_start;
}

// A scope holds a name through a trait reference (any entry for with-scopes); primitives through their class.
static int32_t scope_holds(As3Vm *vm, As3Value scope, As3Value name, int32_t any_entry) {
    // An ordinary scope object shows just its traits, so a dynamic property added to an instance
    // does not capture names used in its methods. A with-scope shows dynamic entries as well.
    if (as3_is_trait_object(scope)) {
        As3Value *found = as3vm_table_find_name(vm, table_of(scope), name);
        return found_entry(found) && (any_entry || as3_is_trait_ref(*found));
    }
    As3Value table = class_table(vm, scope);
    return table && found_entry(as3vm_table_find_name(vm, table, name));
}

// Searches innermost first: the with-scopes from the top, the rest of the frame's scopes, the
// captured chain from its last element back, the global scripts and last the global object.
// as3vm_get_scope_property follows the same order and must be kept in step, or a name would be
// found in one scope and read from another.
As3Value as3vm_find_scope_holder(As3Vm *vm, const As3ScopeStack *scopes, As3Value name) {
    As3Value *p = scopes->top;
    if (scopes->with_start)
        for (; p > scopes->with_start;) {
            --p;
            if (scope_holds(vm, *p, name, 1)) return *p;
        }
    // The loop carries on with p where the with loop left it, so each scope is tried once. Without
    // with-scopes it starts at the top.
    while (p > scopes->base) {
        --p;
        if (scope_holds(vm, *p, name, 0)) return *p;
    }
    if (scopes->outer && as3_is_object(scopes->outer)) {
        As3ValueArray *chain = (As3ValueArray *)as3_to_object(scopes->outer);
        for (int32_t i = chain->count - 1; i >= 0; i--) {
            As3Value s = as3_array_values(chain)[i];
            if (scope_holds(vm, s, name, captured_with(chain, i))) return s;
        }
    }
    // Finding a script can run its initialiser, so this lookup may execute code; a result of
    // AS3_NONE has to be checked together with pending_exception.
    As3Value script = as3vm_find_global_script(vm, name);
    if (script != AS3_NONE || vm->pending_exception) return script;
    As3Value holder = 0;
    if (scope_holds(vm, vm->global_object, name, 1) || as3vm_find_property_slot(vm, vm->global_object, name, &holder, 2))
        return vm->global_object;
    return AS3_NONE;
}

// The value a scope lookup found: a method record held as a plain property (a package-level function on the
// global object, a native of a prototype) comes unbound, as reading the property of its holder gives it.
static As3Value scope_value(As3Vm *vm, As3Value v) { return is_method_record(v) ? unbound_method(vm, v) : v; }

As3Value as3vm_get_scope_property(As3Vm *vm, const As3ScopeStack *scopes, As3Value name) {
    As3Value *p = scopes->top;
    if (scopes->with_start)
        for (; p > scopes->with_start;) {
            --p;
            As3Value v = as3vm_get_property_depth(vm, *p, name, 1);
            if (v != AS3_NONE || vm->pending_exception) return scope_value(vm, v);
        }
    while (p > scopes->base) {
        --p;
        As3Value v = as3vm_get_property_depth(vm, *p, name, 0);
        if (v != AS3_NONE || vm->pending_exception) return scope_value(vm, v);
    }
    if (scopes->outer && as3_is_object(scopes->outer)) {
        for (int32_t i = ((As3ValueArray *)as3_to_object(scopes->outer))->count - 1; i >= 0; i--) {
            // The chain is fetched from scopes->outer in each round, because the read below can
            // run a getter and the collector may have moved the array by then.
            // as3vm_find_scope_holder can keep its pointer, since its test only searches tables.
            As3ValueArray *chain = (As3ValueArray *)as3_to_object(scopes->outer);
            As3Value s = as3_array_values(chain)[i];
            // The 0 or 1 from captured_with serves directly as the depth: traits alone for an
            // ordinary scope, plain entries too for a with-scope.
            As3Value v = as3vm_get_property_depth(vm, s, name, captured_with(chain, i));
            if (v != AS3_NONE || vm->pending_exception) return scope_value(vm, v);
        }
    }
    return scope_value(vm, as3vm_get_global_property(vm, name));
}

// ---------------------------------------------------------------------------------------------------------
// ToPrimitive

As3Value as3vm_to_primitive_hinted(As3Vm *vm, As3Value value, int32_t hint) {
    // The kinds below 32 are primitives and Namespaces, which convert as they are; functions and method
    // closures are objects like those from 32 on.
    if (!as3_is_object(value) || (as3_kind_of(value) < AS3_KIND_ARRAY && !is_callable(value))) return value;
    if (hint == AS3_HINT_DEFAULT) {
        As3Class *date = vm->core_classes[AS3_CORE_DATE];
        // Without a hint a Date converts through its text and other objects through their number,
        // as ECMAScript lays down. So adding something to a Date tries toString first.
        hint = date && as3vm_class_inherits(value, date) ? AS3_HINT_STRING : AS3_HINT_NUMBER;
    }
    As3QName *names[2] = {vm->name_value_of, vm->name_to_string};
    if (hint == AS3_HINT_STRING) {
        names[0] = vm->name_to_string;
        names[1] = vm->name_value_of;
    }
    As3Class *string_class = vm->core_classes[AS3_CORE_STRING];
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, value);  // slots[0]: the object
    as3vm_root_push(vm, 0);      // slots[1]: the argument array of the call
    As3Value result = AS3_NONE;
    // Each method is tried in turn. One that is missing, not callable or returns an object passes
    // the turn to the next; an exception ends the conversion at once.
    for (uint32_t i = 0; i < 2; i++) {
        if (!names[i]) continue;
        As3Value method = as3vm_get_property_invoking_getter(vm, slots[0], names[i]);
        if (vm->pending_exception) break;
        if (!is_callable(method)) continue;
        // The receiver is copied from slots[0] for each attempt, so the second call starts from
        // the current place of the object even if the first one moved it.
        slots[1] = slots[0];
        As3Value r = AS3_UNDEFINED;
        as3vm_call(vm, &r, method, &slots[1], 0, AS3_RECEIVER_FIRST_SLOT);
        if (vm->pending_exception) break;
        // Functions and method closures count as objects and are refused, like the kinds from
        // AS3_KIND_ARRAY on. One object is let through: the String prototype, when toString
        // returns it as the first method under the string hint.
        if (!as3_is_object(r) || (as3_kind_of(r) < AS3_KIND_ARRAY && !is_callable(r)) ||
            (hint == AS3_HINT_STRING && i == 0 && string_class && r == string_class->prototype)) {
            result = r;
            break;
        }
    }
    vm->root_top = slots;
    // When neither method gave a primitive the result is AS3_NONE, and no error is raised here. A
    // caller cannot take AS3_NONE to mean that an exception is pending.
    return result;
}

As3ToPrimitiveFunction as3vm_to_primitive_entry = as3vm_to_primitive_hinted;

As3Value as3vm_to_primitive(As3Vm *vm, As3Value value) { return as3vm_to_primitive_hinted(vm, value, AS3_HINT_DEFAULT); }
As3Value as3vm_to_primitive_string(As3Vm *vm, As3Value value) { return as3vm_to_primitive_hinted(vm, value, AS3_HINT_STRING); }
As3Value as3vm_to_primitive_number(As3Vm *vm, As3Value value) { return as3vm_to_primitive_hinted(vm, value, AS3_HINT_NUMBER); }

int32_t as3vm_is_white_space(uint32_t u) {
    // The range from 0x2000 stops at 0x200A, so the zero-width space 0x200B is not white space,
    // and neither is 0xFEFF, which is not listed.
    return (u >= 9 && u <= 13) || u == 32 || u == 160 || u == 0x1680 || u == 0x180E || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

// ---------------------------------------------------------------------------------------------------------
// Slots

As3Value as3vm_get_slot_value(As3Vm *vm, As3Value object, uint32_t slot) {
    // Nothing is checked here: the object must be a trait object with traits, and the slot below
    // their slot_count.
    As3TraitObject *o = as3_trait_object(object);
    const As3SlotDescriptor *d = &o->traits->slots[slot];
    uint8_t *at = (uint8_t *)o + d->offset;
    // A Number slot holds the bare 8 bytes of a double, not a value word, so it is turned into a
    // value at each read. Reading it as a word would take the bits of the double for a tagged
    // pointer.
    if (d->type && d->type == number_class(vm)) {
        double x;
        memcpy(&x, at, 8);
        return lumo_make_number(vm, x);
    }
    As3Value v;
    memcpy(&v, at, 8);
    return v;
}

int32_t as3vm_set_slot_value(As3Vm *vm, As3Value object, uint32_t slot, As3Value value, int32_t init) {
    As3Traits *t = as3_trait_object(object)->traits;
    const As3SlotDescriptor *d = &t->slots[slot];
    // A constant takes its value only while initialising; other writes are dropped without an error.
    if (d->state == AS3_SLOT_CONSTANT && !init) return 0;
    As3Class *type = d->type;
    uint32_t offset = d->offset;
    if (!type) {
        As3TraitObject *o = as3_trait_object(object);
        lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + offset), value);
        return 1;
    }
    // Conversion and coercion can run script through ToPrimitive and move the object. It is
    // therefore rooted, and the address of the slot is worked out from slots[0] after the
    // conversion, with the offset copied beforehand.
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, object);
    int32_t stored = 0;
    if (type == number_class(vm)) {
        double x;
        if (as3vm_to_double(vm, value, &x)) {
            // A double is no reference for the collector to follow, so this store needs no write
            // barrier, unlike the one for coerced values. A failed conversion leaves the old
            // content in place.
            memcpy((uint8_t *)as3_to_object(slots[0]) + offset, &x, 8);
            stored = 1;
        }
    } else {
        As3Value v = as3vm_coerce(vm, value, type);
        if (v != AS3_NONE) {
            As3TraitObject *o = as3_trait_object(slots[0]);
            lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + offset), v);
            stored = 1;
        }
    }
    vm->root_top = slots;
    return stored;
}

// ---------------------------------------------------------------------------------------------------------
// Run-time names and interned String values

// A name the String already leads to (its own record, or the record whose text it shares) is made
// permanent when a permanent one is asked for.
static inline As3InternedString *interned_as_asked(As3Vm *vm, As3InternedString *name, int32_t adding) {
    if (adding == AS3_INTERN_PERMANENT && as3_name_is_run_time(name)) as3vm_pin_name(vm, name);
    return name;
}

As3InternedString *as3vm_intern_string_object(As3Vm *vm, As3Value string, int32_t adding) {
    As3String *s = (As3String *)as3_to_object(string);
    // A String that already leads to a name is answered from it, without reading or hashing its
    // text.
    if (As3InternedString *known = as3_string_name(string)) return interned_as_asked(vm, known, adding);
    // A permanent String is never marked, so it cannot hold a run-time name: its text is interned for good.
    int32_t permanent = as3_header_is_permanent(&s->header);
    if (permanent && adding == AS3_INTERN_RUN_TIME) adding = AS3_INTERN_PERMANENT;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    As3InternedString *found = as3vm_intern_string(vm, length, units, adding);
    if (!found) return nullptr;
    // Pinning is needed even when the name was found and not added: it may be a run-time name,
    // which this String cannot keep alive although it is about to share its text.
    if (permanent) as3vm_pin_name(vm, found);
    // The String now shares the interned text, so its next use needs no hashing; sharing it holds a
    // run-time name, so the store passes the write barrier.
    lumo_gc_store(vm, &s->header, &s->chars, found->chars);
    return found;
}

As3Value as3vm_intern_value_string(As3Vm *vm, As3Value string) {
    if (!is_kind(string, AS3_KIND_STRING)) return AS3_NONE;
    As3InternedString *s = as3vm_intern_string_object(vm, string, AS3_INTERN_PERMANENT);
    return s ? as3_interned_value(s) : (As3Value)AS3_NONE;
}

As3Value as3vm_find_interned_string(As3Vm *vm, As3Value string) {
    if (!is_kind(string, AS3_KIND_STRING)) return AS3_NONE;
    // AS3_NONE covers both a value that is no String and a text for which no name is found.
    As3InternedString *s = as3vm_intern_string_object(vm, string, AS3_INTERN_FIND);
    return s ? as3_interned_value(s) : (As3Value)AS3_NONE;
}

As3Value as3vm_resolve_name(As3Vm *vm, As3InternedString *name, uint64_t ns_part, int32_t adding) {
    if (!name) return AS3_NAME_NONE;
    // The tag of ns_part tells its two forms apart: with the object tag it is a namespace set
    // whose address is the word minus 1, otherwise it is a pointer to a single Namespace.
    if ((ns_part & AS3_TAG_MASK) == AS3_TAG_OBJECT) {
        As3Value result = as3vm_resolve_name_in_set(vm, name, (const As3NamespaceSet *)(uintptr_t)(ns_part - 1), adding);
        // The value-stack top tells frames apart: lists made at or below it belong to this frame's earlier
        // instructions or to frames that have ended, and go; those above it belong to callers still running,
        // whose instruction may read its list again after the script it runs (a getter) returns.
        uintptr_t mark = (uintptr_t)vm->stack_top;
        // Old lists are released before the new one is linked, so the new list becomes the head of
        // what was kept and the links run from newest to oldest.
        As3Value kept = vm->last_temp_names ? as3vm_release_temp_names(vm, vm->last_temp_names, mark) : 0;
        // Only a result that is a multiname list needs a link; a single QName or AS3_NAME_NONE
        // leaves the kept lists as they are.
        if ((result & AS3_TAG_MASK) == AS3_TAG_OBJECT && result != AS3_NAME_NONE) {
            As3TempNameLink *link = as3vm_temp_names_link(result);
            link->older = kept;
            link->stack_mark = mark;
            kept = result;
        }
        vm->last_temp_names = kept;
        return result;
    }
    As3Namespace *ns = (As3Namespace *)(uintptr_t)ns_part;
    As3QName *q = ns ? as3vm_find_qname(vm, name, ns, adding) : nullptr;
    return q ? (As3Value)(uintptr_t)q : (As3Value)AS3_NAME_NONE;
}

// Replaces the name record in name_slot by the resolved name and returns the stack position after
// the operands it used, or null on failure. The name operand lies on top and the namespace below
// it: a record that takes both from the stack returns top + 2, one that takes neither returns top.
As3Value *as3vm_resolve_runtime_name(As3Vm *vm, As3Value *name_slot, As3Value *top, int32_t adding) {
    const As3RuntimeName *record = (const As3RuntimeName *)(uintptr_t)(*name_slot - 2);
    As3InternedString *name = record->name;
    uint64_t ns_part = record->ns;
    if (!name) {
        // A converted String is written back over its operand, so the stack keeps holding it while
        // its text is interned.
        As3Value s = is_kind(*top, AS3_KIND_STRING) ? *top : as3vm_to_string(vm, *top);
        if (s == AS3_NONE || !is_kind(s, AS3_KIND_STRING)) return nullptr;
        *top = s;
        // A text computed at run time gets a run-time name and not a permanent one, so that a
        // script generating many keys does not fill the name table for good.
        name = as3vm_intern_string_object(vm, s, adding ? AS3_INTERN_RUN_TIME : AS3_INTERN_FIND);
        top++;
    }
    if (ns_part == AS3_RUNTIME_NS_FROM_STACK) {
        As3Value ns = *top++;
        if (!is_kind(ns, AS3_KIND_NAMESPACE)) return nullptr;
        As3QName *q = name ? as3vm_find_qname(vm, name, (As3Namespace *)as3_to_object(ns), adding) : nullptr;
        *name_slot = q ? (As3Value)(uintptr_t)q : (As3Value)AS3_NAME_NONE;
        return top;
    }
    *name_slot = as3vm_resolve_name(vm, name, ns_part, adding);
    return top;
}

// ---------------------------------------------------------------------------------------------------------
// String keys

int32_t as3vm_sequence_holds_element(As3Value value, const lumo_char16 *units, int32_t length) {
    // Only the plain spelling of an index counts: "0" and "12" pass, while "07" is refused and
    // remains an ordinary property name. A hole inside the length is reported as absent.
    if (!as3_is_sequence(value) || length < 1 || (length > 1 && units[0] == '0')) return 0;
    int32_t index = as3vm_parse_array_index_units(units, length);
    return index >= 0 && (uint32_t)index < as3_array_length(value) && as3_array_elements(value)[index] != AS3_ARRAY_HOLE;
}

// Returns 1 or 0 for the answer and -1 when the key could not be converted to a String. The
// converted key replaces the caller's word, which keeps it in the place the caller holds.
int32_t as3vm_in_operator_slow(As3Vm *vm, As3Value *key, As3Value *object) {
    // An element of an Array or Vector by its index, as hasOwnProperty sees it; then its text.
    if (as3_is_small_int(*key) && as3_small_int(*key) >= 0 && as3_is_sequence(*object)) {
        int64_t i = as3_small_int(*key);
        // A miss here does not settle the answer: the same number as text may still name a
        // property on the object or a prototype, so the general search follows.
        if (i < as3_array_length(*object) && as3_array_elements(*object)[i] != AS3_ARRAY_HOLE) return 1;
    }
    if (!is_kind(*key, AS3_KIND_STRING)) {
        As3Value text = as3vm_to_string(vm, *key);
        if (text == AS3_NONE || !is_kind(text, AS3_KIND_STRING)) return -1;
        *key = text;
    }
    if (as3_is_sequence(*object)) {
        int32_t length = 0;
        const lumo_char16 *units = as3vm_string_units(*key, &length);
        if (as3vm_sequence_holds_element(*object, units, length)) return 1;
    }
    // The text is looked up without being added. If no name or public QName exists for it, no
    // property can have it as key, and the answer is 0 without searching any table.
    As3InternedString *name = as3vm_key_name(vm, *key, AS3_INTERN_FIND);
    As3QName *q = name ? as3vm_key_lookup_qname(vm, name, vm->public_namespace) : nullptr;
    if (!q) return 0;
    if (as3_is_trait_object(*object)) {
        if (as3vm_table_find_qname(table_of(*object), q)) return 1;
        // Once the own table has missed, this test can spare the walk along the prototypes.
        if (as3vm_no_prototype_holds(vm, *object, q)) return 0;
    }
    As3Value holder = 0;
    As3Value *slot = as3vm_find_property_slot(vm, *object, (As3Value)(uintptr_t)q, &holder, 2);
    return slot && slot != AS3_FOUND_AMBIGUOUS;
}

// ---------------------------------------------------------------------------------------------------------
// The property cache

static uint32_t object_hash(As3Value object) {
    // The hash is made on first need and kept in the object, so it stays the same when the
    // collector moves the object, which a hash of the address would not. Zero means "none yet",
    // hence the fallbacks that force another value.
    As3TraitObject *o = as3_trait_object(object);
    uint32_t h = (uint32_t)o->call_or_hash;
    if (h == 0) {
        h = lumo_random();
        if (h == 0) h = (uint32_t)object;
        if (h == 0) h = 1;
        o->call_or_hash = h;
    }
    return h;
}

// Notes a place that now holds a young object, for the next minor collection.
static void cache_note_young(As3Vm *vm, const As3PropertyCacheEntry *e) {
    As3PropertyCache *c = &vm->property_cache;
    if (!e->object || !lumo_gc_is_young(vm, as3_to_object(e->object))) return;
    // The count stops one above the limit. When the list is full, the next note stores nothing but
    // raises the count to limit + 1, which tells a full list from one that missed places.
    if (c->young_count < AS3_PROPERTY_CACHE_YOUNG) c->young[c->young_count] = (uint16_t)(e - c->entries);
    if (c->young_count <= AS3_PROPERTY_CACHE_YOUNG) c->young_count++;
}

// Fills the entry for a name found in the object's table (a slot reference or a dynamic value); 0 when
// the entry cannot serve (methods, accessors, out-of-range slots).
static As3PropertyCacheEntry *cache_fill(As3Vm *vm, As3Value object, As3Value name, As3Value *found) {
    As3TraitObject *o = as3_trait_object(object);
    As3PropertyCacheEntry *e = as3vm_cache_entry(vm, object_hash(object), name);
    // The column's entry moves to the neighbouring place; the new one takes the column.
    if (e->object && !(e->object == object && e->name == name)) {
        As3PropertyCacheEntry *moved = as3vm_cache_neighbour(vm, e);
        *moved = *e;
        // Young objects are noted by the entry's place, so the moved copy needs a note of its own.
        cache_note_young(vm, moved);
    }
    if (!as3_is_trait_ref(*found)) {
        e->object = object;
        e->name = name;
        // The position of the value word is stored plus one, because 0 marks a slot entry. A value
        // at pairs[5] is kept as 6, and read_cached subtracts the one again.
        e->dynamic_position = (int32_t)(found - as3_table_pairs(as3_table(o->table))) + 1;
        vm->property_cache.used = 1;
        cache_note_young(vm, e);
        return e;
    }
    int32_t slot = as3_trait_ref_number(*found);
    As3Traits *t = o->traits;
    if (slot < 0 || !t || (uint32_t)slot >= t->slot_count) return nullptr;
    const As3SlotDescriptor *d = &t->slots[slot];
    e->object = object;
    e->name = name;
    e->dynamic_position = 0;
    // The sign of e->slot tells the representation: a Number slot at offset 40 is stored as -40
    // and read as a double. Other slots keep 40, with a flag in the low bits when they are typed
    // or constant; read_cached masks those bits off, so offsets must be multiples of 8 and not 0.
    if (d->type && d->type == number_class(vm))
        e->slot = -(int32_t)d->offset;
    else
        e->slot = (int32_t)d->offset | ((d->type || d->state == AS3_SLOT_CONSTANT) ? AS3_CACHE_SLOW_SET : 0);
    vm->property_cache.used = 1;
    cache_note_young(vm, e);
    return e;
}

static As3Value read_cached(As3Vm *vm, As3Value object, const As3PropertyCacheEntry *e) {
    As3TraitObject *o = as3_trait_object(object);
    // The table is fetched from the object at each read and the entry keeps a position instead of
    // an address, so a table that has moved still serves. An entry whose place in the table has
    // changed would not.
    if (e->dynamic_position) return as3_table_pairs(as3_table(o->table))[e->dynamic_position - 1];
    if (e->slot >= 0) {
        As3Value v;
        memcpy(&v, (uint8_t *)o + (e->slot & ~7), 8);
        return v;
    }
    double x;
    memcpy(&x, (uint8_t *)o + -e->slot, 8);
    return lumo_make_number(vm, x);
}

As3Value as3vm_cache_get_property_slow(As3Vm *vm, As3Value object, As3Value name) {
    if (!as3_is_object(object) || as3_kind_of(object) < AS3_KIND_ARRAY || !traits_of(object))
        return as3vm_get_property_bound(vm, object, name);
    const As3PropertyCacheEntry *e = as3vm_cache_lookup(vm, object_hash(object), object, name);
    As3Value v;
    if (e) {
        v = read_cached(vm, object, e);
    } else {
        As3Value *found = as3vm_table_find_name(vm, table_of(object), name);
        if (!found_entry(found)) {
            // Not an own property: absent unless a prototype holds its public name, which is decided here
            // as the general read decides it, without looking in the object's own table again.
            As3Value proto = as3vm_prototype_of_value(vm, object), holder = 0;
            // AS3_NONE tells the caller that the property does not exist, which is distinct from a
            // property whose value is undefined.
            if (!proto || !as3vm_find_public_holder_in_prototypes(vm, proto, name, &holder)) return AS3_NONE;
            v = as3vm_get_property_bound(vm, object, name);
        } else if (as3_is_trait_ref(*found) && as3_trait_ref_number(*found) < 0) {
            v = as3vm_get_property_bound(vm, object, name);
        } else {
            e = cache_fill(vm, object, name, found);
            if (!e) return AS3_NONE;
            v = read_cached(vm, object, e);
        }
    }
    if (v == AS3_NONE || !as3_is_object(v)) return v;
    // Nothing below reads the object, which a getter run above may have moved: no root holds its old place.
    As3Value *slot = vm->root_top;
    if (e) v = unbound_method(vm, v);  // an own entry; the other paths bound or unbound it already
    As3Class *cls = as3vm_class_of_class_object(v);
    // A class whose traits have no scope chain yet has not been set up by its script. The script
    // runs before the class is handed out, with v rooted meanwhile because the run can move it.
    if (cls && cls->class_traits && !cls->class_traits->scope_chain) {
        as3vm_root_push(vm, v);
        as3vm_init_class_script(vm, cls);
        v = slot[0];
    }
    vm->root_top = slot;
    return v;
}

As3Value as3vm_cache_call_value(As3Vm *vm, As3Value object, As3Value name) {
    // A hash of 0 means that nothing was cached for this object, so the lookup is skipped. Slot
    // entries are passed over as well, and such names take the general read.
    uint32_t h = as3vm_cache_hash(object);
    if (h) {
        const As3PropertyCacheEntry *e = as3vm_cache_lookup(vm, h, object, name);
        if (e && e->dynamic_position) return as3_table_pairs(as3_table(table_of(object)))[e->dynamic_position - 1];
    }
    // The lookup may run a getter that moves a young receiver: what follows reads it from its root.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, object);
    // The value comes without binding, as the call that follows supplies the receiver; making a
    // closure for each call would be wasted work.
    As3Value v = as3vm_get_property_value(vm, object, name);
    object = slot[0];
    vm->root_top = slot;
    if (v == AS3_NONE || vm->pending_exception || !as3_is_object(object) || as3_kind_of(object) < AS3_KIND_ARRAY ||
        !traits_of(object))
        return v;
    // An own value (not a trait, which the interpreter's member entries serve) is read from its table's
    // place next time, while the cache keeps it.
    As3Value *found = as3vm_table_find_name(vm, table_of(object), name);
    if (found_entry(found) && !as3_is_trait_ref(*found)) cache_fill(vm, object, name, found);
    return v;
}

int32_t as3vm_cache_set_property_slow(As3Vm *vm, As3Value object, As3Value name, As3Value value) {
    if (as3_is_object(object) && as3_kind_of(object) >= AS3_KIND_ARRAY && traits_of(object)) {
        As3Value *found = as3vm_table_find_name(vm, table_of(object), name);
        // A plain entry in a shared table is not cached, since the store below copies that table
        // first and the noted place would belong to the old one. Filling before the store is
        // harmless otherwise: the entry records where the value lies, not the value.
        if (found_entry(found) && (!as3_is_trait_ref(*found) || as3_trait_ref_number(*found) >= 0) &&
            !(as3_table(table_of(object))->header.extra & AS3_TABLE_SHARED && !as3_is_trait_ref(*found))) {
            // Entries that the fast path can serve next time are filled; the store itself is the generic one.
            cache_fill(vm, object, name, found);
        }
    }
    return as3vm_set_property(vm, object, name, value, 0);
}
