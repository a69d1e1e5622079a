// Interned strings, namespaces, qualified names and multinames, with the intern and QName tables, and the
// collection of the names made at run time.
#include "as3vm_names.h"

#include "as3vm_gc.h"
#include "lumo_alloc.h"
#include "lumo_config.h"

// ---------------------------------------------------------------------------------------------------------
// Text hash

uint32_t as3vm_hash_mix(uint32_t h) {
    // Every step works modulo 2^32 and depends on the one before it, so changing the order or a
    // shift gives other slots and probe steps for every text in the intern tables.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    return h;
}

// The two shifted parts share no bits, so their sum is h rotated left by 7; no bit of the earlier
// units is shifted out before the next unit is added.
static inline uint32_t hash_step(uint32_t h, uint32_t c) { return (h << 7) + (h >> 25) + c; }

// Inline in the intern table's lookup, which hashes every text it is given.
static inline __attribute__((always_inline)) uint32_t hash_utf16(const lumo_char16 *text, int32_t length) {
    // The length seeds the hash. For long texts only the units at both ends follow, so two of
    // equal length that differ only between the ends get the same hash, and the full comparison in
    // intern_slot_matches has to tell them apart.
    uint32_t h = (uint32_t)length;
    if (length <= AS3_HASH_LONG_TEXT) {
        for (int32_t i = 0; i < length; i++) h = hash_step(h, text[i]);
    } else {
        for (int32_t i = 0; i < AS3_HASH_EDGE_UNITS; i++) h = hash_step(h, text[i]);
        h = as3vm_hash_mix(h);
        for (int32_t i = length - AS3_HASH_EDGE_UNITS; i < length; i++) h = hash_step(h, text[i]);
    }
    return as3vm_hash_mix(h);
}

uint32_t as3vm_hash_utf16(const lumo_char16 *text, int32_t length) { return hash_utf16(text, length); }

// ---------------------------------------------------------------------------------------------------------
// Tables

void as3vm_intern_table_init(As3Vm *vm, As3InternTable *table, int32_t capacity) {
    // The capacity must be a power of two: slots are picked with capacity - 1 as a mask, and the
    // odd probe steps reach every slot only then.
    size_t bytes = (size_t)capacity * sizeof(As3InternSlot);
    table->slots = (As3InternSlot *)lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_AS3_INTERN_STRINGHASH,
                                               LUMO_HERE);
    // A null string means an empty slot and is what ends a probe, so the slots must be zeroed
    // before the first lookup.
    memset(table->slots, 0, bytes);
    table->count = 0;
    table->capacity = capacity;
    table->mask = capacity - 1;
    // Three quarters of the capacity: 1024 slots give a limit of 768. Since the limit stays below
    // the capacity, some slot is always empty and a probe for an absent text ends.
    table->grow_limit = (capacity * 3) >> 2;
    table->counter = 1;
    table->deleted = 0;
}

void as3vm_qname_table_init(As3Vm *vm, As3QNameTable *table, int32_t capacity) {
    size_t bytes = (size_t)capacity * sizeof(As3QName *);
    table->slots = (As3QName **)lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_AS3_INTERN_NAMEHASH, LUMO_HERE);
    memset(table->slots, 0, bytes);
    table->count = 0;
    table->capacity = capacity;
    table->mask = capacity - 1;
    // This table fills to half only: 1024 slots give a limit of 512. It has no count of freed
    // places because nothing is ever removed from it.
    table->grow_limit = (capacity * 2) >> 2;
    table->counter = 1;
}

void as3vm_names_init(As3Vm *vm) {
    as3vm_qname_table_init(vm, &vm->qname_table, AS3_NAME_TABLE_CAPACITY);
    as3vm_intern_table_init(vm, &vm->intern_table, AS3_NAME_TABLE_CAPACITY);
}

// A word for a new record, unrelated to its text: random bits in the upper half plus a running
// count. A random value of 0x1234 with the counter at 5 gives 0x12340005.
static inline uint32_t next_hash_word(As3Vm *vm, uint32_t *counter) {
    return (lumo_player_random(vm->player) << 16) + (*counter)++;
}

// Open addressing: the probe step after the home slot of a hash (odd, so every slot is reached).
static inline uint32_t intern_probe_step(uint32_t h) { return as3vm_hash_mix(h) | 1; }
static inline uint32_t qname_probe_step(uint32_t h) { return ((h >> 16) + h) | 1; }

// The probe hash of a QName combines the words of its two records: a URI word of 10 and a name
// word of 3 give 53. A namespace without a URI counts as 0. Namespaces that share a URI but differ
// in kind collide here, so lookups must compare the pointers as well.
static inline uint32_t qname_hash(const As3InternedString *name, const As3Namespace *ns) {
    return (ns->uri ? ns->uri->hash : 0) * 5 + name->hash;
}

// ---------------------------------------------------------------------------------------------------------
// Interned strings

// Bytes of a record with n units of text: as much text room as an ordinary character block of that length.
static inline size_t record_bytes(uint32_t n) {
    // One unit more than the text and at least four, then rounded up to 8 bytes. The result
    // depends on n alone, which lets free_heap_name work out a block's size again from the text
    // length.
    uint32_t room = n + 1 < 4 ? 4 : n + 1;
    return (offsetof(As3InternedString, text) + offsetof(As3Chars, units) + 2 * (size_t)room + 7) & ~(size_t)7;
}

// Writes a record of the text into bytes of memory, its header and its text with the GC flags given; the
// units after the text, to the end of the record, read 0.
static void fill_record(As3InternedString *s, size_t bytes, uint32_t n, const lumo_char16 *text, uint8_t gc) {
    const As3ObjectHeader string = {AS3_KIND_STRING, gc, AS3_STRING_MARK_INTERNED, 0, {{0, 0}}};
    s->header = string;
    // The characters are embedded in the record, so string and text are one block with one
    // lifetime; a reference to either must keep both.
    s->chars = as3_from_object(&s->text);
    s->namespaces = nullptr;
    s->qname_cache = 0;
    s->hash = 0;
    s->flags = 0;
    const As3ObjectHeader chars = {AS3_KIND_CHARS, gc, AS3_CHARS_MARK_INTERNED, 0, {{0, 0}}};
    s->text.header = chars;
    s->text.header.count = as3_chars_words(n);
    s->text.length = n;
    // An empty text may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) memcpy(s->text.units, text, (size_t)n * 2);
    uint8_t *rest = (uint8_t *)(s->text.units + n);
    // The room is at least n + 1 units, so a zero unit always follows the text. Clearing is needed
    // because a block taken from a pool free list still holds its earlier contents.
    memset(rest, 0, (size_t)((uint8_t *)s + bytes - rest));
}

// Makes a record that lives as long as the player's arena and enters it in no table. Its hash is 0
// until the caller assigns a word; a negative length counts as an empty text.
As3InternedString *as3vm_new_interned_string(int32_t length, const lumo_char16 *text, As3Vm *vm) {
    uint32_t n = length > 0 ? (uint32_t)length : 0;
    size_t bytes = record_bytes(n);
    As3InternedString *s = (As3InternedString *)lumo_arena_alloc_aligned_tagged(
        vm->player, vm->player, bytes, 8, LUMO_MEM_AS3_CONSTANT_INTERNSTRING);
    fill_record(s, bytes, n, text, AS3_GC_PERMANENT);
    return s;
}

// The name pool. Its blocks are counted as memory that script objects own, so that making names brings on
// the marking that gives them back.
static inline uint32_t pool_class(size_t bytes) { return (uint32_t)((bytes + AS3_NAME_POOL_STEP - 1) / AS3_NAME_POOL_STEP) - 1; }

// Sizes are rounded up to whole steps: a request of two and a half steps is class 2, whose blocks
// are three steps long. The block comes back uncleared, and pool_give must later get the same byte
// count, for the class as well as for the external memory account.
static void *pool_take(As3Vm *vm, size_t bytes) {
    As3NamePool *pool = &vm->name_pool;
    lumo_gc_note_external(vm, (int64_t)bytes);
    uint32_t c = pool_class(bytes);
    if (c >= AS3_NAME_POOL_CLASSES) {
        void *block = lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_AS3_CONSTANT_INTERNSTRING, LUMO_HERE);
        // as3vm_name_pool_holds searches the table for blocks of their own only while this count
        // is not zero.
        pool->large++;
        return block;
    }
    if (void *block = pool->free[c]) {
        // A free block keeps the link to the next one of its class in its first word.
        pool->free[c] = *(void **)block;
        return block;
    }
    size_t size = (size_t)(c + 1) * AS3_NAME_POOL_STEP;
    // A block never spans two chunks; when the rest of the current one is too short, a new chunk
    // is begun.
    if ((size_t)(pool->end - pool->next) < size) {
        uint8_t *chunk = (uint8_t *)lumo_alloc(vm->player, vm->player, AS3_NAME_POOL_CHUNK, LUMO_MEM_AS3_CONSTANT_INTERNSTRING,
                                               LUMO_HERE);
        *(void **)chunk = pool->chunks;
        // The chunk's first word links to the previous chunk, so blocks start one whole step in.
        // The list lets as3vm_names_destroy free the chunks and as3vm_name_pool_holds test
        // addresses.
        pool->chunks = chunk;
        pool->next = chunk + AS3_NAME_POOL_STEP;
        pool->end = chunk + AS3_NAME_POOL_CHUNK;
    }
    void *block = pool->next;
    pool->next += size;
    return block;
}

// Takes back a block with the byte count it was taken with; another count would put it on the free
// list of the wrong class and unbalance the account. Pooled blocks go to the front of their list,
// and their chunk stays allocated until the VM is destroyed.
static void pool_give(As3Vm *vm, void *block, size_t bytes) {
    lumo_gc_note_external(vm, -(int64_t)bytes);
    uint32_t c = pool_class(bytes);
    if (c >= AS3_NAME_POOL_CLASSES) {
        lumo_free(vm->player, block);
        vm->name_pool.large--;
        return;
    }
    *(void **)block = vm->name_pool.free[c];
    vm->name_pool.free[c] = block;
}

// The string comes last in the block because its text varies in length; the first QName and the
// list head sit before it at fixed offsets.
static inline size_t heap_name_bytes(uint32_t n) { return offsetof(As3HeapName, string) + record_bytes(n); }

// A run-time name's record: white as a new old object (marking takes the record and its text as leaves),
// with no QNames yet.
static As3InternedString *new_heap_name(As3Vm *vm, int32_t length, const lumo_char16 *text) {
    uint32_t n = length > 0 ? (uint32_t)length : 0;
    size_t bytes = heap_name_bytes(n);
    As3HeapName *h = (As3HeapName *)pool_take(vm, bytes);
    // A null namespace marks the embedded QName as unused, which heap_qname relies on. Both fields
    // must be set here, as a reused block still holds old data.
    h->qname.ns = nullptr;
    h->more = nullptr;
    fill_record(&h->string, record_bytes(n), n, text, AS3_GC_OLD);
    // This must follow fill_record, which clears the flags. The flag sends QName lookups to the
    // name's own list and lets destruction recognise the block.
    h->string.flags = AS3_NAME_HEAP;
    return &h->string;
}

// Frees the name with all its QNames; the first is part of the block itself. Nothing may refer to
// the name or to any of them afterwards, and the caller has to clear the table slot.
static void free_heap_name(As3Vm *vm, As3InternedString *s) {
    As3HeapName *h = as3_heap_name_of(s);
    for (As3HeapQName *q = h->more; q;) {
        // The link is read before the block is given back, because pool_give writes its free-list
        // link into it.
        As3HeapQName *next = q->next;
        pool_give(vm, q, sizeof *q);
        q = next;
    }
    pool_give(vm, h, heap_name_bytes(s->text.length));
}

static inline int32_t intern_slot_matches(const As3InternSlot *slot, uint32_t h, int32_t length,
                                          const lumo_char16 *text) {
    const As3InternedString *s = slot->string;
    // The deleted marker is tested before the record is read, since it is no record. The hash
    // alone does not rule it out: a freed place has hash 0, and a text may hash to 0 too.
    if (slot->hash != h || s == AS3_INTERN_DELETED || s->text.length != (uint32_t)length) return 0;
    // Most names are short: their units are compared here rather than through a call.
    if (length <= 8) {
        for (int32_t i = 0; i < length; i++)
            if (s->text.units[i] != text[i]) return 0;
        return 1;
    }
    return memcmp(s->text.units, text, (size_t)length * 2) == 0;
}

// A table that once held many run-time names is rebuilt smaller when its names fill less than an eighth of
// the grow limit (the rebuilt table holds at least a quarter, so that it does not shrink again soon).
static inline int32_t oversized(const As3InternTable *table) {
    // For example, a capacity of 65536 has a grow limit of 49152, so with at least one freed place
    // it counts as oversized below 6144 names, provided the first capacity is smaller.
    return table->deleted && table->capacity > AS3_NAME_TABLE_CAPACITY && table->count < table->grow_limit / 8;
}

// The capacity a table is rebuilt at: double, as the grow limit was reached by names alone; with freed
// names' places among what filled it, the least capacity (from the first one, at most double) at which its
// names fill at most half the grow limit.
static int32_t rebuilt_capacity(const As3InternTable *table) {
    if (!table->deleted) return table->capacity * 2;
    // Example: for 1000 names the loop wants a limit of at least 2002. Capacity 2048 gives only
    // 1536, so it goes on to 4096, whose limit is 3072. The 1 added to the count is room for the
    // name about to be entered.
    int32_t capacity = LUMO_MIN((int32_t)AS3_NAME_TABLE_CAPACITY, table->capacity);
    while (capacity < table->capacity * 2 && ((capacity * 3) >> 2) < 2 * (table->count + 1)) capacity *= 2;
    return capacity;
}

// Moves the slots to a new array and drops the deleted markers, which is the only way their places
// become empty again. The records do not move, so name pointers stay valid, but pointers to slots
// do not.
static void intern_table_grow(As3Vm *vm, As3InternTable *table) {
    As3InternSlot *old = table->slots;
    int32_t old_capacity = table->capacity;
    int32_t count = table->count;
    uint32_t counter = table->counter;
    // The initialisation resets count and counter, which is why both were saved; the new capacity
    // is worked out from the old fields before they are overwritten.
    as3vm_intern_table_init(vm, table, rebuilt_capacity(table));
    for (int32_t i = 0; i < old_capacity; i++) {
        if (!old[i].string || old[i].string == AS3_INTERN_DELETED) continue;
        // The text hash kept in the slot spares hashing the text again. All texts in the table
        // differ, so the first empty slot on the probe path will do without a comparison.
        uint32_t h = old[i].hash;
        uint32_t slot = h & (uint32_t)table->mask;
        if (table->slots[slot].string) {
            uint32_t step = intern_probe_step(h);
            do slot = (slot + step) & (uint32_t)table->mask;
            while (table->slots[slot].string);
        }
        table->slots[slot] = old[i];
    }
    table->count = count;
    // Keeping the counter going makes later records continue the sequence of hash words instead of
    // starting it again.
    table->counter = counter;
    lumo_free(vm->player, old);
}

// Makes the run-time name of a slot permanent: the collector no longer looks at it, and it stays until the
// VM goes (with its QNames, which stay on its list).
static void pin_slot(As3Vm *vm, As3InternSlot *slot) {
    As3InternedString *s = slot->string;
    // Without this flag as3vm_names_finalize passes the slot by, and the count of run-time names
    // has to drop with it. AS3_NAME_HEAP stays set on the record, so its QNames are still looked
    // up in its own list.
    slot->flags &= ~(uint32_t)AS3_INTERN_SLOT_RUN_TIME;
    vm->name_pool.names--;
    s->flags |= AS3_NAME_PINNED;
    s->header.gc = AS3_GC_PERMANENT;
    s->text.header.gc = AS3_GC_PERMANENT;
}

// Finds the one record of a text. With add 0 it returns null for an unknown text; otherwise it
// enters a permanent or a run-time record. Equal texts in one table thus share a record, which
// lets the rest of the code compare names by pointer.
As3InternedString *as3vm_intern_table_find(As3Vm *vm, As3InternTable *table, int32_t length,
                                           const lumo_char16 *text, int32_t add) {
    uint32_t h = hash_utf16(text, length);
    // A second pass comes only after a rebuild, as the new mask changes the slots to probe.
    for (;;) {
        uint32_t mask = (uint32_t)table->mask;
        uint32_t slot = h & mask;
        As3InternSlot *s = &table->slots[slot], *reuse = nullptr;
        if (s->string && !intern_slot_matches(s, h, length, text)) {
            uint32_t step = intern_probe_step(h);
            do {
                // The first freed place is remembered, but the probe goes on to an empty slot: the
                // text may sit further along, and taking the place at once could enter it twice.
                if (s->string == AS3_INTERN_DELETED && !reuse) reuse = s;
                slot = (slot + step) & mask;
                s = &table->slots[slot];
            } while (s->string && !intern_slot_matches(s, h, length, text));
        }
        if (s->string) {
            // A permanent request for a name that exists as a run-time one keeps the record and
            // changes its lifetime, so pointers already held remain right.
            if (add == AS3_INTERN_PERMANENT && (s->flags & AS3_INTERN_SLOT_RUN_TIME)) pin_slot(vm, s);
            return s->string;
        }
        if (!add) return nullptr;
        // A freed name's place on the way is taken again; an empty one only while the limit allows.
        if (reuse || (table->count + table->deleted < table->grow_limit && !oversized(table))) {
            // Only the VM's own intern table is swept by as3vm_names_finalize, so records of other
            // tables are made permanent whatever was asked for.
            int32_t run_time = add == AS3_INTERN_RUN_TIME && table == &vm->intern_table;
            As3InternedString *string = run_time ? new_heap_name(vm, length, text) : as3vm_new_interned_string(length, text, vm);
            // The record's word is not the text hash: that one goes into the slot, while this one
            // feeds qname_hash.
            string->hash = next_hash_word(vm, &table->counter);
            string->namespaces = nullptr;
            string->qname_cache = 0;
            if (reuse) {
                s = reuse;
                // Reuse turns a freed place into a name, so the sum of both that the grow limit
                // bounds stays the same.
                table->deleted--;
            }
            s->hash = h;
            s->flags = run_time ? (uint32_t)AS3_INTERN_SLOT_RUN_TIME : 0;
            s->string = string;
            table->count++;
            vm->name_pool.names += run_time;
            return string;
        }
        intern_table_grow(vm, table);
    }
}

As3InternedString *as3vm_intern_string(As3Vm *vm, int32_t length, const lumo_char16 *text, int32_t add) {
    if (length < 0) length = 0;
    return as3vm_intern_table_find(vm, &vm->intern_table, length, text, add);
}

// Does nothing for a name that is already permanent or pinned. Otherwise it follows the same probe
// path as the lookup, comparing record pointers instead of texts.
void as3vm_pin_name(As3Vm *vm, As3InternedString *name) {
    if (!as3_name_is_run_time(name)) return;
    As3InternTable *table = &vm->intern_table;
    uint32_t h = as3vm_hash_utf16(name->text.units, (int32_t)name->text.length);
    uint32_t mask = (uint32_t)table->mask, slot = h & mask, step = intern_probe_step(h);
    // Deleted markers are not null, so the walk passes over them; the counter bounds it to one
    // round of the table.
    for (int32_t n = table->capacity; n > 0 && table->slots[slot].string; n--, slot = (slot + step) & mask) {
        if (table->slots[slot].string != name) continue;
        pin_slot(vm, &table->slots[slot]);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Namespaces

static As3Namespace *new_namespace(As3Vm *vm, uint32_t kind, As3InternedString *uri) {
    // The namespace is not yet on its URI's list; as3vm_find_namespace links those that may be
    // shared.
    As3Namespace *ns = (As3Namespace *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3Namespace),
                                                                       8, LUMO_MEM_AS3_CONSTANT_NAMESPACE);
    memset(ns, 0, sizeof *ns);
    ns->header.kind = AS3_KIND_NAMESPACE;
    ns->header.gc = AS3_GC_PERMANENT;
    ns->header.extra = (uint8_t)kind;
    ns->uri = uri;
    return ns;
}

As3Namespace *as3vm_find_namespace(As3Vm *vm, uint32_t kind, As3InternedString *uri) {
    // Each private namespace is distinct even when the URI is equal. It stays off the URI's list,
    // so no later search, nor the walk in as3vm_find_defined_qname, can come upon it.
    if (kind == AS3_NS_PRIVATE) return new_namespace(vm, kind, uri);
    if (kind == AS3_NS_ANY) {
        // Any kind will do here, and the head of the list is the namespace added last. With an
        // empty list, one of the kind asked for is made below.
        if (uri->namespaces) return uri->namespaces;
    } else {
        for (As3Namespace *ns = uri->namespaces; ns; ns = ns->next)
            if (ns->header.extra == kind) return ns;
    }
    As3Namespace *ns = new_namespace(vm, kind, uri);
    ns->next = uri->namespaces;
    uri->namespaces = ns;
    return ns;
}

// ---------------------------------------------------------------------------------------------------------
// Qualified names

static void qname_table_grow(As3Vm *vm, As3QNameTable *table) {
    As3QName **old = table->slots;
    int32_t old_capacity = table->capacity;
    int32_t count = table->count;
    uint32_t counter = table->counter;
    as3vm_qname_table_init(vm, table, old_capacity * 2);
    uint32_t mask = (uint32_t)table->mask;
    for (int32_t i = 0; i < old_capacity; i++) {
        As3QName *q = old[i];
        if (!q) continue;
        // The probe hash is worked out again from name and namespace; the QName's own hash field
        // is an unrelated word and says nothing about its slot.
        uint32_t h = qname_hash(q->name, q->ns);
        uint32_t slot = h & mask;
        if (table->slots[slot]) {
            uint32_t step = qname_probe_step(h);
            do slot = (slot + step) & mask;
            while (table->slots[slot]);
        }
        table->slots[slot] = q;
    }
    table->count = count;
    table->counter = counter;
    lumo_free(vm->player, old);
}

// Finds the single QName of a permanent name in a namespace. Both parts are compared by pointer,
// so equal text must already have led to the same record.
As3QName *as3vm_qname_table_find(As3Vm *vm, As3QNameTable *table, As3InternedString *name, As3Namespace *ns,
                                 int32_t add) {
    uint32_t h = qname_hash(name, ns);
    for (;;) {
        uint32_t mask = (uint32_t)table->mask;
        uint32_t slot = h & mask;
        As3QName *q = table->slots[slot];
        if (q && !(q->name == name && q->ns == ns)) {
            uint32_t step = qname_probe_step(h);
            do {
                slot = (slot + step) & mask;
                q = table->slots[slot];
            } while (q && !(q->name == name && q->ns == ns));
        }
        if (q) return q;
        if (!add) return nullptr;
        if (table->count < table->grow_limit) {
            q = (As3QName *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3QName), 8,
                                                            LUMO_MEM_AS3_INTERN_QNAME);
            q->hash = next_hash_word(vm, &table->counter);
            q->flags = 0;
            q->name = name;
            q->ns = ns;
            table->slots[slot] = q;
            table->count++;
            // The count tells expanded multinames that a new candidate may exist. Public QNames
            // need not count, as expansion creates the public one itself when the set begins with
            // the public namespace.
            if (table == &vm->qname_table && ns != vm->public_namespace) vm->namespaced_qnames++;
            return q;
        }
        qname_table_grow(vm, table);
    }
}

// The QNames of a run-time name are its own (they go with it), not in the QName table: the first in its
// block, the others on its list.
static inline As3QName *init_heap_qname(As3Vm *vm, As3QName *q, As3InternedString *name, As3Namespace *ns) {
    // The word comes from the QName table's counter, so QNames of both kinds draw on one sequence.
    q->hash = next_hash_word(vm, &vm->qname_table.counter);
    q->flags = AS3_QNAME_HEAP;
    q->name = name;
    q->ns = ns;
    return q;
}

// Looks for a QName in the name's own block, then on its list. The namespace must not be null,
// because null marks the embedded QName as unused and would match it.
static As3QName *heap_qname(As3Vm *vm, As3InternedString *name, As3Namespace *ns, int32_t add) {
    As3HeapName *h = as3_heap_name_of(name);
    if (h->qname.ns == ns) return &h->qname;
    for (As3HeapQName *q = h->more; q; q = q->next)
        if (q->qname.ns == ns) return &q->qname;
    if (!add) return nullptr;
    // A pinned name may be a multiname's (a run-time one is not: multinames' names are permanent).
    if ((name->flags & AS3_NAME_PINNED) && ns != vm->public_namespace) vm->namespaced_qnames++;
    // The embedded QName is taken first, so a name used in one namespace needs no second block.
    if (!h->qname.ns) return init_heap_qname(vm, &h->qname, name, ns);
    As3HeapQName *q = (As3HeapQName *)pool_take(vm, sizeof(As3HeapQName));
    q->next = h->more;
    h->more = q;
    return init_heap_qname(vm, &q->qname, name, ns);
}

As3QName *as3vm_find_qname_uncached(As3Vm *vm, As3InternedString *name, As3Namespace *ns, int32_t add) {
    // Pinned names go this way too, since they keep the flag and their QNames were never in the
    // table.
    if (name->flags & AS3_NAME_HEAP) return heap_qname(vm, name, ns, add);
    return as3vm_qname_table_find(vm, &vm->qname_table, name, ns, add);
}

// Keeps a summary in the name: 0 while no QName of it was noted as a key, the QName's address
// while there is just one, and 1 once there are several. Noting A, A, B gives A, A, 1, and from
// then on it stays 1. Records are 8-byte aligned, so no address equals 1.
void as3vm_note_qname_key(As3QName *qname) {
    As3InternedString *name = qname->name;
    uint64_t mine = (uint64_t)(uintptr_t)qname;
    if (name->qname_cache == mine) return;
    name->qname_cache = name->qname_cache == 0 ? mine : 1;
}

As3Value as3vm_find_defined_qname(As3Vm *vm, As3InternedString *name, As3InternedString *uri) {
    uint64_t cached = name->qname_cache;
    // A sole noted key with the right URI answers without asking the class map.
    if (cached > 1 && ((As3QName *)(uintptr_t)cached)->ns->uri == uri) return (As3Value)cached;
    if (!vm->class_map_find) return AS3_NAME_NONE;
    for (As3Namespace *ns = uri->namespaces; ns; ns = ns->next) {
        // The lookup passes add 0: a QName that does not exist cannot be in the class map, so
        // asking creates none.
        As3QName *q = as3vm_find_qname(vm, name, ns, 0);
        if (q && vm->class_map_find(vm, q)) return (As3Value)(uintptr_t)q;
    }
    return AS3_NAME_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// Multinames

static inline void set_name_header(As3ObjectHeader *h, uint8_t mark, uint32_t count) {
    // Kind 0 together with the mark tells multinames and temporary lists from each other and from
    // script objects; as3vm_free_temp_names depends on it.
    h->kind = 0;
    h->gc = AS3_GC_PERMANENT;
    h->extra = mark;
    h->spare = 0;
    h->count = count;
}

As3Value as3vm_make_multiname(As3Vm *vm, As3InternedString *name, As3NamespaceSet *set, int32_t collapse) {
    uint32_t count = set ? set->count : 0;
    // When collapsing, a set of one namespace needs no multiname: its QName is returned, created
    // if needed, and an empty set gives the none value.
    if (collapse) {
        if (count == 0) return AS3_NAME_NONE;
        if (count == 1) return (As3Value)(uintptr_t)as3vm_find_qname(vm, name, as3_set_namespaces(set)[0], 1);
    }
    // Room for one candidate per namespace.
    size_t bytes = offsetof(As3Multiname, candidates) + 8 * (size_t)count;
    As3Multiname *m = (As3Multiname *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, bytes, 8,
                                                                      LUMO_MEM_AS3_INTERN_MULTINAME);
    // This count stands for a multiname not yet expanded; the candidates are uninitialised until
    // as3vm_expand_multiname fills them and stores the real count.
    set_name_header(&m->header, AS3_MULTINAME_MARK, 0xFFFFFFFFu);
    m->name = name;
    m->set = set;
    m->expanded_at = 0;
    return as3_multiname_word(m);
}

// A temporary list is complete when made and never goes stale. A multiname does as soon as a QName
// in a namespace other than the public one has been added since its expansion.
int32_t as3vm_multiname_current(const As3Vm *vm, const As3Multiname *multiname) {
    return as3_multiname_expanded(multiname) &&
           (multiname->header.extra != AS3_MULTINAME_MARK || multiname->expanded_at == vm->namespaced_qnames);
}

void as3vm_expand_multiname(As3Vm *vm, As3Multiname *multiname) {
    if (as3vm_multiname_current(vm, multiname)) return;
    // Taking the count before the lookups is enough: the only one that may create a QName is for
    // the public namespace, which leaves the count alone.
    multiname->expanded_at = vm->namespaced_qnames;
    As3InternedString *name = multiname->name;
    const As3NamespaceSet *set = multiname->set;
    uint32_t count = set ? set->count : 0;
    As3Namespace *const *ns = count ? as3_set_namespaces(set) : nullptr;
    As3QName **out = multiname->candidates;
    uint32_t n = 0, i = 0;
    if (count && ns[0] == vm->public_namespace && vm->public_namespace) {
        // The public candidate is created even if nothing uses it yet, because its later creation
        // would not make the multiname stale.
        out[n++] = as3vm_find_qname(vm, name, ns[0], 1);
        i = 1;
    }
    for (; i < count; i++) {
        // The other namespaces contribute only QNames that exist already; one created later
        // advances the count and brings on a new expansion.
        As3QName *q = as3vm_find_qname(vm, name, ns[i], 0);
        if (q) out[n++] = q;
    }
    multiname->header.count = n;
}

As3InternedString *as3vm_multiname_local_name(const As3Multiname *multiname) {
    // Once expanded, the name is read from the first candidate, which also works for temporary
    // lists; with no candidates the result is null.
    if (!as3_multiname_expanded(multiname)) return multiname->name;
    return multiname->header.count ? as3_multiname_candidates(multiname)[0]->name : nullptr;
}

// Gives the none value, a plain QName word, or for several matches a tagged temporary list, which
// has to be released through as3vm_free_temp_names or as3vm_release_temp_names.
As3Value as3vm_resolve_name_in_set(As3Vm *vm, As3InternedString *name, const As3NamespaceSet *set, int32_t add) {
    uint32_t count = set ? set->count : 0;
    As3Namespace *const *ns = count ? as3_set_namespaces(set) : nullptr;
    // A set of one namespace (a compiler's run-time names often have no other): at most its QName, by the
    // same steps as below.
    if (count == 1) {
        // Without adding, the cache settles it unless it is 1: either the sole noted key is in
        // this namespace or there is no match. Only a name with several noted keys needs a lookup.
        uint64_t cached = name->qname_cache;
        if (!add && cached != 1)
            return cached > 1 && ((As3QName *)(uintptr_t)cached)->ns == ns[0] ? (As3Value)cached : (As3Value)AS3_NAME_NONE;
        As3QName *q = as3vm_find_qname(vm, name, ns[0], add);
        return q ? (As3Value)(uintptr_t)q : (As3Value)AS3_NAME_NONE;
    }
    if (!add) {
        uint64_t cached = name->qname_cache;
        // No QName of this name was ever noted as a key, so a search that must not create one can
        // end here.
        if (cached == 0) return AS3_NAME_NONE;
        if (cached > 1) {
            As3QName *q = (As3QName *)(uintptr_t)cached;
            for (uint32_t i = 0; i < count; i++)
                if (q->ns == ns[i]) return (As3Value)cached;
            return AS3_NAME_NONE;
        }
    }
    // Count first (creating when adding), so a list is made only for several matches.
    uint32_t found = 0;
    As3QName *first = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        As3QName *q = as3vm_find_qname(vm, name, ns[i], add);
        if (!q) continue;
        if (!found++) first = q;
    }
    if (found == 0) return AS3_NAME_NONE;
    if (found == 1) return (As3Value)(uintptr_t)first;
    As3TempNameList *list = (As3TempNameList *)lumo_alloc(
        vm->player, vm->player, offsetof(As3TempNameList, qnames) + 8 * (size_t)found, LUMO_MEM_AS3_TEMPNAME, LUMO_HERE);
    set_name_header(&list->header, AS3_TEMP_NAMES_MARK, found);
    uint32_t n = 0;
    // The second pass need not create anything, as the first one did. It meets the same matches in
    // the same order, and the bound on n keeps it within the list's room.
    for (uint32_t i = 0; i < count && n < found; i++) {
        As3QName *q = as3vm_find_qname(vm, name, ns[i], 0);
        if (q) list->qnames[n++] = q;
    }
    // The list starts unlinked; whoever puts it on a chain sets both fields, which
    // as3vm_release_temp_names reads.
    list->link.older = 0;
    list->link.stack_mark = 0;
    list->spare = 0;
    // Adding 1 gives the word the object tag, which sets a list apart from a plain QName; the list
    // functions subtract it again.
    return (As3Value)(uintptr_t)list + 1;
}

As3TempNameLink *as3vm_temp_names_link(As3Value list) { return &((As3TempNameList *)(uintptr_t)(list - 1))->link; }

// Frees lists from the head until one has a mark above the given one, and returns the rest as the
// new chain. Marks 100, 200, 300 with a limit of 200 free the first two and return the third.
As3Value as3vm_release_temp_names(As3Vm *vm, As3Value chain, uintptr_t stack_mark) {
    while (chain) {
        As3TempNameLink *link = as3vm_temp_names_link(chain);
        if (link->stack_mark > stack_mark) break;
        // The link lies inside the list, so it must be read before the list is freed.
        As3Value older = link->older;
        as3vm_free_temp_names(vm, chain);
        chain = older;
    }
    return chain;
}

// Accepts any result of as3vm_resolve_name_in_set: QNames lack the object tag and the none value
// is excluded. The mark keeps multinames, which are arena memory, from being freed here.
void as3vm_free_temp_names(As3Vm *vm, As3Value word) {
    if ((word & AS3_TAG_MASK) != AS3_TAG_OBJECT || word == AS3_NAME_NONE) return;
    As3TempNameList *list = (As3TempNameList *)(uintptr_t)(word - 1);
    if (list->header.kind != 0 || list->header.extra != AS3_TEMP_NAMES_MARK) return;
    lumo_free(vm->player, list);
}

// ---------------------------------------------------------------------------------------------------------
// Run-time names and the collector

static inline void mark_name(As3Vm *vm, As3InternedString *s) {
    if (s && as3_name_is_run_time(s)) lumo_gc_mark_value(vm, as3_interned_value(s));
}

// Marks the run-time names that the error context and the chained temporary lists refer to;
// without this as3vm_names_finalize would free them while they are still in use.
void as3vm_names_mark_roots(As3Vm *vm) {
    if (!vm->name_pool.names) return;
    mark_name(vm, vm->error_context.pending_name);
    mark_name(vm, vm->error_context.reported_name);
    for (As3Value list = vm->last_temp_names; list; list = as3vm_temp_names_link(list)->older) {
        const As3Multiname *l = as3_word_multiname(list);
        As3QName *const *qnames = as3_multiname_candidates(l);
        for (uint32_t i = 0; i < l->header.count; i++) mark_name(vm, qnames[i]->name);
    }
}

// Has to run after marking is complete and before the marks are reset, since it frees each
// run-time name that is unmarked. Survivors are turned white again for the next cycle.
void as3vm_names_finalize(As3Vm *vm) {
    As3InternTable *table = &vm->intern_table;
    for (int32_t i = 0; vm->name_pool.names && i < table->capacity; i++) {
        As3InternSlot *slot = &table->slots[i];
        if (!(slot->flags & AS3_INTERN_SLOT_RUN_TIME)) continue;
        As3InternedString *s = slot->string;
        // String and text share a block, so a mark on either one keeps the name.
        if (lumo_gc_is_marked(vm, &s->header) || lumo_gc_is_marked(vm, &s->text.header)) {
            s->header.gc = AS3_GC_OLD;
            s->text.header.gc = AS3_GC_OLD;
            continue;
        }
        free_heap_name(vm, s);
        slot->hash = 0;
        slot->flags = 0;
        // The place gets the marker rather than null, because null would end the probes of other
        // names that once stepped over this slot.
        slot->string = AS3_INTERN_DELETED;
        table->count--;
        table->deleted++;
        vm->name_pool.names--;
    }
}

// Names with blocks of their own are freed first, since finding them means reading the table and
// records that lie in the pool's chunks. Permanent records belong to the arena and are left alone.
void as3vm_names_destroy(As3Vm *vm) {
    As3InternTable *table = &vm->intern_table;
    // Records too large for the pool are blocks of their own.
    for (int32_t i = 0; table->slots && i < table->capacity; i++) {
        As3InternedString *s = table->slots[i].string;
        // The test uses the record's flag, not the slot's, so pinned names are covered too.
        if (s && s != AS3_INTERN_DELETED && (s->flags & AS3_NAME_HEAP) &&
            pool_class(heap_name_bytes(s->text.length)) >= AS3_NAME_POOL_CLASSES)
            lumo_free(vm->player, as3_heap_name_of(s));
    }
    for (void *chunk = vm->name_pool.chunks; chunk;) {
        void *next = *(void **)chunk;
        lumo_free(vm->player, chunk);
        chunk = next;
    }
    memset(&vm->name_pool, 0, sizeof vm->name_pool);
    lumo_free(vm->player, table->slots);
    lumo_free(vm->player, vm->qname_table.slots);
    // With null slots, the address and liveness checks below skip the table instead of reading
    // freed memory.
    table->slots = nullptr;
    vm->qname_table.slots = nullptr;
}

// Tells only that an address lies in the pool's memory: blocks on a free list count as well, so a
// yes does not mean that a name is alive there.
int32_t as3vm_name_pool_holds(const As3Vm *vm, const void *p) {
    const uint8_t *at = (const uint8_t *)p;
    for (const uint8_t *chunk = (const uint8_t *)vm->name_pool.chunks; chunk; chunk = *(const uint8_t *const *)chunk)
        if (at >= chunk && at < chunk + AS3_NAME_POOL_CHUNK) return 1;
    // The records too large for the pool: the table leads to them.
    const As3InternTable *table = &vm->intern_table;
    for (int32_t i = 0; vm->name_pool.large && table->slots && i < table->capacity; i++) {
        As3InternedString *s = table->slots[i].string;
        if (!s || s == AS3_INTERN_DELETED || !(s->flags & AS3_NAME_HEAP)) continue;
        size_t bytes = heap_name_bytes(s->text.length);
        const uint8_t *block = (const uint8_t *)as3_heap_name_of(s);
        if (pool_class(bytes) >= AS3_NAME_POOL_CLASSES && at >= block && at < block + bytes) return 1;
    }
    return 0;
}

// The address is checked first because the fields may be read only if the memory belongs to the
// pool. A pointer to the embedded characters is led back to its record.
int32_t as3vm_is_live_heap_name(As3Vm *vm, const As3ObjectHeader *object) {
    if (!as3vm_name_pool_holds(vm, object)) return 0;
    const As3InternedString *s = (const As3InternedString *)object;
    if (object->kind == AS3_KIND_CHARS && object->extra == AS3_CHARS_MARK_INTERNED)
        s = as3_chars_interned((As3Chars *)(uintptr_t)object);
    if (s->header.kind != AS3_KIND_STRING || s->header.extra != AS3_STRING_MARK_INTERNED || !(s->flags & AS3_NAME_HEAP) ||
        !vm->intern_table.slots)
        return 0;
    // A freed block may still look like a record, so the table decides: the text must lead back to
    // this very address. The lookup neither adds nor pins.
    return as3vm_intern_string(vm, (int32_t)s->text.length, s->text.units, AS3_INTERN_FIND) == s;
}

// Returns null for a sound key, else a description of the broken rule. Liveness is tested before
// the mark, which is read from the name's header; the colour rule applies only when the caller
// asks for it.
const char *as3vm_name_key_fault(As3Vm *vm, const As3ValueArray *table, As3Value key, int32_t colours) {
    if (!as3_is_heap_name_key(key)) return nullptr;
    const As3InternedString *name = as3_key_qname(key)->name;
    if (!(table->header.extra & AS3_TABLE_HEAP_NAMES)) return "holds a run-time name's key without the flag";
    if (!as3vm_is_live_heap_name(vm, &name->header)) return "holds the key of a name that is gone";
    // Marking shades the name of every key of a black table (the store of a key passes no write barrier).
    if (colours && (table->header.gc & AS3_GC_BLACK) == AS3_GC_BLACK && !lumo_gc_is_marked(vm, &name->header))
        return "is black and holds the key of a white name";
    return nullptr;
}
