// Property tables: value hashing, key equality, probing, insertion with copy-on-write and growth,
// deletion, the don't-enumerate flags and the lookups by QName, multiname and local name.
#include "as3vm_props.h"

#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_gc.h"
#include "lumo_config.h"

// ---------------------------------------------------------------------------------------------------------
// Hashing and equality

static inline uint32_t lazy_hash(As3ObjectHeader *h) {
    As3TraitObject *o = (As3TraitObject *)h;
    uint32_t hash = (uint32_t)o->call_or_hash;
    // Zero stands for a hash not drawn yet, so a random draw of zero is replaced. The number is
    // kept in the object, which therefore answers with the same hash on later calls and is found
    // where it was entered.
    if (hash == 0) {
        hash = lumo_random();
        if (hash == 0) hash = (uint32_t)h->kind * 77;
        o->call_or_hash = hash;
    }
    return hash;
}

// Keys that as3vm_keys_equal accepts as equal must come out with the same hash, or a probe would
// start at the wrong pair. The reverse is not needed: colliding keys are told apart during the
// probe.
uint32_t as3vm_hash_value(As3Value value) {
    // Both halves of the word are folded together before mixing, so that tag and payload bits both
    // count.
    if (as3_is_small_int(value)) return as3vm_hash_mix((uint32_t)(value >> 32) ^ (uint32_t)value);
    if ((value & AS3_TAG_MASK) == AS3_TAG_NAME) {
        // Words up to AS3_NONE carry the name tag without pointing at a QName; reading a hash
        // through them would be a stray access.
        if (value <= AS3_NONE) return 0;
        return *(const uint32_t *)(uintptr_t)(value - 3);
    }
    // None of the cases below uses the object's own address. A key moved by the collector
    // therefore keeps its hash and its place in the table.
    As3ObjectHeader *h = as3_to_object(value);
    switch (h->kind) {
    case AS3_KIND_UNDEFINED: return 0x11111111u;
    case AS3_KIND_NULL: return 0x22222222u;
    case AS3_KIND_BOOLEAN: return h->extra ? 0x33333333u : 0x44444444u;
    // The bit pattern is hashed, not the numeric value: 0.0 gives 0, while -0.0 (high word
    // 0x80000000) gives 0x4000, and 1.0 gives 0xF80FFFF8.
    case AS3_KIND_NUMBER: {
        uint64_t b;
        memcpy(&b, &((As3Number *)h)->value, 8);
        uint32_t low = (uint32_t)b;
        uint32_t x = (uint32_t)(b >> 32) ^ low;
        uint32_t y = (x << 5) + (x >> 5);
        return (y >> 12) + (y << 12) + low;
    }
    case AS3_KIND_STRING: {
        // Strings match by identity, so any fixed value serves for the empty String.
        int32_t length = 0;
        // Only the first unit counts, so "apple" and "axe" both hash to 97 and share a probe
        // sequence.
        const lumo_char16 *units = as3vm_string_units(value, &length);
        return length > 0 ? units[0] : 0;
    }
    case AS3_KIND_NAMESPACE: {
        const As3InternedString *uri = ((As3Namespace *)h)->uri;
        return uri ? uri->hash : 0;
    }
    // Two closure objects can be equal as keys, so the hash comes from the code entry and not from
    // the closure's identity.
    case AS3_KIND_METHOD_CLOSURE: return (uint32_t)(uintptr_t)((As3MethodClosure *)h)->call_entry;
    // The word is read as it stands and cut to 32 bits; unlike in lazy_hash, a zero is not
    // replaced here.
    case AS3_KIND_FUNCTION: return (uint32_t)((As3TraitObject *)h)->call_or_hash;
    case AS3_KIND_ARRAY:
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_FUNCTION_INSTANCE:
    case AS3_KIND_CLASS_OBJECT:
    case AS3_KIND_INTERNAL_FIRST:
    case AS3_KIND_INTERFACE: return lazy_hash(h);
    default: return 0;
    }
}

// The hash of a key, a name's (its stored hash word) without the call.
static inline uint32_t key_hash(As3Value key) {
    // Must give the same number as as3vm_hash_value for every key, since insertion hashes through
    // this function and lookup through the other.
    return (key & AS3_TAG_MASK) == AS3_TAG_NAME && key > AS3_NONE ? *(const uint32_t *)(uintptr_t)(key - 3)
                                                                   : as3vm_hash_value(key);
}

static inline int32_t is_closure(As3Value v) {
    return as3_is_object(v) && as3_kind_of(v) == AS3_KIND_METHOD_CLOSURE;
}

// Both values must already be known to be method closures. The same method taken twice from one
// receiver gives two objects that count as one key.
static inline int32_t closures_equal(As3Value a, As3Value b) {
    const As3MethodClosure *x = (const As3MethodClosure *)as3_to_object(a);
    const As3MethodClosure *y = (const As3MethodClosure *)as3_to_object(b);
    return x->method == y->method && x->receiver == y->receiver;
}

int32_t as3vm_keys_equal(As3Value a, As3Value b) {
    if (a == b) return 1;
    return is_closure(a) && is_closure(b) && closures_equal(a, b);
}

// ---------------------------------------------------------------------------------------------------------
// Probing

static inline uint32_t probe_step(uint32_t h) { return as3_table_probe_step(h); }

static inline As3PropertyTable *table_of(As3Value object) {
    // The table word may hold something other than an object when there is no table; callers get
    // null and must test for it.
    As3Value table = as3_trait_object(object)->table;
    return as3_is_object(table) ? as3_table(table) : nullptr;
}

// Word index of the key's pair, or -1. Every pair is visited at most once, so a table without an empty
// pair still ends the probe.
static int32_t find_index(As3PropertyTable *t, As3Value key, uint32_t h) {
    uint32_t capacity = as3_table_capacity(t);
    // The two markers are refused as keys: searching for AS3_NONE would otherwise match the first
    // empty pair and report it as found.
    if (capacity < 2 || key == AS3_NONE || key == AS3_DELETED) return -1;
    As3Value *pairs = as3_table_pairs(t);
    // Capacity counts words, two to a pair, and has to be a power of two for the mask to work.
    // With 16 words the mask is 14, which leaves the even indices 0 to 14, each the key word of a
    // pair.
    uint32_t mask = capacity - 2, step = probe_step(h), i = h & mask;
    int32_t closure = is_closure(key);
    for (uint32_t n = capacity / 2; n; n--, i = (i + step) & mask) {
        As3Value k = pairs[i];
        if (k == key) return (int32_t)i;
        // An empty pair ends the search, but a deleted one is walked past, because the key may
        // have been placed beyond it while that pair was still in use.
        if (k == AS3_NONE) return -1;
        if (closure && is_closure(k) && closures_equal(k, key)) return (int32_t)i;
    }
    return -1;
}

// Word index of the first empty pair on the key's probe, or -1.
static int32_t first_empty(As3PropertyTable *t, uint32_t h) {
    uint32_t capacity = as3_table_capacity(t);
    if (capacity < 2) return -1;
    As3Value *pairs = as3_table_pairs(t);
    uint32_t mask = capacity - 2, step = probe_step(h), i = h & mask;
    // The key is not looked for, so a caller has to know that it is absent. Deleted pairs are not
    // offered either.
    for (uint32_t n = capacity / 2; n; n--, i = (i + step) & mask)
        if (pairs[i] == AS3_NONE) return (int32_t)i;
    return -1;
}

static inline int32_t is_live_key(As3Value k) { return k != AS3_NONE && k != AS3_DELETED; }

static inline lumo_char16 *dontenum_flags(As3PropertyTable *t) {
    // One 16-bit unit per pair, kept in a string data block: the pair at word index i has its flag
    // at i / 2. Null means that no flag block exists.
    return as3_is_object(t->extra) ? as3_chars_units((As3Chars *)as3_to_object(t->extra)) : nullptr;
}

// Gives the address of the value word inside the table, or null. It goes stale once the table is
// copied, rebuilt or moved by a collection.
As3Value *as3vm_table_find(As3Value table, As3Value key) {
    if (!as3_is_object(table)) return nullptr;
    As3PropertyTable *t = as3_table(table);
    int32_t i = find_index(t, key, as3vm_hash_value(key));
    return i < 0 ? nullptr : &as3_table_pairs(t)[i + 1];
}

// A missing key reads as AS3_NONE, which keeps it apart from a stored undefined.
As3Value as3vm_table_get(As3Value object, As3Value key) {
    As3Value *found = as3vm_table_find(as3_trait_object(object)->table, key);
    return found ? *found : (As3Value)AS3_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// Property cache

static void forget(As3Vm *vm, As3Value object, int32_t dynamic_only) {
    // What the interpreter found along prototypes rests on where their names are.
    if (!dynamic_only && as3vm_is_prototype_object(object)) vm->inline_cache.prototype_epoch++;
    if (!vm->property_cache.used || !as3_is_trait_object(object)) return;
    uint32_t h = (uint32_t)as3_trait_object(object)->call_or_hash;
    // The row is chosen by the object's hash, so an object without one has no row to search.
    if (h == 0) return;
    // The cache is 32 rows of 16 entries: hash 70 gives row 6, entries 96 to 111. All 16 are
    // checked, as an object can have several entries in its row.
    As3PropertyCacheEntry *row = &vm->property_cache.entries[(h % 32) * 16];
    for (uint32_t i = 0; i < 16; i++)
        if (row[i].object == object && (!dynamic_only || row[i].dynamic_position != 0)) row[i].object = 0;
}

void as3vm_cache_forget_object_entries(As3Vm *vm, As3Value object) { forget(vm, object, 0); }
// Drops just the entries with a nonzero dynamic_position, and leaves the prototype epoch alone.
void as3vm_cache_forget_dynamic(As3Vm *vm, As3Value object) { forget(vm, object, 1); }

// ---------------------------------------------------------------------------------------------------------
// Copying

static As3Value new_flag_block(As3Vm *vm, uint32_t pairs) {
    As3Value block = lumo_new_string_data(vm, nullptr, (int32_t)pairs);
    // Zero means enumerable, so a new block starts with no name hidden. The allocation before this
    // may collect, so callers root what they hold and read it again.
    memset(as3_chars_units((As3Chars *)as3_to_object(block)), 0, (size_t)pairs * 2);
    return block;
}

// Builds a table of the given capacity in words with the live pairs of the old one. Deleted pairs
// are left behind, and each key is probed anew, because a different mask gives it a different
// place. The source is not changed.
As3Value as3vm_table_copy(As3Vm *vm, As3Value table, uint32_t capacity) {
    as3vm_root_push(vm, table);
    As3Value copy = lumo_new_array_storage(vm, capacity, 0);
    As3PropertyTable *n = as3_table(copy);
    As3Value *to = as3_table_pairs(n);
    for (uint32_t i = 0; i < capacity; i += 2) {
        // AS3_NONE is what ends a probe, so each key word needs it before first_empty can place
        // anything.
        to[i] = AS3_NONE;
        to[i + 1] = AS3_UNDEFINED;
    }
    // The allocation may have moved the old table; the root slot holds its current address.
    table = vm->root_top[-1];
    As3PropertyTable *t = as3_is_object(table) ? as3_table(table) : nullptr;
    if (t && as3_is_object(t->extra)) {
        // The flag block is a second allocation, so the new table needs a root of its own. Once it
        // is popped, the old table is on top of the root stack again.
        as3vm_root_push(vm, copy);
        As3Value flags = new_flag_block(vm, capacity / 2);
        copy = as3vm_root_pop(vm);
        n = as3_table(copy);
        table = vm->root_top[-1];
        t = as3_table(table);
        lumo_gc_store(vm, &n->header, &n->extra, flags);
    }
    as3vm_root_drop(vm, 1);
    // The other header bits carry over, but the copy belongs to one holder and must not start out
    // as shared.
    n->header.extra = t ? (uint8_t)(t->header.extra & ~AS3_TABLE_SHARED) : 0;
    n->weak_link = t && t->weak_link ? 1 : 0;
    if (!t) return copy;

    to = as3_table_pairs(n);
    lumo_char16 *to_flags = dontenum_flags(n);
    const As3Value *from = as3_table_pairs(t);
    const lumo_char16 *from_flags = dontenum_flags(t);
    uint32_t old_capacity = as3_table_capacity(t);
    // A key's store passes no write barrier: marking reads the keys of a young, white or grey copy later,
    // but a minor collection at the flag block's allocation promotes the copy black while marking runs, as
    // long as it holds no key of a run-time name. Such a copy shades those keys' names itself.
    if (vm->gc.marking && (n->header.gc & AS3_GC_BLACK) == AS3_GC_BLACK && (t->header.extra & AS3_TABLE_HEAP_NAMES))
        for (uint32_t i = 0; i < old_capacity; i += 2)
            if (as3_is_heap_name_key(from[i])) lumo_gc_mark_value(vm, as3_interned_value(as3_key_qname(from[i])->name));
    for (uint32_t i = 0; i < old_capacity; i += 2) {
        As3Value key = from[i];
        if (!is_live_key(key)) continue;
        int32_t j = first_empty(n, key_hash(key));
        if (j < 0) break;  // the capacity asked for cannot hold the live pairs
        lumo_gc_store(vm, &n->header, &to[j], key);
        lumo_gc_store(vm, &n->header, &to[j + 1], from[i + 1]);
        // The count is the number of filled words, negated: three pairs make -6.
        n->count -= 2;
        if (from_flags) to_flags[j / 2] = from_flags[i / 2];
    }
    return copy;
}

// Without a table the capacity is 0, and the result is an empty table, not the value passed in.
As3Value as3vm_table_clone(As3Vm *vm, As3Value table) {
    return as3vm_table_copy(vm, table, as3_is_object(table) ? as3_table_capacity(as3_table(table)) : 0);
}

// Gives the object a table of its own with the given capacity. The object may move meanwhile and
// the caller's word for it is not updated, so callers root theirs and take it back afterwards.
void as3vm_object_copy_table(As3Vm *vm, As3Value object, uint32_t capacity) {
    as3vm_root_push(vm, object);
    As3Value copy = as3vm_table_copy(vm, as3_trait_object(object)->table, capacity);
    object = as3vm_root_pop(vm);
    // Cached positions refer to the old table, and the pairs may lie elsewhere in the copy.
    as3vm_cache_forget_object(vm, object);
    As3TraitObject *o = as3_trait_object(object);
    lumo_gc_store(vm, &o->header, &o->table, copy);
}

// Copies the object's table when it is shared; the object may have moved afterwards.
static inline As3PropertyTable *unshared_table(As3Vm *vm, As3Value *object) {
    As3PropertyTable *t = table_of(*object);
    // Other holders read a shared table too, so a change has to go into a private copy.
    if (t && (t->header.extra & AS3_TABLE_SHARED)) {
        as3vm_root_push(vm, *object);
        as3vm_object_copy_table(vm, *object, as3_table_capacity(t));
        *object = as3vm_root_pop(vm);
        t = table_of(*object);
    }
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// Insertion and deletion

// A key that is a QName of a run-time name: the table's keys are followed by marking from now on, and while
// marking runs the name is shaded (a key's store passes no write barrier). A permanent table, which marking
// never walks, makes the name permanent.
void as3vm_note_heap_name_key(As3Vm *vm, As3PropertyTable *t, As3Value key) {
    As3InternedString *name = as3_key_qname(key)->name;
    t->header.extra |= AS3_TABLE_HEAP_NAMES;
    if (as3_header_is_permanent(&t->header))
        as3vm_pin_name(vm, name);
    else if (vm->gc.marking)
        lumo_gc_mark_value(vm, as3_interned_value(name));
}

// Drops the deleted pairs of the object's (unshared) table without a new table: the live pairs are taken
// out and put back at the first empty pair of their probes, through the write barrier (a large old table logs
// the slots it receives), with their don't-enumerate flags. Nothing here allocates on the collector's heap.
static void rebuild_in_place(As3Vm *vm, As3Value object, As3PropertyTable *t, uint32_t live) {
    // The live count passed in must be exact, since the side buffer is sized by it.
    uint32_t capacity = as3_table_capacity(t);
    As3Value *pairs = as3_table_pairs(t);
    lumo_char16 *flags = dontenum_flags(t);
    // Each live pair needs two value words and a flag: three pairs take 3 * 18 + 1 = 55 bytes,
    // with the flags from byte 48. The extra byte keeps the size above zero when nothing is live.
    size_t bytes = (size_t)live * (2 * sizeof(As3Value) + sizeof(lumo_char16)) + 1;
    As3Value *kept = (As3Value *)lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_AS3_CLASS_PROPHASH, LUMO_HERE);
    lumo_char16 *kept_flags = (lumo_char16 *)(kept + 2 * live);
    uint32_t n = 0;
    for (uint32_t i = 0; i < capacity; i += 2) {
        if (is_live_key(pairs[i])) {
            kept[2 * n] = pairs[i];
            kept[2 * n + 1] = pairs[i + 1];
            kept_flags[n++] = flags ? flags[i / 2] : 0;
        }
        // Every pair is emptied before the first one is put back; otherwise first_empty would step
        // around old keys and leave gaps that are emptied later, cutting off probes.
        pairs[i] = AS3_NONE;
        pairs[i + 1] = AS3_UNDEFINED;
        if (flags) flags[i / 2] = 0;
    }
    for (uint32_t j = 0; j < n; j++) {
        // Cannot fail: no more pairs return than were taken out of the same table.
        int32_t i = first_empty(t, key_hash(kept[2 * j]));
        lumo_gc_store(vm, &t->header, &pairs[i], kept[2 * j]);
        lumo_gc_store(vm, &t->header, &pairs[i + 1], kept[2 * j + 1]);
        if (flags) flags[i / 2] = kept_flags[j];
    }
    // The count starts over from the live pairs alone, which is what gives the room of the deleted
    // ones back.
    t->count = -2 * (int32_t)n;
    lumo_free(vm->player, kept);
    as3vm_cache_forget_object(vm, object);
}

// Stores the value under the key, replacing an earlier one, and returns the word index of the
// value, one past its key. Each pass either stores or makes room and starts over, because a copy
// or rebuild puts pairs in new places. The object may have moved by the return, so callers that go
// on using it need it rooted.
int32_t as3vm_table_put(As3Vm *vm, As3Value object, As3Value key, As3Value value) {
    for (;;) {
        uint32_t h = key_hash(key);
        As3PropertyTable *t = table_of(object);
        if (t && (t->header.extra & AS3_TABLE_SHARED)) {
            // Roots are popped in the reverse order of pushing; all three words may have changed
            // by then.
            as3vm_root_push(vm, key);
            as3vm_root_push(vm, value);
            as3vm_root_push(vm, object);
            as3vm_object_copy_table(vm, object, as3_table_capacity(t));
            object = as3vm_root_pop(vm);
            value = as3vm_root_pop(vm);
            key = as3vm_root_pop(vm);
            t = table_of(object);
        }
        uint32_t capacity = t ? as3_table_capacity(t) : 0;
        int32_t found = -1, free_pair = -1;
        if (capacity >= 2) {
            As3Value *pairs = as3_table_pairs(t);
            uint32_t mask = capacity - 2, step = probe_step(h), i = h & mask;
            int32_t closure = is_closure(key);
            for (uint32_t n = capacity / 2; n; n--, i = (i + step) & mask) {
                As3Value k = pairs[i];
                if (k == AS3_NONE) {
                    if (free_pair < 0) free_pair = (int32_t)i;
                    break;
                }
                if (k == AS3_DELETED) {
                    // The first deleted pair is remembered, but the probe goes on: the key may
                    // still follow, and stopping here would enter it twice.
                    if (free_pair < 0) free_pair = (int32_t)i;
                } else if (k == key || (closure && is_closure(k) && closures_equal(k, key))) {
                    found = (int32_t)i;
                    break;
                }
            }
        }
        if (found < 0) {
            // Deleted pairs are still in the count, since deletion does not lower it. They
            // lengthen probes just as live ones do.
            uint32_t filled = t ? (uint32_t)(-(int64_t)t->count) / 2 : 0;
            // Keeps roughly a fifth of the pairs empty so that probes stay short. With 16 words, 5
            // filled pairs give 12 + 2 = 14 and the key goes in; 6 give 15 + 2 = 17 and the table
            // is rebuilt or grown first.
            if (free_pair >= 0 && (20 * filled) / 8 + 2 < capacity) {
                As3Value *pairs = as3_table_pairs(t);
                as3vm_cache_forget_object(vm, object);
                // A deleted pair was counted when it was first filled. This must be tested before
                // the key overwrites the marker.
                if (pairs[free_pair] != AS3_DELETED) t->count -= 2;
                lumo_gc_store(vm, &t->header, &pairs[free_pair], key);
                as3vm_table_note_key(vm, t, key);
                found = free_pair;
            } else {
                // With 16 words and 6 filled pairs, 2 live ones against 4 deleted lead to a
                // rebuild in place, while 3 against 3 double the table to 32 words.
                uint32_t live = 0;
                if (t) {
                    const As3Value *pairs = as3_table_pairs(t);
                    for (uint32_t i = 0; i < capacity; i += 2) live += is_live_key(pairs[i]);
                }
                // Deleted pairs outnumbering the live ones are dropped where they are; otherwise the table
                // doubles. Either way at least 40% of the pairs are empty afterwards, so that a churn of
                // stores and deletes rebuilds once per many stores, not once per few.
                if (live < filled - live && (20 * live) / 8 + 2 < capacity) {
                    // No roots are needed around this call, because nothing can move during it.
                    rebuild_in_place(vm, object, t, live);
                    continue;
                }
                // An object without a table has capacity 0 and gets the minimum size here.
                uint32_t next = LUMO_MAX(2 * capacity, (uint32_t)AS3_TABLE_MIN_GROWN);
                as3vm_root_push(vm, key);
                as3vm_root_push(vm, value);
                as3vm_root_push(vm, object);
                as3vm_object_copy_table(vm, object, next);
                object = as3vm_root_pop(vm);
                value = as3vm_root_pop(vm);
                key = as3vm_root_pop(vm);
                continue;
            }
        }
        // Reached for an old key as well as a new one. For an old key just this word changes:
        // count, positions and cached entries stay as they are.
        lumo_gc_store(vm, &t->header, &as3_table_pairs(t)[found + 1], value);
        return found + 1;
    }
}

// Returns 1 if the key was there and 0 if not. A shared table is copied before the search, so even
// a failed delete can leave the object with a new table.
int32_t as3vm_table_delete(As3Vm *vm, As3Value object, As3Value key) {
    as3vm_root_push(vm, key);
    As3PropertyTable *t = unshared_table(vm, &object);
    key = as3vm_root_pop(vm);
    if (!t) return 0;
    int32_t i = find_index(t, key, as3vm_hash_value(key));
    if (i < 0) return 0;
    As3Value *pairs = as3_table_pairs(t);
    // Marking the pair empty would end the probes of keys placed behind it. The count stays, and
    // the pair is reclaimed by a later insertion, rebuild or copy.
    pairs[i] = AS3_DELETED;
    pairs[i + 1] = AS3_UNDEFINED;
    as3vm_cache_forget_object(vm, object);
    return 1;
}

// The index is that of the key word, one less than what as3vm_table_put returns. Out-of-range
// indices are ignored.
void as3vm_table_delete_at(As3Vm *vm, As3Value object, int32_t index) {
    As3PropertyTable *t = table_of(object);
    if (!t || index < 0 || (uint32_t)index + 1 >= as3_table_capacity(t)) return;
    if (t->header.extra & AS3_TABLE_SHARED) {
        // The copy places pairs anew: find the same key again in it.
        As3Value key = as3_table_pairs(t)[index];
        if (!is_live_key(key)) return;
        as3vm_root_push(vm, key);
        t = unshared_table(vm, &object);
        key = as3vm_root_pop(vm);
        index = find_index(t, key, as3vm_hash_value(key));
        if (index < 0) return;
    }
    As3Value *pairs = as3_table_pairs(t);
    pairs[index] = AS3_DELETED;
    pairs[index + 1] = AS3_UNDEFINED;
    as3vm_cache_forget_object(vm, object);
}

// Tables under construction take names of ABC blocks and classes; a run-time name's QName still marks the
// table for marking.
static inline int32_t raw_add_index(As3Value table, As3QName *qname) {
    // Neither looks for the name nor grows the table: the caller has to create it with enough
    // capacity and add each name once.
    as3vm_note_qname_key(qname);
    if (qname->flags & AS3_QNAME_HEAP) as3_table(table)->header.extra |= AS3_TABLE_HEAP_NAMES;
    return first_empty(as3_table(table), qname->hash);
}

// The value is stored without a write barrier. A table with no empty pair on the probe drops the
// name without notice.
void as3vm_table_add_name(As3Value table, As3QName *qname, As3Value value) {
    int32_t i = raw_add_index(table, qname);
    if (i < 0) return;
    As3PropertyTable *t = as3_table(table);
    As3Value *pairs = as3_table_pairs(t);
    pairs[i] = as3_qname_key(qname);
    pairs[i + 1] = value;
    t->count -= 2;
}

void as3vm_table_add_name_barriered(As3Vm *vm, As3Value table, As3QName *qname, As3Value value) {
    int32_t i = raw_add_index(table, qname);
    if (i < 0) return;
    As3PropertyTable *t = as3_table(table);
    As3Value *pairs = as3_table_pairs(t);
    pairs[i] = as3_qname_key(qname);
    // The value goes through the barrier, for tables that the collector may already have promoted
    // or marked.
    lumo_gc_store(vm, &t->header, &pairs[i + 1], value);
    t->count -= 2;
}

// Returns 0 when the table is sealed, even for a name it already holds, and 1 once the value is
// stored.
int32_t as3vm_table_put_name(As3Vm *vm, As3Value object, As3QName *qname, As3Value value) {
    As3PropertyTable *t = table_of(object);
    // as3vm_table_put does not look at this bit, so the test has to come before anything is
    // stored.
    if (t && (t->header.extra & AS3_TABLE_SEALED)) return 0;
    as3vm_note_name_key(object, qname);
    // An unshared table with room takes the name in one probe; the rest (copies, growth) as3vm_table_put does.
    if (t && !(t->header.extra & AS3_TABLE_SHARED)) {
        // One probe answers both questions: where the name is, or which pair it could take.
        int32_t free_pair, i = as3vm_table_probe_qname(t, qname, &free_pair);
        if (i >= 0) {
            lumo_gc_store(vm, &t->header, &as3_table_pairs(t)[i + 1], value);
            return 1;
        }
        if (as3vm_table_add_qname_at(vm, object, t, qname, value, free_pair)) return 1;
    }
    // Reached without a table, with a shared one, or when the fast path could not add the name.
    as3vm_table_put(vm, object, as3_qname_key(qname), value);
    return 1;
}

static int32_t scan_for_key(As3PropertyTable *t, As3Value key) {
    const As3Value *pairs = as3_table_pairs(t);
    uint32_t capacity = as3_table_capacity(t);
    for (uint32_t i = 0; i + 1 < capacity; i += 2)
        if (pairs[i] == key) return (int32_t)i;
    return -1;
}

// Hides an existing name from enumeration and returns 1, or returns 0 if the object's table lacks
// it.
int32_t as3vm_dyntable_set_dontenum(As3Vm *vm, As3Value object, As3QName *qname) {
    As3Value key = as3_qname_key(qname);
    As3PropertyTable *t = table_of(object);
    // Checked before unsharing, so that a missing name does not cost a copy.
    if (!t || scan_for_key(t, key) < 0) return 0;
    t = unshared_table(vm, &object);
    // The flag block is made on first use. Allocating it may move the object and its table, hence
    // the fresh read of both.
    if (!as3_is_object(t->extra)) {
        as3vm_root_push(vm, object);
        As3Value flags = new_flag_block(vm, as3_table_capacity(t) / 2);
        object = as3vm_root_pop(vm);
        t = table_of(object);
        lumo_gc_store(vm, &t->header, &t->extra, flags);
    }
    // The earlier index is no longer good, because unsharing may have placed the pairs anew.
    int32_t i = scan_for_key(t, key);
    if (i < 0) return 0;
    dontenum_flags(t)[i / 2] = 1;
    return 1;
}

// Enters each name of the object's table in the global table with the object itself as the value,
// so that a name leads to its holder. A name registered again leads to the latest object.
void as3vm_register_global_names(As3Vm *vm, As3Value object) {
    As3PropertyTable *t = table_of(object);
    if (!t) return;
    uint32_t capacity = as3_table_capacity(t);
    as3vm_root_push(vm, object);
    for (uint32_t i = 0; i < capacity; i += 2) {
        // Insertions may collect: the object and its table are read again every time.
        object = vm->root_top[-1];
        As3Value key = as3_table_pairs(table_of(object))[i];
        if (!is_live_key(key)) continue;
        as3vm_table_put(vm, vm->global_names, key, object);
    }
    vm->inline_cache.epoch++;  // names may resolve elsewhere now
    as3vm_root_drop(vm, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Lookups by name

static inline int32_t is_name_key(As3Value k) { return (k & AS3_TAG_MASK) == AS3_TAG_NAME && k > AS3_NONE; }

// Finds a name whatever its namespace. The stored hash belongs to the whole QName, so a local name
// alone gives no starting point and all pairs are scanned.
As3Value *as3vm_table_find_local_name(As3Value table, As3InternedString *name) {
    if (!as3_is_object(table)) return nullptr;
    As3PropertyTable *t = as3_table(table);
    As3Value *pairs = as3_table_pairs(t);
    uint32_t capacity = as3_table_capacity(t);
    As3Value *result = nullptr;
    for (uint32_t i = 0; i + 1 < capacity; i += 2) {
        As3Value k = pairs[i];
        if (!is_name_key(k) || as3_key_qname(k)->name != name) continue;
        As3Value *match = &pairs[i + 1];
        if (!result) {
            result = match;
            continue;
        }
        // A trait reference wins over a plain value, and of two plain values the first found is
        // taken; either way the scan ends here.
        if (!as3_is_trait_ref(*result)) return as3_is_trait_ref(*match) ? match : result;
        if (!as3_is_trait_ref(*match)) return result;
        // Two different trait references cannot be ranked. The result is a marker and not an
        // address, so callers must test for it before reading through the pointer.
        if (*match != *result) return AS3_FOUND_AMBIGUOUS;
    }
    return result;
}

static inline int32_t is_candidate(As3QName *const *candidates, uint32_t count, const As3QName *q) {
    for (uint32_t i = 0; i < count; i++)
        if (candidates[i] == q) return 1;
    return 0;
}

// Finds the entry that matches one of the multiname's candidates. A trait reference beats plain
// values, and two different bindings of equal rank give the ambiguous marker.
As3Value *as3vm_table_find_multiname(As3Vm *vm, As3Value table, As3Multiname *multiname) {
    // Must come first: the candidate list and its count are read from the expanded multiname.
    as3vm_expand_multiname(vm, multiname);
    uint32_t count = multiname->header.count;
    if (count == 0 || !as3_is_object(table)) return nullptr;
    As3QName *const *candidates = as3_multiname_candidates(multiname);
    // The first candidate's local name serves for all, as a cheap test before the list is
    // searched.
    As3InternedString *name = candidates[0]->name;
    As3PropertyTable *t = as3_table(table);
    As3Value *pairs = as3_table_pairs(t);
    uint32_t capacity = as3_table_capacity(t);
    As3Value *result = nullptr;
    int32_t second_plain = 0;
    for (uint32_t i = 0; i + 1 < capacity; i += 2) {
        As3Value k = pairs[i];
        if (!is_name_key(k)) continue;
        As3QName *q = as3_key_qname(k);
        if (q->name != name || !is_candidate(candidates, count, q)) continue;
        As3Value *match = &pairs[i + 1];
        if (!result) {
            result = match;
        } else if (!as3_is_trait_ref(*result)) {
            if (as3_is_trait_ref(*match))
                result = match;
            else if (*match != *result)
                second_plain = 1;  // one value entered under two of the names is one binding
        } else if (as3_is_trait_ref(*match) && *match != *result) {
            return AS3_FOUND_AMBIGUOUS;
        }
    }
    // Decided only after the whole scan, since a trait reference found later settles the matter.
    // Plain A then plain B is ambiguous, A twice gives A, and A, B, then trait T gives T.
    if (result && !as3_is_trait_ref(*result) && second_plain) return AS3_FOUND_AMBIGUOUS;
    return result;
}

// The low tag bits of the word tell its form: a QName pointer, a multiname or an interned local
// name. The result may be null or the ambiguous marker.
As3Value *as3vm_table_find_name(As3Vm *vm, As3Value table, As3Value name) {
    switch (name & AS3_TAG_MASK) {
    case 0: return as3vm_table_find_qname(table, (As3QName *)(uintptr_t)name);
    case AS3_TAG_OBJECT: {
        if (name == AS3_NAME_NONE) return nullptr;
        As3Multiname *m = as3_word_multiname(name);
        as3vm_expand_multiname(vm, m);
        As3InternedString *local = as3vm_multiname_local_name(m);
        if (!local) return nullptr;
        // The cache word spares a scan where it can: 0 ends the lookup with nothing, 1 calls for
        // the full scan, and a larger value is the one QName to probe for.
        uint64_t cached = local->qname_cache;
        if (cached == 0) return nullptr;
        if (cached == 1) return as3vm_table_find_multiname(vm, table, m);
        As3QName *q = (As3QName *)(uintptr_t)cached;
        // That QName may lie in a namespace the multiname does not include, and then it must not
        // match.
        if (!is_candidate(as3_multiname_candidates(m), m->header.count, q)) return nullptr;
        return as3vm_table_find_qname(table, q);
    }
    case AS3_TAG_NAME:
        if (name <= AS3_NONE) return nullptr;
        return as3vm_table_find_local_name(table, as3_name_interned(name));
    default: return nullptr;
    }
}

// Like as3vm_table_find_name, but returns the value itself.
As3Value as3vm_table_get_name(As3Vm *vm, As3Value table, As3Value name) {
    As3Value *found = nullptr;
    switch (name & AS3_TAG_MASK) {
    case 0: found = as3vm_table_find_qname(table, (As3QName *)(uintptr_t)name); break;
    case AS3_TAG_OBJECT:
        if (name == AS3_NAME_NONE) return AS3_NONE;
        found = as3vm_table_find_multiname(vm, table, as3_word_multiname(name));
        break;
    case AS3_TAG_NAME: {
        if (name <= AS3_NONE) return AS3_NONE;
        As3InternedString *local = as3_name_interned(name);
        uint64_t cached = local->qname_cache;
        // With a single QName on record one probe is enough; both 0 and 1 fall back to the scan.
        found = cached > 1 ? as3vm_table_find_qname(table, (As3QName *)(uintptr_t)cached)
                           : as3vm_table_find_local_name(table, local);
        break;
    }
    default: return AS3_NONE;
    }
    // Null and the ambiguous marker both lie below 2, so a caller sees AS3_NONE for an ambiguous
    // name just as for a missing one.
    return (uintptr_t)found < 2 ? (As3Value)AS3_NONE : *found;
}

int32_t as3vm_has_own_dynamic_property(As3Vm *vm, As3Value value, As3QName *qname) {
    As3Value table = 0;
    // Values that are not trait objects have no table field to read; for them the table comes from
    // the hook, if one is set.
    if (as3_is_trait_object(value))
        table = as3_trait_object(value)->table;
    else if (vm->class_table_of_value)
        table = vm->class_table_of_value(vm, value);
    return as3vm_table_find_qname(table, qname) != nullptr;
}

// Missing names and trait references count as not enumerable.
int32_t as3vm_property_is_enumerable(As3Value value, As3QName *qname) {
    if (!as3_is_trait_object(value)) return 0;
    As3PropertyTable *t = table_of(value);
    if (!t) return 0;
    int32_t i = find_index(t, as3_qname_key(qname), qname->hash);
    if (i < 0 || as3_is_trait_ref(as3_table_pairs(t)[i + 1])) return 0;
    const lumo_char16 *flags = dontenum_flags(t);
    // Without a flag block no name was ever hidden in this table. Otherwise the pair's flag
    // decides: word index 6 reads flag 3.
    return !flags || flags[i / 2] == 0;
}
