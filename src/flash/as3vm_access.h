// Property access over the property tables: trait references resolved against the receiver (slots,
// getters, setters, methods), the classes and prototypes of primitives, the prototype chain, the scope
// chain with the lazily initialised global scripts, ToPrimitive; and slot access, run-time name
// resolution, interning of String values, class-script initialisation and the property cache.
//
// A name argument is an untagged QName, a multiname + 1 (1 alone: the none name) or a bare local name + 3.
// The lower-level operations give the none value 7 when a name is absent and return method records as
// they are; the "bound" forms turn a method record into a method closure over the receiver.
#ifndef AS3VM_ACCESS_H
#define AS3VM_ACCESS_H

#include "as3vm_class.h"
#include "as3vm_gc.h"
#include "as3vm_props.h"

// ---- classes and prototypes of values ----
As3Class *as3vm_class_of_value(As3Vm *vm, As3Value value);
// The prototype object of a value, 0 when it has none.
As3Value as3vm_prototype_of_value(As3Vm *vm, As3Value value);

// ---- reading ----
As3Value as3vm_get_own_property(As3Vm *vm, As3Value object, As3Value name);
// A table entry resolved on its holder: trait objects by their own traits, primitives through their class
// (slots there give 7); getters are called, method records returned unbound.
As3Value as3vm_resolve_found_value(As3Vm *vm, As3Value entry, As3Value holder);
As3Value as3vm_get_along_prototypes(As3Vm *vm, As3Value value, As3QName *qname);
As3Value as3vm_get_public_property(As3Vm *vm, As3Value value, As3InternedString *name);
As3Value as3vm_get_public_along_prototypes(As3Vm *vm, As3Value value, As3Value name);
As3Value as3vm_get_property_value(As3Vm *vm, As3Value value, As3Value name);
As3Value as3vm_get_property_invoking_getter(As3Vm *vm, As3Value value, As3QName *qname);
// The value word of the QName in the first trait object of the chain (value, then its prototypes) whose
// table has it, with the holder written; null when absent.
As3Value *as3vm_find_holder_in_prototypes(As3Vm *vm, As3Value start, As3QName *qname, As3Value *holder);
As3Value *as3vm_find_public_holder_in_prototypes(As3Vm *vm, As3Value start, As3Value name, As3Value *holder);
// Depth 0: own trait references only; 1: any own entry; 2: also the prototype chain.
As3Value *as3vm_find_property_slot(As3Vm *vm, As3Value value, As3Value name, As3Value *holder, int32_t depth);
As3Value as3vm_get_property_depth(As3Vm *vm, As3Value value, As3Value name, int32_t depth);
// Own table, then the prototype chain; methods bound to the value; 7 when absent.
As3Value as3vm_get_property_bound(As3Vm *vm, As3Value value, As3Value name);
// The public QName of a name argument (bare names: looked up, or created when adding); null when none.
As3QName *as3vm_public_qname(As3Vm *vm, As3Value name, int32_t adding);

// ---- traits through a class, super access ----
As3Value as3vm_get_trait_via_class(As3Vm *vm, As3Value receiver, As3Class *cls, As3Value name);
int32_t as3vm_set_trait_via_class(As3Vm *vm, As3Value receiver, As3Value value, As3Class *cls, As3Value name, int32_t init);
As3Value as3vm_get_super_property(As3Vm *vm, As3Value receiver, As3Value name, As3Class *cls);
int32_t as3vm_set_super_property(As3Vm *vm, As3Value receiver, As3Value name, As3Value value, int32_t init, As3Class *cls);
As3Value as3vm_get_super_method(As3Vm *vm, As3Value receiver, As3Value name, As3Class *cls);

// ---- writing and deleting ----
// Stores into a found entry: plain entries overwritten, slots through the coercing store (init allows
// constants), setters called; a method without setter raises ReferenceError 118 and gives 0.
int32_t as3vm_store_found(As3Vm *vm, As3Value object, As3Value *word, As3Value value, int32_t init);
// Sets an existing entry or adds a dynamic property; 1 on success, 0 when refused.
int32_t as3vm_set_property(As3Vm *vm, As3Value object, As3Value name, As3Value value, int32_t define);
// 1 when a dynamic entry was deleted; 0 for trait entries, absent names and non-trait values.
int32_t as3vm_delete_property(As3Vm *vm, As3Value object, As3Value name);
// Sets the public property of a NUL-terminated UTF-16 name (interned and added).
void as3vm_set_property_utf16(As3Vm *vm, As3Value object, const lumo_char16 *name, As3Value value);

// ---- scopes and globals ----
// A frame's scope stack: scopes [base, top), the oldest with-scope (null when none), and the captured
// outer chain (a value array, outermost first; 0 for none).
typedef struct As3ScopeStack {
    As3Value *base;
    As3Value *top;
    As3Value *with_start;
    As3Value outer;
} As3ScopeStack;
As3Value as3vm_find_scope_holder(As3Vm *vm, const As3ScopeStack *scopes, As3Value name);
As3Value as3vm_get_scope_property(As3Vm *vm, const As3ScopeStack *scopes, As3Value name);
As3Value as3vm_get_global_property(As3Vm *vm, As3Value name);
// The script object that defines a global name, initialised first when its initialiser is pending;
// 7 when the name has no defining object.
As3Value as3vm_find_global_script(As3Vm *vm, As3Value name);
As3Value as3vm_get_global_value(As3Vm *vm, As3Value name);
// Runs a script object's pending initialiser (hidden slot 0, cleared first); 7 when an exception is pending.
As3Value as3vm_init_script(As3Vm *vm, As3Value script);
// Runs the script that defines a class (its initialiser taken and cleared first); the call's result flag.
int32_t as3vm_init_class_script(As3Vm *vm, As3Class *cls);

// ---- ToPrimitive ----
As3Value as3vm_to_primitive(As3Vm *vm, As3Value value);
As3Value as3vm_to_primitive_string(As3Vm *vm, As3Value value);
As3Value as3vm_to_primitive_number(As3Vm *vm, As3Value value);
// The conversion entry of the value conversions (hint: As3PrimitiveHint).
As3Value as3vm_to_primitive_hinted(As3Vm *vm, As3Value value, int32_t hint);
int32_t as3vm_is_white_space(uint32_t unit);

// ---- slots ----
As3Value as3vm_get_slot_value(As3Vm *vm, As3Value object, uint32_t slot);
int32_t as3vm_set_slot_value(As3Vm *vm, As3Value object, uint32_t slot, As3Value value, int32_t init);

// ---- run-time names ----
// A run-time multiname record (tagged + 2): the name (null: from the operand stack) and the namespace
// part (2: from the operand stack; else a namespace set + 1, or an untagged namespace).
typedef struct As3RuntimeName {
    As3InternedString *name;
    uint64_t ns;
} As3RuntimeName;
enum { AS3_RUNTIME_NS_FROM_STACK = 2 };
// The operand stack grows downward: top is the topmost value, the name above the namespace. Returns the
// new top (past what was consumed), or null when a conversion raised or a namespace is not one.
As3Value *as3vm_resolve_runtime_name(As3Vm *vm, As3Value *name_slot, As3Value *top, int32_t adding);
As3Value as3vm_resolve_name(As3Vm *vm, As3InternedString *name, uint64_t ns_part, int32_t adding);
// The interned string of a String's text, adding as an AS3_INTERN_ mode; a String that is not interned itself
// then shares the record's text (so it holds a run-time name: the caller keeps the String where the collector
// sees it while it uses the name). A permanent String takes a permanent name when a run-time one is asked.
As3InternedString *as3vm_intern_string_object(As3Vm *vm, As3Value string, int32_t adding);
// The permanent interned string of a String value (7 for anything else).
As3Value as3vm_intern_value_string(As3Vm *vm, As3Value string);
As3Value as3vm_find_interned_string(As3Vm *vm, As3Value string);

// ---- String keys ----
// The short paths of o[k], o[k] = v, delete o[k] and k in o for a String key k, on a trait object o (kinds
// 20 and above) and a run-time name whose namespace part is one namespace: the key's name is the one its
// String leads to (interned once, on its first use), the pair is found by one probe of o's own table, and a
// public name without AS3_QNAME_ON_PROTOTYPE is known to be on none of o's class prototypes. Each gives 0
// where the general path must answer (traits, methods, sealed or shared tables, prototypes holding the
// name), having changed nothing but the name tables.

// 1 when the text names an element that the value, an Array or a Vector, holds: a decimal index without
// leading zeros, below the length, not a hole (the dense storage, which the property table does not see).
int32_t as3vm_sequence_holds_element(As3Value value, const lumo_char16 *units, int32_t length);
// k in o for every key and receiver (as3vm_in_operator below takes the usual ones itself).
int32_t as3vm_in_operator_slow(As3Vm *vm, As3Value *key, As3Value *object);

// The name of a String key: the one the String leads to, else its text interned as asked (once per String).
static inline As3InternedString *as3vm_key_name(As3Vm *vm, As3Value key, int32_t adding) {
    As3InternedString *name = as3_string_name(key);
    return LUMO_LIKELY(name != nullptr) ? name : as3vm_intern_string_object(vm, key, adding);
}

// The QName of (name, namespace) where it may be a key, as a lookup resolves it: the name's one-entry cache
// decides when it holds no QName or a single one; null when no table can hold it.
static inline As3QName *as3vm_key_lookup_qname(As3Vm *vm, As3InternedString *name, const As3Namespace *ns) {
    uint64_t cached = name->qname_cache;
    if (LUMO_UNLIKELY(cached == 1)) return as3vm_find_qname_uncached(vm, name, (As3Namespace *)ns, 0);
    return cached && ((As3QName *)(uintptr_t)cached)->ns == ns ? (As3QName *)(uintptr_t)cached : nullptr;
}

// 1 when a QName missing from a trait object's own table is on none of its prototypes: they are searched
// for the public QName alone, and a plain function's instance, whose prototype is its own, is asked there.
static inline int32_t as3vm_no_prototype_holds(As3Vm *vm, As3Value object, const As3QName *q) {
    return q->ns != vm->public_namespace ||
           (as3_kind_of(object) != AS3_KIND_FUNCTION_INSTANCE && !(q->flags & AS3_QNAME_ON_PROTOTYPE));
}

// Forgets what the caches know of an object's table after a change of it (nothing for other values). Only the change of a
// prototype, or of an object the property cache has seen (it has a hash then), has anything to forget, so
// the walk of the cache's row is called only then.
static inline void as3vm_cache_forget_object(As3Vm *vm, As3Value object) {
    if (as3vm_is_prototype_object(object) ||
        (vm->property_cache.used && as3_is_trait_object(object) && as3_trait_object(object)->call_or_hash))
        as3vm_cache_forget_object_entries(vm, object);
}

// A QName that becomes a key of the object's table: its name's one-entry cache learns it, and a prototype's
// key marks it as one that prototypes may hold.
static inline void as3vm_note_name_key(As3Value object, As3QName *qname) {
    if (qname->name->qname_cache != (uint64_t)(uintptr_t)qname) as3vm_note_qname_key(qname);
    if (as3vm_is_prototype_object(object)) qname->flags |= AS3_QNAME_ON_PROTOTYPE;
}

// Adds an absent QName (noted as a key already) at the free pair its probe met, as as3vm_table_put would while
// the table has room; 0, with nothing changed, when it has none (as3vm_table_put grows or rebuilds it then).
static inline int32_t as3vm_table_add_qname_at(As3Vm *vm, As3Value object, As3PropertyTable *t, As3QName *qname,
                                               As3Value value, int32_t free_pair) {
    uint32_t filled = (uint32_t)(-(int64_t)t->count) / 2;
    if (free_pair < 0 || (20 * filled) / 8 + 2 >= as3_table_capacity(t)) return 0;
    As3Value key = as3_qname_key(qname), *pairs = as3_table_pairs(t);
    as3vm_cache_forget_object(vm, object);
    if (pairs[free_pair] != AS3_DELETED) t->count -= 2;
    pairs[free_pair] = key;  // a name, which no barrier sees
    as3vm_table_note_key(vm, t, key);
    lumo_gc_store(vm, &t->header, &pairs[free_pair + 1], value);
    return 1;
}

// o[q] = v for a QName that the probe of the object's unshared, unsealed table did not find, with the free
// pair it met: a public name is added there (the table grown or rebuilt when full), 1; another namespace, 0.
static inline int32_t as3vm_table_add_qname(As3Vm *vm, As3Value object, As3QName *qname, As3Value value,
                                            int32_t free_pair) {
    if (qname->ns != vm->public_namespace) return 0;
    as3vm_note_name_key(object, qname);
    if (!as3vm_table_add_qname_at(vm, object, as3_table(as3_trait_object(object)->table), qname, value, free_pair))
        as3vm_table_put(vm, object, as3_qname_key(qname), value);
    return 1;
}

// o[k]: 1 with the value read (undefined when absent).
static inline int32_t as3vm_key_get(As3Vm *vm, As3Namespace *ns, As3Value object, As3Value key, As3Value *out) {
    As3InternedString *name = as3vm_key_name(vm, key, AS3_INTERN_FIND);
    As3QName *q = name ? as3vm_key_lookup_qname(vm, name, ns) : nullptr;
    if (!q) {
        *out = AS3_UNDEFINED;  // no table holds the name
        return 1;
    }
    As3Value *found = as3vm_table_find_qname(as3_trait_object(object)->table, q);
    if (found) {
        // Traits resolve on the receiver and methods are bound: the general path.
        As3Value v = *found;
        if (as3_is_trait_ref(v) || (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_METHOD)) return 0;
        *out = v;
        return 1;
    }
    if (!as3vm_no_prototype_holds(vm, object, q)) return 0;
    *out = AS3_UNDEFINED;
    return 1;
}

// o[k] = v: 1 when stored; the object and the value are read from rooted slots.
static inline int32_t as3vm_key_set(As3Vm *vm, As3Namespace *ns, As3Value *object, As3Value key, As3Value *value) {
    As3QName *q = as3vm_find_qname(vm, as3vm_key_name(vm, key, AS3_INTERN_RUN_TIME), ns, 1);
    As3Value table = as3_trait_object(*object)->table;
    if (!as3_is_object(table) || (as3_table(table)->header.extra & (AS3_TABLE_SEALED | AS3_TABLE_SHARED))) return 0;
    // One probe: a pair found is stored here, an absent name joins at the free pair the probe met.
    As3PropertyTable *t = as3_table(table);
    int32_t free_pair, i = as3vm_table_probe_qname(t, q, &free_pair);
    if (i < 0) return as3vm_table_add_qname(vm, *object, q, *value, free_pair);
    As3Value *word = &as3_table_pairs(t)[i + 1];
    if (as3_is_trait_ref(*word)) return 0;
    lumo_gc_store(vm, &t->header, word, *value);
    return 1;
}

// delete o[k]: 1 when a dynamic pair was deleted; 0 when there was none (the answer false) or the pair is a
// trait's. The instruction resolves its name as one that may be created.
static inline int32_t as3vm_key_delete(As3Vm *vm, As3Namespace *ns, As3Value object, As3Value key) {
    As3QName *q = as3vm_find_qname(vm, as3vm_key_name(vm, key, AS3_INTERN_RUN_TIME), ns, 1);
    As3Value table = as3_trait_object(object)->table;
    As3Value *found = as3vm_table_find_qname(table, q);
    if (!found || as3_is_trait_ref(*found)) return 0;
    if (LUMO_UNLIKELY(as3_table(table)->header.extra & AS3_TABLE_SHARED)) {
        as3vm_table_delete_at(vm, object, (int32_t)(found - 1 - as3_table_pairs(as3_table(table))));
        return 1;
    }
    found[-1] = AS3_DELETED;
    found[0] = AS3_UNDEFINED;  // permanent: no barrier
    as3vm_cache_forget_object(vm, object);
    return 1;
}

// k in o on rooted slots (the key converted to a String in its slot): the object's own table, the elements
// an Array or Vector holds as hasOwnProperty sees them, then its prototypes; -1 when the key has no text.
static inline int32_t as3vm_in_operator(As3Vm *vm, As3Value *key, As3Value *object) {
    As3Value k = *key, o = *object;
    // The usual case inline: a String that leads to its name, an object other than an Array or Vector.
    if (as3_is_object(k) && as3_kind_of(k) == AS3_KIND_STRING && as3_is_trait_object(o) && as3_kind_of(o) != AS3_KIND_ARRAY) {
        As3InternedString *name = as3_string_name(k);
        uint64_t cached = name ? name->qname_cache : 1;
        if (cached == 0) return 0;
        if (cached > 1) {
            const As3QName *q = (const As3QName *)(uintptr_t)cached;
            if (q->ns != vm->public_namespace) return 0;
            if (as3vm_table_find_qname(as3_trait_object(o)->table, q)) return 1;
            if (as3vm_no_prototype_holds(vm, o, q)) return 0;
        }
    }
    return as3vm_in_operator_slow(vm, key, object);
}

// The one namespace of a run-time name record whose name comes from the operand stack and whose namespace
// part is a set of one namespace; null for any other record.
static inline __attribute__((always_inline)) As3Namespace *as3vm_late_name_namespace(const As3RuntimeName *record) {
    if (record->name || (record->ns & AS3_TAG_MASK) != AS3_TAG_OBJECT || record->ns == 1) return nullptr;
    const As3NamespaceSet *set = (const As3NamespaceSet *)(uintptr_t)(record->ns - 1);
    return set->count == 1 ? set->ns[0] : nullptr;
}

// ---- the property cache ----
// Entries of trait slots keep the slot's byte offset (negative for Number slots, which hold raw doubles)
// with bit 0 set when a write must take the slow path (typed or constant slots); entries of dynamic
// properties keep 1 + the index of the value word in the object's table.
enum { AS3_CACHE_SLOW_SET = 1 };

// Row: the object's hash. Column: for a QName its own hash word (QNames are numbered as they are made,
// so the names of one class take different columns), for other name words the word mixed; both with the
// object's hash added. Each name has two places, its column and the neighbouring one: a fill moves the
// column's entry to the neighbour, and a lookup checks both.
static inline uint32_t as3vm_cache_index(uint32_t hash, As3Value name) {
    uint32_t n = LUMO_LIKELY((name & 3) == 0 && name) ? ((const As3QName *)(uintptr_t)name)->hash
                                                       : ((uint32_t)name * 0x9E3779B1u) >> 16;
    return ((hash << 4) & 0x1F0) | ((n + hash) & 15);  // row hash mod 32, column (n + hash) mod 16
}
static inline As3PropertyCacheEntry *as3vm_cache_entry(As3Vm *vm, uint32_t hash, As3Value name) {
    return &vm->property_cache.entries[as3vm_cache_index(hash, name)];
}
static inline As3PropertyCacheEntry *as3vm_cache_neighbour(As3Vm *vm, const As3PropertyCacheEntry *e) {
    return &vm->property_cache.entries[(e - vm->property_cache.entries) ^ 1];
}
static inline int32_t as3vm_cache_holds(const As3PropertyCacheEntry *e, As3Value object, As3Value name) {
    return ((e->object ^ object) | (e->name ^ name)) == 0;
}
// The entry holding (object, name), or null. The two places are one index apart, so the neighbour is
// found from the index, never from the entry's address.
static inline const As3PropertyCacheEntry *as3vm_cache_lookup(As3Vm *vm, uint32_t hash, As3Value object, As3Value name) {
    uint32_t i = as3vm_cache_index(hash, name);
    const As3PropertyCacheEntry *entries = vm->property_cache.entries;
    if (LUMO_LIKELY(as3vm_cache_holds(&entries[i], object, name))) return &entries[i];
    if (as3vm_cache_holds(&entries[i ^ 1], object, name)) return &entries[i ^ 1];
    return nullptr;
}

As3Value as3vm_cache_get_property_slow(As3Vm *vm, As3Value object, As3Value name);
int32_t as3vm_cache_set_property_slow(As3Vm *vm, As3Value object, As3Value name, As3Value value);
// The value a property call of a compile-time name calls on an object (as3vm_get_property_value's), an
// own value through the cache: it serves the next call of the same name on the same object.
As3Value as3vm_cache_call_value(As3Vm *vm, As3Value object, As3Value name);

// Forgets every entry of the property cache and of the interpreter's inline caches (a sweep that frees
// old objects calls it, so that no entry outlives its object).
static inline void as3vm_cache_clear(As3Vm *vm) {
    if (vm->inline_cache.used) {
        memset(vm->inline_cache.entries, 0, sizeof vm->inline_cache.entries);
        vm->inline_cache.used = 0;
    }
    if (!vm->property_cache.used) return;
    memset(vm->property_cache.entries, 0, sizeof vm->property_cache.entries);
    vm->property_cache.used = 0;
    vm->property_cache.young_count = 0;
}
// Makes the inline caches of name lookups through the global scripts check again.
static inline void as3vm_cache_names_changed(As3Vm *vm) { vm->inline_cache.epoch++; }

// Reads the word of a cache hit: the value word at the dynamic position of the object's table, or the
// trait slot at its byte offset. 0 for Number slots (raw doubles), which the slow path boxes.
static inline int32_t as3vm_cache_read(const As3TraitObject *o, const As3PropertyCacheEntry *e, As3Value *out) {
    if (e->dynamic_position) {
        *out = as3_array_values((As3ValueArray *)as3_to_object(o->table))[e->dynamic_position - 1];
        return 1;
    }
    if (LUMO_UNLIKELY(e->slot < 0)) return 0;
    *out = *(const As3Value *)((const uint8_t *)o + (e->slot & ~7));
    return 1;
}

// The object's hash word when the cache serves it (an object of kind 32 or above that was hashed), else 0.
static inline uint32_t as3vm_cache_hash(As3Value object) {
    if (!as3_is_object(object)) return 0;
    const As3TraitObject *o = (const As3TraitObject *)as3_to_object(object);
    // Only records of kind 32 and above carry the hash word: a Boolean's record ends before it.
    return o->header.kind >= AS3_KIND_ARRAY ? (uint32_t)o->call_or_hash : 0;
}

// The getproperty read of a compile-time name on an object of kind 32 or above, through the cache.
static inline As3Value as3vm_cache_get_property(As3Vm *vm, As3Value object, As3Value name) {
    uint32_t h = as3vm_cache_hash(object);
    if (LUMO_LIKELY(h != 0)) {
        const As3PropertyCacheEntry *e = as3vm_cache_lookup(vm, h, object, name);
        if (LUMO_LIKELY(e != nullptr)) {
            As3Value v;
            if (LUMO_LIKELY(as3vm_cache_read((const As3TraitObject *)as3_to_object(object), e, &v))) {
                // Method records and class objects need binding or initialisation: the slow path.
                if (LUMO_LIKELY(!as3_is_object(v) ||
                                (as3_kind_of(v) != AS3_KIND_METHOD && as3_kind_of(v) != AS3_KIND_CLASS_OBJECT)))
                    return v;
            }
        }
    }
    return as3vm_cache_get_property_slow(vm, object, name);
}

// The setproperty write of a compile-time name through the cache: untyped slots and dynamic properties
// are stored at once, everything else as as3vm_set_property does. 1 stored, 0 refused.
static inline int32_t as3vm_cache_set_property(As3Vm *vm, As3Value object, As3Value name, As3Value value) {
    uint32_t h = as3vm_cache_hash(object);
    if (LUMO_LIKELY(h != 0)) {
        const As3PropertyCacheEntry *e = as3vm_cache_lookup(vm, h, object, name);
        if (LUMO_LIKELY(e != nullptr)) {
            As3TraitObject *o = (As3TraitObject *)as3_to_object(object);
            if (e->dynamic_position) {
                As3ValueArray *t = (As3ValueArray *)as3_to_object(o->table);
                if (LUMO_LIKELY(!(t->header.extra & 2))) {
                    lumo_gc_store(vm, &t->header, &as3_array_values(t)[e->dynamic_position - 1], value);
                    return 1;
                }
            } else if (LUMO_LIKELY(!((uint32_t)e->slot & (0x80000000u | AS3_CACHE_SLOW_SET)))) {
                lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + e->slot), value);
                return 1;
            }
        }
    }
    return as3vm_cache_set_property_slow(vm, object, name, value);
}

#endif
