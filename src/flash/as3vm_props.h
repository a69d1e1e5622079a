// Property tables: open-addressing tables of (key, value) pairs that index an object's fixed traits and
// hold its dynamic properties; instances share their class's table until their first write. Also the
// hashing and equality of values as keys, the don't-enumerate flags, the lookups by QName, multiname and
// bare local name, and the forgetting of property-cache entries when a table changes.
//
// A table is an As3ValueArray: header extra bit 0 sealed, bit 1 shared (copied before any change), bit 2
// set once a key was a QName of a run-time name (AS3_TABLE_HEAP_NAMES: marking follows the keys, and copies
// keep the bit); capacity a power of two of value words; count minus twice the pairs filled since the last
// rebuild; weak link non-zero for weak keys; extra reference the don't-enumerate flags (a character block,
// one unit per pair). An empty pair has the key 7, a deleted pair the key 3 and the value undefined.
//
// Values under a name in a class's table may be trait references: low three bits 011 and a signed 32-bit
// number above them, a slot when non-negative, else the complement of a method number.
#ifndef AS3VM_PROPS_H
#define AS3VM_PROPS_H

#include "as3vm_names.h"

typedef As3ValueArray As3PropertyTable;

enum {
    AS3_TABLE_SEALED = 1,
    AS3_TABLE_SHARED = 2,
    AS3_TABLE_MIN_GROWN = 8  // words of a table grown by insertion, at least
};

// The ambiguous result of the name lookups (absence is null).
#define AS3_FOUND_AMBIGUOUS ((As3Value *)(uintptr_t)1)

// ---- trait references ----
static inline int32_t as3_is_trait_ref(As3Value v) { return (v & 7) == 3; }
static inline int32_t as3_trait_ref_number(As3Value v) { return (int32_t)((int64_t)v >> 3); }
static inline As3Value as3_slot_ref(int32_t slot) { return (As3Value)((int64_t)slot * 8 + 3); }
static inline As3Value as3_method_ref(int32_t method) { return (As3Value)(-5 - (int64_t)method * 8); }

// ---- tables ----
static inline As3PropertyTable *as3_table(As3Value table) { return (As3PropertyTable *)as3_to_object(table); }
static inline As3Value *as3_table_pairs(As3PropertyTable *t) { return as3_array_values(t); }
static inline uint32_t as3_table_capacity(const As3PropertyTable *t) { return t->header.count; }
// Tagged trait objects (kinds 20 and above), whose table the operations below use.
static inline int32_t as3_is_trait_object(As3Value v) {
    return as3_is_object(v) && as3_kind_of(v) >= AS3_KIND_TRAIT_FIRST;
}
static inline As3TraitObject *as3_trait_object(As3Value v) { return (As3TraitObject *)as3_to_object(v); }

// ---- hashing and equality ----
uint32_t as3vm_hash_value(As3Value value);
// Method closures are equal when they bind the same method to the same receiver; other keys by word.
int32_t as3vm_keys_equal(As3Value a, As3Value b);

// ---- lookup, insertion, deletion ----

// Probing: the first pair of a hash is at word h AND (capacity - 2), the step (rotl(h, 16) AND NOT 1) OR 2
// words, an odd number of pairs, so that a probe visits every pair.
static inline uint32_t as3_table_probe_step(uint32_t h) { return (((h << 16) | (h >> 16)) & ~1u) | 2u; }

// The value word of the key's pair, or null.
As3Value *as3vm_table_find(As3Value table, As3Value key);
// The same for a QName (null for none): a name key is never a closure and carries its hash, so its probe
// compares words only.
static inline As3Value *as3vm_table_find_qname(As3Value table, const As3QName *q) {
    if (!q || !as3_is_object(table)) return nullptr;
    As3PropertyTable *t = as3_table(table);
    uint32_t capacity = as3_table_capacity(t);
    if (capacity < 2) return nullptr;
    As3Value key = as3_qname_key(q), *pairs = as3_table_pairs(t);
    uint32_t h = q->hash, mask = capacity - 2, step = as3_table_probe_step(h), i = h & mask;
    for (uint32_t n = capacity / 2; n; n--, i = (i + step) & mask) {
        As3Value k = pairs[i];
        if (k == key) return &pairs[i + 1];
        if (k == AS3_NONE) return nullptr;
    }
    return nullptr;
}
// The value under the key in the object's table, or 7.
As3Value as3vm_table_get(As3Value object, As3Value key);
// A new unshared table of that capacity (a power of two, room for every live pair and one empty pair)
// with every live pair rehashed; the sealed flag, the weak-keys mark and the don't-enumerate flags kept.
As3Value as3vm_table_copy(As3Vm *vm, As3Value table, uint32_t capacity);
As3Value as3vm_table_clone(As3Vm *vm, As3Value table);
// Replaces the object's table by a copy of that capacity.
void as3vm_object_copy_table(As3Vm *vm, As3Value object, uint32_t capacity);
// Inserts or updates the key in the object's table, copying a shared table and growing or rebuilding a
// full one; returns the word index of the value in the pairs.
int32_t as3vm_table_put(As3Vm *vm, As3Value object, As3Value key, As3Value value);
// One probe of a table for a QName (a name key is never a closure and carries its hash): the word index of
// its pair, or -1 with the first deleted or empty pair on the probe in *free_pair (-1 when none).
static inline int32_t as3vm_table_probe_qname(const As3PropertyTable *t, const As3QName *qname, int32_t *free_pair) {
    uint32_t capacity = as3_table_capacity(t);
    const As3Value key = as3_qname_key(qname), *pairs = as3_array_values((As3ValueArray *)t);
    *free_pair = -1;
    if (capacity < 2) return -1;
    uint32_t h = qname->hash, mask = capacity - 2, step = as3_table_probe_step(h), i = h & mask;
    for (uint32_t n = capacity / 2; n; n--, i = (i + step) & mask) {
        As3Value k = pairs[i];
        if (k == key) return (int32_t)i;
        if (k == AS3_NONE) {
            if (*free_pair < 0) *free_pair = (int32_t)i;
            return -1;
        }
        if (k == AS3_DELETED && *free_pair < 0) *free_pair = (int32_t)i;
    }
    return -1;
}
// A key that is a QName of a run-time name: the table's keys are followed by marking from now on, and while
// marking runs the name is shaded (a key's store passes no write barrier). A permanent table, which marking
// never walks, makes the name permanent.
void as3vm_note_heap_name_key(As3Vm *vm, As3PropertyTable *t, As3Value key);
// What a new key of the table needs: most keys that are QNames of run-time names go into a table that
// carries the flag already, outside marking, and need nothing then.
static inline void as3vm_table_note_key(As3Vm *vm, As3PropertyTable *t, As3Value key) {
    if (!as3_is_heap_name_key(key)) return;
    if ((t->header.extra & AS3_TABLE_HEAP_NAMES) && !vm->gc.marking && !as3_header_is_permanent(&t->header)) return;
    as3vm_note_heap_name_key(vm, t, key);
}
// 1 and the pair deleted, or 0 when the key is absent.
int32_t as3vm_table_delete(As3Vm *vm, As3Value object, As3Value key);
// Deletes the pair whose key is at that word index (the same key's pair after a copy-on-write copy).
void as3vm_table_delete_at(As3Vm *vm, As3Value object, int32_t index);

// Raw insertion of a name known to be absent into a table under construction: the first empty pair of
// its probe, no growth, and (first form) no write barrier; the QName is noted as a key.
void as3vm_table_add_name(As3Value table, As3QName *qname, As3Value value);
void as3vm_table_add_name_barriered(As3Vm *vm, As3Value table, As3QName *qname, As3Value value);
// 0 when the object's table is sealed; else notes the QName as a key, puts the value and gives 1.
int32_t as3vm_table_put_name(As3Vm *vm, As3Value object, As3QName *qname, As3Value value);
// Marks the name's pair not enumerable; 0 when the name is not in the object's table.
int32_t as3vm_dyntable_set_dontenum(As3Vm *vm, As3Value object, As3QName *qname);
// Enters every key of the object's table into the VM's global name table, mapped to the object.
void as3vm_register_global_names(As3Vm *vm, As3Value object);

// ---- lookups by name ----
// Each gives the value word, AS3_FOUND_AMBIGUOUS, or null when absent.

// The pair whose QName key has this local name (trait references win over plain values; two different
// trait references are ambiguous).
As3Value *as3vm_table_find_local_name(As3Value table, As3InternedString *name);
// The same over the candidate QNames of a multiname (expanded first); a second plain match is ambiguous.
As3Value *as3vm_table_find_multiname(As3Vm *vm, As3Value table, As3Multiname *multiname);
// A name argument: an untagged QName, a multiname + 1 (1 alone: no name) or a bare local name + 3.
As3Value *as3vm_table_find_name(As3Vm *vm, As3Value table, As3Value name);
// The value for a name argument, or 7 when absent or ambiguous.
As3Value as3vm_table_get_name(As3Vm *vm, As3Value table, As3Value name);

// 1 when the name is in the value's table (for primitives: their class's instance traits).
int32_t as3vm_has_own_dynamic_property(As3Vm *vm, As3Value value, As3QName *qname);
// 1 when the value is a trait object holding the name as a plain value whose don't-enumerate flag is clear.
int32_t as3vm_property_is_enumerable(As3Value value, As3QName *qname);

// ---- property cache ----
// Clear the cache entries of an object (the second form only those of dynamic properties); nothing while
// the cache was never filled, for non-trait values and for objects never hashed. A table's change calls
// the first through as3vm_cache_forget_object (as3vm_access.h), which tests first whether there is any.
void as3vm_cache_forget_object_entries(As3Vm *vm, As3Value object);
void as3vm_cache_forget_dynamic(As3Vm *vm, As3Value object);

#endif
