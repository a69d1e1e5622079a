// Class layout: numbering the slots and methods of a trait list over its base's layout, slot offsets with
// raw Number words first and traced words last, instance templates, accessor tables, interface aliases,
// the property hash of the traits, prototypes, default values and Vector.<T> classes.
#include "as3vm_class.h"

#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_report.h"

// Turns a class's trait list into the As3Traits records used by its instances and by its class
// object. as3vm_init_class takes flags, type code and native size partly from the base, then runs
// as3vm_build_traits once per side, so a base must be initialised before its subclasses. A layout
// first numbers the traits in a scratch name table, then sizes and fills lasting records in the
// player's arena, and finally assigns offsets and builds the template and property hash. Failures
// are reported and come back as null or 0. The rest makes Vector classes on demand, answers class
// relations and shows the collector the values these records hold.
enum {
    // Both limits are exclusive: a layout fails on reaching 2000 methods or 4000 slots, inherited
    // ones included. Numbers therefore fit the 16-bit fields of the records with room for the +1
    // that the dispatch map adds.
    MAX_METHODS = 2000,
    MAX_SLOTS = 4000,
    // Dispatch and slot ids above these cannot belong to a class within the limits; refusing them before
    // anything is sized keeps one hostile id from sizing a table.
    MAX_DISPATCH_ID = 2 * MAX_METHODS,
    MAX_SLOT_ID = MAX_SLOTS,
    // The two markers sit above every slot value, so is_slot_value and implementation_of can tell
    // them from real numbers with one comparison against TABLE_RESOLVED.
    TABLE_PLACEHOLDER = 0x7FFFFFFF,  // an interface member not yet matched to its implementation
    TABLE_RESOLVED = 0x7FFFFFFE
};

static const char k_mismatched_or_repeated[] = "Verification error: mismatched inherited trait id or repeated trait id";
static const char k_many_methods[] = "Verification error: Suspiciously many methods in a single class";
static const char k_mismatched[] = "Verification error: mismatched inherited trait id";
static const char k_reused[] = "Verification error: reused trait id";
static const char k_largest_slot[] = "Verification error: incorrect largest_slot value";
// Needs a number for its %d, so it goes straight to lumo_report; verify_fail passes no arguments
// and suits only the fixed texts.
static const char k_many_traits[] = "Verification error: suspiciously many traits (%d)";
static const char k_slot_redefined[] = "Verification error: Slot trait redefined";
static const char k_class_redefined[] = "Verification error: class trait redefined";
static const char k_function_redefined[] = "Verification error: function trait redefined";
static const char k_const_redefined[] = "Verification error: const trait redefined";
static const char k_invalid_constant[] = "Verification error: invalid constant";

// ---------------------------------------------------------------------------------------------------------
// The working trait table: QName -> i32, open addressing

namespace {

// A null name marks a free entry. The value encodes what the name stands for: slot n as n + 1,
// method n as ~n, or one of the TABLE_ markers. Slot 0 is thus 1 and method 0 is -1, which leaves
// 0 to mean absent.
struct TraitEntry {
    As3QName *name;
    int32_t value;
    uint32_t reserved;
};

// The capacity must be a power of two, because probing masks with capacity - 1. The vm is kept so
// that table_set can allocate a larger table by itself.
struct TraitTable {
    As3Vm *vm;
    TraitEntry *entries;
    uint32_t capacity;
    uint32_t count;
};

// Returns the entry of the name, or the free entry where it would go. Names are compared by
// pointer, so equal names have to be the same As3QName record. The step is forced odd, which with
// a power-of-two capacity makes the probe reach every entry; table_set keeps at least half of them
// free, so the loop ends. With hash 0x30005 and capacity 16 the probe starts at 5, the step is
// 0x30009, and the next entry is 14.
TraitEntry *table_slot(TraitTable *t, As3QName *name) {
    uint32_t h = name->hash, mask = t->capacity - 1, i = h & mask, step = ((h >> 16) + h) | 1;
    while (t->entries[i].name && t->entries[i].name != name) i = (i + step) & mask;
    return &t->entries[i];
}

// Working memory of a layout: from the load arena (the player's arena once loading is over), so that a
// layout that raises 1001 half-way leaves nothing behind; it goes with the arena.
void *scratch(As3Vm *vm, size_t size) {
    // as3vm_temp_alloc turns a size of 0 into 1 itself; the branch below has to do the same for
    // the player's arena.
    if (vm->load_arena) return as3vm_temp_alloc(vm, vm->load_arena, (uint32_t)size, LUMO_MEM_LOAD_TRAITHASH);
    return lumo_arena_alloc_aligned_tagged(vm->player, vm->player, size ? size : 1, 8, LUMO_MEM_LOAD_TRAITHASH);
}

// Also used by table_set to start the larger table, so it resets the count; the clearing matters
// because a null name is what ends a probe.
void table_init(TraitTable *t, As3Vm *vm, uint32_t capacity) {
    t->vm = vm;
    t->capacity = capacity;
    t->count = 0;
    t->entries = (TraitEntry *)scratch(vm, sizeof(TraitEntry) * capacity);
    memset(t->entries, 0, sizeof(TraitEntry) * capacity);
}

// Only drops the pointer: the entries belong to the arena, which frees them as a whole.
void table_free(TraitTable *t) { t->entries = nullptr; }

// The value under the name, or 0 when absent (0 is never stored).
int32_t table_get(TraitTable *t, As3QName *name) {
    // Traits may come without a name. They read as absent here, but table_set reads the hash of
    // the name, so callers test the name before storing.
    if (!name) return 0;
    TraitEntry *e = table_slot(t, name);
    return e->name ? e->value : 0;
}

// Adds or overwrites. The load is checked after the insertion: in a table of 16 the eighth name
// makes 8 * 2 < 16 false and the table moves to 32 entries. An entry pointer obtained before a
// call may therefore point into the old table.
void table_set(TraitTable *t, As3QName *name, int32_t value) {
    TraitEntry *e = table_slot(t, name);
    if (e->name) {
        e->value = value;
        return;
    }
    e->name = name;
    e->value = value;
    if (++t->count * 2 < t->capacity) return;
    TraitEntry *old = t->entries;
    uint32_t old_capacity = t->capacity;
    // This zeroes the count, so the loop below counts every moved name again. The old entries were
    // saved first and stay readable, since the arena does not release them.
    table_init(t, t->vm, old_capacity * 2);
    for (uint32_t i = 0; i < old_capacity; i++) {
        if (!old[i].name) continue;
        TraitEntry *n = table_slot(t, old[i].name);
        *n = old[i];
        t->count++;
    }
}

// Holds for ~n with any method number and for the interface mark -1.
inline int32_t is_method_value(int32_t v) { return v < 0; }
// Excludes 0 for absent and both markers, which are positive too.
inline int32_t is_slot_value(int32_t v) { return v > 0 && v < TABLE_RESOLVED; }

// Accessors count as methods here: they take method numbers and dispatch ids like ordinary
// methods.
inline int32_t is_method_kind(uint32_t kind) {
    return (kind >= AS3_TRAIT_METHOD && kind <= AS3_TRAIT_SETTER) ||
           (kind >= AS3_TRAIT_NATIVE_METHOD && kind <= AS3_TRAIT_NATIVE_SETTER);
}
inline int32_t is_getter_kind(uint32_t kind) { return kind == AS3_TRAIT_GETTER || kind == AS3_TRAIT_NATIVE_GETTER; }
inline int32_t is_setter_kind(uint32_t kind) { return kind == AS3_TRAIT_SETTER || kind == AS3_TRAIT_NATIVE_SETTER; }
// Defined by exclusion: a kind that is neither a method nor hidden is numbered as a slot, even if
// step 10 has no case for it.
inline int32_t is_slot_kind(uint32_t kind) { return !is_method_kind(kind) && kind != AS3_TRAIT_HIDDEN; }

// Zeroed memory from the player's arena for records that outlive the layout. A size of 0 gives
// null, so the tables of a class without methods or slots are null pointers and must be read only
// under their count.
void *arena_zero(As3Vm *vm, size_t size, uint32_t category) {
    if (size == 0) return nullptr;
    void *p = lumo_arena_alloc_aligned_tagged(vm->player, vm->player, size, 8, category);
    memset(p, 0, size);
    return p;
}

// Reports a load error and returns 0, but does not unwind: the caller still has to leave the
// layout itself.
int32_t verify_fail(As3Vm *vm, const char *text) {
    lumo_report(vm->player, LUMO_ERROR_LOAD, text);
    return 0;
}

// Names being collected for the names record.
struct NameList {
    As3QName **names;
    uint16_t *numbers;
    uint32_t count;
    uint32_t capacity;
};

void name_list_add(NameList *l, As3QName *name, uint32_t number) {
    // A name beyond the capacity is dropped without a report. The capacities computed in
    // as3vm_build_traits must therefore stay upper bounds for every name added later; a new source
    // of names needs its share there.
    if (l->count < l->capacity) {
        l->names[l->count] = name;
        l->numbers[l->count] = (uint16_t)number;
        l->count++;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Default values

As3Value as3vm_trait_default_value(struct As3AbcFile *file, uint32_t value_kind, uint32_t value_index,
                                   As3Class *slot_type) {
    // An index of 0 means that no value was given, and the type of the slot decides. Otherwise the
    // kind picks one of the fixed constants or an entry of the file's constant pool.
    if (value_index != 0) {
        As3Value v = AS3_UNDEFINED;
        switch (value_kind) {
        case 0: return AS3_UNDEFINED;
        case 10: return AS3_FALSE;
        case 11: return AS3_TRUE;
        case 12: return AS3_NULL;
        default:
            // The constant lookup is optional, so it is tested before the call. Without it, or
            // when it refuses the entry, the result is AS3_NONE, which step 10 of the layout turns
            // into a verification error.
            if (as3vm_abc_constant_entry && as3vm_abc_constant_entry(file, value_kind, value_index, &v)) return v;
            return AS3_NONE;  // the caller reports the invalid constant
        }
    }
    // A slot without a type starts as undefined, whereas one of a class type starts as null.
    if (!slot_type) return AS3_UNDEFINED;
    switch (slot_type->type_code) {
    case AS3_KIND_BOOLEAN: return AS3_FALSE;
    case AS3_KIND_NUMBER: return AS3_NAN;
    case AS3_KIND_INT:
    case AS3_KIND_UINT: return 0;
    default: return AS3_NULL;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Property hash

static As3Value build_property_hash(As3Vm *vm, As3Traits *traits, uint8_t extra) {
    As3TraitNames *names = traits->names;
    // Sizes count words, two for each key and value pair. Ten names give n = 20, e = 21 rounded up
    // to 22, and w becomes the first power of two that is at least 24, which is 32. With no names
    // w stays 4. Since w is at least n + 2, one pair or more is always left empty.
    uint32_t n = 2 * ((uint32_t)names->slot_name_count + names->method_name_count);
    uint32_t e = n + n / 16;
    if (e & 1) e++;
    uint32_t w = 4;
    while (w < e + 2) w *= 2;
    As3ValueArray *table = (As3ValueArray *)arena_zero(vm, sizeof(As3ValueArray) + (size_t)w * 8,
                                                       LUMO_MEM_AS3_CLASS_TRAITS_PROPERTYHASH);
    table->header.kind = AS3_KIND_VALUE_ARRAY;
    table->header.gc = AS3_GC_PERMANENT;
    table->header.extra = extra;
    // The header holds the capacity in words, while the count below holds the entries in use and
    // starts at 0.
    table->header.count = w;
    table->count = 0;
    As3Value *pairs = as3_array_values(table);
    for (uint32_t i = 0; i < w; i += 2) {
        // AS3_NONE as a key marks a free pair; the zero left by the arena would not do so.
        pairs[i] = AS3_NONE;
        pairs[i + 1] = AS3_UNDEFINED;
    }
    As3Value tagged = as3_from_object(table);
    for (uint32_t i = 0; i < names->slot_name_count; i++) {
        As3QName *q = names->slot_names[i];
        // The lookup keeps the first entry: names inherited or aliased more than once must not be
        // added twice.
        if (q && !as3vm_table_find(tagged, as3_qname_key(q))) as3vm_table_add_name(tagged, q, as3_slot_ref(names->slot_numbers[i]));
    }
    for (uint32_t i = 0; i < names->method_name_count; i++) {
        As3QName *q = names->method_names[i];
        if (q && !as3vm_table_find(tagged, as3_qname_key(q)))
            as3vm_table_add_name(tagged, q, as3_method_ref(names->method_numbers[i]));
    }
    return tagged;
}

// ---------------------------------------------------------------------------------------------------------
// The layout step

static As3Traits *new_traits(As3Vm *vm, uint32_t slot_count) {
    size_t size = sizeof(As3Traits) + sizeof(As3SlotDescriptor) * (slot_count ? slot_count - 1 : 0);
    return (As3Traits *)arena_zero(vm, size, LUMO_MEM_AS3_CLASS_TRAITS_SLOTTABLE);
}

// A shallow copy: the names, method tables, template and property hash are still those of the
// base. The caller may replace pointers in the copy but must not write through them.
static As3Traits *copy_traits(As3Vm *vm, const As3Traits *base) {
    As3Traits *t = new_traits(vm, base->slot_count);
    size_t size = sizeof(As3Traits) + sizeof(As3SlotDescriptor) * (base->slot_count ? base->slot_count - 1 : 0);
    memcpy(t, base, size);
    return t;
}

// The interfaces of a class and of its interfaces, breadth first, each once.
static void add_interface(As3Vm *vm, As3Class ***list, uint32_t *count, uint32_t *capacity, As3Class *c) {
    // A null interface is skipped, and the search below drops one that is already listed. That
    // also ends the walk in collect_interfaces if interfaces refer to each other in a circle.
    if (!c) return;
    for (uint32_t j = 0; j < *count; j++)
        if ((*list)[j] == c) return;
    if (*count == *capacity) {
        // The list doubles in scratch memory; the old block stays with the arena. The caller's
        // pointer is replaced, so it must not keep a copy of the old one.
        As3Class **grown = (As3Class **)scratch(vm, sizeof(As3Class *) * *capacity * 2);
        memcpy(grown, *list, sizeof(As3Class *) * *count);
        *list = grown;
        *capacity *= 2;
    }
    (*list)[(*count)++] = c;
}

// Covers only the interfaces declared by this class and those they extend. Members aliased for a
// base class come in with the base's names, and as an override keeps its method number, such an
// alias reaches the override as well.
static uint32_t collect_interfaces(As3Vm *vm, As3Class *cls, As3Class ***out) {
    uint32_t capacity = 16, count = 0;
    As3Class **list = (As3Class **)scratch(vm, sizeof(As3Class *) * capacity);
    for (uint32_t i = 0; i < cls->interface_count; i++) add_interface(vm, &list, &count, &capacity, cls->interfaces[i]);
    // The list serves as its own queue: count grows while the loop runs, so interfaces found on
    // the way are expanded in turn.
    for (uint32_t k = 0; k < count; k++)
        for (uint32_t m = 0; m < list[k]->interface_count; m++) add_interface(vm, &list, &count, &capacity, list[k]->interfaces[m]);
    *out = list;
    return count;
}

// The implementation of an interface member: the same local name, public first, then protected.
static As3QName *implementation_of(As3Vm *vm, TraitTable *table, As3QName *member, As3Class *cls, int32_t *value) {
    As3Namespace *spaces[2] = {vm->public_namespace, cls ? cls->protected_ns : nullptr};
    for (uint32_t i = 0; i < 2; i++) {
        if (!spaces[i]) continue;
        As3QName *q = as3vm_find_qname(vm, member->name, spaces[i], 0);
        int32_t v = q ? table_get(table, q) : 0;
        // Accepts methods, whose values are negative, and slots, but no marker. A member that is
        // itself only a placeholder can thus never serve as the implementation of another one.
        if (v && v < TABLE_RESOLVED) {
            *value = v;
            return q;
        }
    }
    return nullptr;
}

// Lays out one side of a class over the traits of the base and returns the new record, or null
// after reporting an error. It writes to its input too: the inherited field of each spec, and the
// declaring class and number of each method. The steps depend on their order, because each one
// sizes or fills tables from the numbers settled before it.
As3Traits *as3vm_build_traits(struct As3AbcFile *file, As3Vm *vm, As3Traits *base, uint32_t count,
                              As3TraitSpec *specs, As3Class *cls, int32_t instance_side, int32_t interface,
                              int32_t same_sealing) {
    As3Class *base_class = cls ? cls->base : nullptr;
    // Fast path: nothing added, the base's layout serves as it is.
    if (!interface && base && count == 0 && instance_side && (as3_table(base->property_hash)->header.extra & AS3_TABLE_SHARED) &&
        cls && base_class && cls->instance_size == base_class->instance_size && (!cls->protected_ns || !base_class->protected_ns)) {
        // Everything but the owner and the scope chain is shared with the base. This is sound only
        // because nothing differs: there are no new traits, the native size is equal, and no
        // second protected namespace calls for aliases.
        As3Traits *t = copy_traits(vm, base);
        t->owner = cls;
        t->scope_chain = 0;
        // as3vm_init_class rewrites the sealing flags in the header of this hash when the sealing
        // differs from the base. Without a clone it would change the base's own hash.
        if (!same_sealing) {
            t->property_hash = as3vm_table_clone(vm, base->property_hash);
            as3vm_class_roots_changed(vm);
        }
        return t;
    }

    // When both classes have a protected namespace, the base's protected members must also be
    // found under the namespace of this class. They get a second name with the same number, so a
    // protected override lands on the inherited method.
    int32_t protected_alias = cls && base_class && cls->protected_ns && base_class->protected_ns;
    const As3TraitNames *base_names = base ? base->names : nullptr;
    uint32_t base_slots = base ? base->slot_count : 0;
    uint32_t base_methods = base ? base->method_count : 0;

    // Ids are checked before anything is sized from them.
    for (uint32_t i = 0; i < count; i++) {
        As3TraitSpec *s = &specs[i];
        // Dispatch ids may exceed the method count, hence the wider bound. The check also keeps id
        // + 1 in step 2 from overflowing and holds the map size within 16 bits.
        if (is_method_kind(s->kind) && s->id > MAX_DISPATCH_ID) {
            verify_fail(vm, k_many_methods);
            return nullptr;
        }
        if (is_slot_kind(s->kind) && s->id > MAX_SLOT_ID) {
            lumo_report(vm->player, LUMO_ERROR_LOAD, k_many_traits, (int32_t)s->id);
            return nullptr;
        }
        if (s->kind == AS3_TRAIT_HIDDEN && s->id > MAX_SLOT_ID) {
            lumo_report(vm->player, LUMO_ERROR_LOAD, k_many_traits, (int32_t)s->id);
            return nullptr;
        }
    }

    // 1. The working table, seeded with the inherited names.
    TraitTable table;
    // Both starting sizes are powers of two, as the probing requires. Inherited names may push the
    // table past them; table_set grows it then.
    table_init(&table, vm, count > 16 ? 64 : 16);
    uint32_t base_method_names = base_names ? base_names->method_name_count : 0;
    uint32_t base_slot_names = base_names ? base_names->slot_name_count : 0;
    uint32_t alias_count = 0;
    // The names of an interface stand only for being present, so they get a fixed mark whose sign
    // tells slots from methods. For a class the real number is stored: inherited slot 4 as 5,
    // inherited method 3 as -4.
    if (base_names) {
        for (uint32_t i = 0; i < base_slot_names; i++)
            if (base_names->slot_names[i]) table_set(&table, base_names->slot_names[i], interface ? 1 : base_names->slot_numbers[i] + 1);
        for (uint32_t i = 0; i < base_method_names; i++)
            if (base_names->method_names[i]) table_set(&table, base_names->method_names[i], interface ? -1 : ~(int32_t)base_names->method_numbers[i]);
        // Runs after the loops above, so an alias entry replaces any equal name. alias_count feeds
        // the capacities of both name lists, where the same aliases are added again in steps 6-7.
        if (protected_alias) {
            for (uint32_t i = 0; i < base_slot_names; i++) {
                As3QName *q = base_names->slot_names[i];
                if (!q || q->ns != base_class->protected_ns) continue;
                table_set(&table, as3vm_find_qname(vm, q->name, cls->protected_ns, 1), interface ? 2 : base_names->slot_numbers[i] + 1);
                alias_count++;
            }
            for (uint32_t i = 0; i < base_method_names; i++) {
                As3QName *q = base_names->method_names[i];
                if (!q || q->ns != base_class->protected_ns) continue;
                table_set(&table, as3vm_find_qname(vm, q->name, cls->protected_ns, 1), interface ? -2 : ~(int32_t)base_names->method_numbers[i]);
                alias_count++;
            }
        }
    }
    // Numbering continues where the base ended, so an inherited number means the same member in
    // every subclass.
    uint32_t slot_count = base_slots, method_count = base_methods;
    uint32_t map_size = base ? base->method_map_size : 0;
    uint32_t hidden_count = base ? base->hidden_count : 0;

    // 2. Sizes from the list.
    uint32_t new_range = count;
    for (uint32_t i = 0; i < count; i++) {
        As3TraitSpec *s = &specs[i];
        if (is_method_kind(s->kind) && s->id + 1 > map_size) map_size = s->id + 1;
        if (s->kind == AS3_TRAIT_HIDDEN && s->id > hidden_count) hidden_count = s->id;
        if (is_slot_kind(s->kind) && s->id > base_slots && s->id - base_slots > new_range) new_range = s->id - base_slots;
    }
    // Maps a dispatch id to a method number + 1, with 0 for an unused id. Id 0 means that a trait
    // has none, so entry 0 is never filled. The base's part is copied to let step 3 compare
    // redeclared ids with it.
    uint16_t *dispatch = (uint16_t *)arena_zero(vm, sizeof(uint16_t) * (map_size ? map_size : 1), LUMO_MEM_AS3_CLASS_TRAITS_METHODMAP);
    if (base_names && base_names->dispatch_map && base && base->method_map_size) memcpy(dispatch, base_names->dispatch_map, sizeof(uint16_t) * base->method_map_size);
    // One flag per new slot place, indexed by slot - base_slots.
    uint8_t *taken = (uint8_t *)scratch(vm, new_range + 1);
    memset(taken, 0, new_range + 1);
    // The slot or method number chosen for each trait, kept for step 10. Entries of hidden traits
    // are left unset, and step 10 skips those traits before reading them.
    uint32_t *numbers = (uint32_t *)scratch(vm, sizeof(uint32_t) * (count + 1));
    int32_t has_getters = 0, has_setters = 0;
    uint32_t next_free = 0;
    const char *failure = nullptr;
    // These must be declared before the first goto: C++ does not allow a jump past an initialised
    // variable into its scope. For the same reason the steps after the slot limit have a block of
    // their own.
    As3Class **interfaces = nullptr;
    uint32_t interface_total = 0;
    As3Traits *t = nullptr;

    // 3. Numbers.
    for (uint32_t i = 0; i < count && !failure; i++) {
        As3TraitSpec *s = &specs[i];
        s->inherited = 0;
        if (interface) {
            // Only the first trait of a name sets the mark. Interfaces use no numbers, and 0xFFFF
            // fills their place.
            if (s->qname && !table_get(&table, s->qname)) table_set(&table, s->qname, is_method_kind(s->kind) ? -1 : 1);
            numbers[i] = 0xFFFF;
            continue;
        }
        if (is_method_kind(s->kind)) {
            if (is_getter_kind(s->kind)) has_getters = 1;
            if (is_setter_kind(s->kind)) has_setters = 1;
            // A name that already has a method number keeps it, which is what makes an override.
            // It also pairs accessors: after 5 inherited methods a new getter takes number 5 and
            // stores -6, and the setter of the same name finds -6 and gets 5 again. So inherited
            // can also mean numbered earlier in this same list, and step 10 then adds the name
            // only once.
            int32_t stored = table_get(&table, s->qname);
            uint32_t number;
            if (is_method_value(stored)) {
                s->inherited = 1;
                number = (uint32_t)~stored;
            } else {
                number = method_count++;
                if (s->qname) table_set(&table, s->qname, ~(int32_t)number);
            }
            if (s->id) {
                // An id may be repeated only for the same method number, as with an override or
                // the second accessor of a pair. Pointing it at another method would redirect
                // calls made through that id.
                if (dispatch[s->id] != 0 && dispatch[s->id] != number + 1) failure = k_mismatched_or_repeated;
                dispatch[s->id] = (uint16_t)(number + 1);
            }
            numbers[i] = number;
            if (method_count >= MAX_METHODS) failure = k_many_methods;
            continue;
        }
        // Hidden traits only raise hidden_count in step 2; they have no name entry and no slot
        // number, and their offsets come in step 11.
        if (s->kind == AS3_TRAIT_HIDDEN) continue;
        int32_t stored = table_get(&table, s->qname);
        uint32_t slot;
        if (is_slot_value(stored)) {
            // Slot ids count from 1, just as the table stores slot + 1, so the two compare
            // directly. An id of 0 leaves the choice to the layout and accepts the inherited slot.
            if (s->id && s->id != (uint32_t)stored) {
                failure = k_mismatched;
                break;
            }
            s->inherited = 1;
            slot = (uint32_t)stored - 1;
        } else {
            if (s->id) {
                slot = s->id - 1;
                // An id within the inherited slots would silently take one of them over.
                if (slot < base_slots || taken[slot - base_slots]) {
                    failure = k_reused;
                    break;
                }
            } else {
                while (next_free < new_range && taken[next_free]) next_free++;
                // A trait without an id takes the first free place. One always exists, since the
                // range is at least the trait count. Traits are handled in list order, so a later
                // explicit id that names the place just taken fails as reused.
                slot = base_slots + next_free;
            }
            if (slot >= base_slots + new_range) {
                failure = k_largest_slot;
                break;
            }
            // next_free is not advanced here; the flag makes the search above step over the place
            // next time.
            taken[slot - base_slots] = 1;
            if (s->qname) table_set(&table, s->qname, (int32_t)slot + 1);
        }
        numbers[i] = slot;
        // The count is the highest used slot plus one. Explicit ids can leave gaps, and such slots
        // still get a descriptor, an offset and an undefined default.
        if (slot + 1 > slot_count) slot_count = slot + 1;
    }
    if (failure) goto fail;
    // 4. The slot limit.
    if (slot_count >= MAX_SLOTS) {
        lumo_report(vm->player, LUMO_ERROR_LOAD, k_many_traits, (int32_t)slot_count);
        // The message with the number is already out, so this label skips the one that reports
        // through failure.
        goto fail_reported;
    }

    {
        // 5. Interface members that the class implements under another name.
        uint32_t interface_members = 0;
        if (instance_side && !interface && cls) {
            interface_total = collect_interfaces(vm, cls, &interfaces);
            for (uint32_t k = 0; k < interface_total; k++) {
                As3Traits *it = interfaces[k]->instance_traits;
                if (!it || !it->names) continue;
                const As3TraitNames *in = it->names;
                for (uint32_t pass = 0; pass < 2; pass++) {
                    uint32_t n = pass ? in->slot_name_count : in->method_name_count;
                    for (uint32_t j = 0; j < n; j++) {
                        As3QName *member = pass ? in->slot_names[j] : in->method_names[j];
                        // A member already in the table needs nothing: the class has that exact
                        // name, or an earlier interface left a placeholder for it. A member
                        // without an implementation is passed over and gets no entry.
                        if (!member || table_get(&table, member)) continue;
                        int32_t v = 0;
                        if (implementation_of(vm, &table, member, cls, &v)) {
                            table_set(&table, member, TABLE_PLACEHOLDER);
                            interface_members++;
                        }
                    }
                }
            }
        }

        // 6-7. The records, with the inherited part copied.
        t = new_traits(vm, slot_count);
        t->owner = cls;
        t->slot_count = (uint16_t)slot_count;
        t->method_count = (uint16_t)method_count;
        t->method_map_size = (uint16_t)map_size;
        t->hidden_count = (uint16_t)hidden_count;
        As3TraitNames *names = (As3TraitNames *)arena_zero(vm, sizeof(As3TraitNames), LUMO_MEM_AS3_CLASS_TRAITS_TRAITNAMES);
        t->names = names;
        names->dispatch_map = dispatch;
        names->hidden_count = (uint16_t)hidden_count;
        // Upper bounds, not exact sizes: each list gets room as if all traits, aliases and
        // interface members belonged to it.
        uint32_t method_name_capacity = base_method_names + count + alias_count + interface_members;
        uint32_t slot_name_capacity = base_slot_names + count + alias_count + interface_members;
        NameList methods_list = {(As3QName **)arena_zero(vm, sizeof(As3QName *) * method_name_capacity, LUMO_MEM_AS3_CLASS_TRAITS_METHODNAMES),
                                 (uint16_t *)arena_zero(vm, 2 * method_name_capacity, LUMO_MEM_AS3_CLASS_TRAITS_METHODNAMES), 0,
                                 method_name_capacity};
        NameList slots_list = {(As3QName **)arena_zero(vm, sizeof(As3QName *) * slot_name_capacity, LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMES),
                               (uint16_t *)arena_zero(vm, 2 * slot_name_capacity, LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMES), 0,
                               slot_name_capacity};
        names->slot_qnames = (As3QName **)arena_zero(vm, sizeof(As3QName *) * slot_count, LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMEMAP);
        names->slot_defaults = (As3Value *)arena_zero(vm, sizeof(As3Value) * slot_count, LUMO_MEM_AS3_CLASS_TRAITS_SLOTNAMEMAP);
        t->methods = (As3Value *)arena_zero(vm, sizeof(As3Value) * method_count, LUMO_MEM_AS3_CLASS_TRAITS_TRAITMETHODS);
        t->method_map = (As3Value *)arena_zero(vm, sizeof(As3Value) * map_size, LUMO_MEM_AS3_CLASS_TRAITS_METHODTABLE);
        // Filled with undefined rather than left zero, so that a number without a method, such as
        // one used only by accessors, does not read as a value.
        for (uint32_t i = 0; i < method_count; i++) t->methods[i] = AS3_UNDEFINED;
        for (uint32_t i = 0; i < map_size; i++) t->method_map[i] = AS3_UNDEFINED;
        if (base_names) {
            // Inherited names keep their order and numbers, followed by the protected aliases,
            // then interface aliases and the class's own names.
            for (uint32_t i = 0; i < base_method_names; i++) name_list_add(&methods_list, base_names->method_names[i], base_names->method_numbers[i]);
            for (uint32_t i = 0; i < base_slot_names; i++) name_list_add(&slots_list, base_names->slot_names[i], base_names->slot_numbers[i]);
            if (protected_alias) {
                for (uint32_t i = 0; i < base_method_names; i++) {
                    As3QName *q = base_names->method_names[i];
                    if (q && q->ns == base_class->protected_ns)
                        name_list_add(&methods_list, as3vm_find_qname(vm, q->name, cls->protected_ns, 1), base_names->method_numbers[i]);
                }
                for (uint32_t i = 0; i < base_slot_names; i++) {
                    As3QName *q = base_names->slot_names[i];
                    if (q && q->ns == base_class->protected_ns)
                        name_list_add(&slots_list, as3vm_find_qname(vm, q->name, cls->protected_ns, 1), base_names->slot_numbers[i]);
                }
            }
        }
        if (base) {
            if (base->methods && base_methods) memcpy(t->methods, base->methods, sizeof(As3Value) * base_methods);
            // The copied offsets do not last: step 11 assigns every slot anew, inherited ones
            // included. State and type are what is kept here, and step 10 checks the state on a
            // redeclaration.
            for (uint32_t i = 0; i < base_slots; i++) t->slots[i] = base->slots[i];
            // Class's own names record (the registry's copy) carries method names only.
            if (base_names && base_slots && base_names->slot_qnames) {
                memcpy(names->slot_qnames, base_names->slot_qnames, sizeof(As3QName *) * base_slots);
                memcpy(names->slot_defaults, base_names->slot_defaults, sizeof(As3Value) * base_slots);
            }
        }
        // Accessor tables: shared with the base unless this class declares its own.
        if (has_getters) {
            // The table is indexed by method number and so sized for all methods, although most
            // entries may be null. A shared table keeps the smaller count of the base, so readers
            // must compare a number with getter_count before using it.
            t->getter_count = (uint16_t)method_count;
            t->getters = (As3Method **)arena_zero(vm, sizeof(As3Method *) * method_count, LUMO_MEM_AS3_CLASS_TRAITS_GETTERS);
            if (base && base->getters && base->getter_count) memcpy(t->getters, base->getters, sizeof(As3Method *) * base->getter_count);
        } else if (base) {
            t->getter_count = base->getter_count;
            t->getters = base->getters;
        }
        if (has_setters) {
            t->setter_count = (uint16_t)method_count;
            t->setters = (As3Method **)arena_zero(vm, sizeof(As3Method *) * method_count, LUMO_MEM_AS3_CLASS_TRAITS_SETTERS);
            if (base && base->setters && base->setter_count) memcpy(t->setters, base->setters, sizeof(As3Method *) * base->setter_count);
        } else if (base) {
            t->setter_count = base->setter_count;
            t->setters = base->setters;
        }

        // 8. Interface aliases resolved to their implementations.
        for (uint32_t k = 0; k < interface_total; k++) {
            As3Traits *it = interfaces[k]->instance_traits;
            if (!it || !it->names) continue;
            const As3TraitNames *in = it->names;
            for (uint32_t pass = 0; pass < 2; pass++) {
                uint32_t n = pass ? in->slot_name_count : in->method_name_count;
                for (uint32_t j = 0; j < n; j++) {
                    As3QName *member = pass ? in->slot_names[j] : in->method_names[j];
                    // Handles just the members marked in step 5. Setting TABLE_RESOLVED afterwards
                    // keeps a member reached through two interfaces from being listed twice.
                    if (!member || table_get(&table, member) != TABLE_PLACEHOLDER) continue;
                    int32_t v = 0;
                    // Finds the same result as in step 5, since only markers were written in
                    // between and those are never accepted. The alias gets the number of the
                    // implementation, not one of its own.
                    implementation_of(vm, &table, member, cls, &v);
                    if (is_method_value(v)) name_list_add(&methods_list, member, (uint32_t)~v);
                    else if (is_slot_value(v)) name_list_add(&slots_list, member, (uint32_t)v - 1);
                    table_set(&table, member, TABLE_RESOLVED);
                }
            }
        }

        // 9. New slots.
        for (uint32_t i = base_slots; i < slot_count; i++) {
            // AS3_SLOT_NEW tells step 10 that nothing has claimed the slot yet; inherited slots
            // carry the state of their last declaration instead.
            t->slots[i].state = AS3_SLOT_NEW;
            names->slot_defaults[i] = AS3_UNDEFINED;
        }

        // 10. The class's own traits.
        As3Class *class_class = vm->core_classes[AS3_CORE_CLASS];
        As3Class *function_class = vm->core_classes[AS3_CORE_FUNCTION];
        for (uint32_t i = 0; i < count && !failure; i++) {
            As3TraitSpec *s = &specs[i];
            if (interface) {
                if (s->qname) {
                    if (is_method_kind(s->kind)) name_list_add(&methods_list, s->qname, 0xFFFF);
                    else if (s->kind != AS3_TRAIT_HIDDEN) name_list_add(&slots_list, s->qname, 0xFFFF);
                }
                continue;
            }
            if (s->kind == AS3_TRAIT_HIDDEN) continue;
            uint32_t number = numbers[i];
            if (is_method_kind(s->kind)) {
                if (!s->inherited && s->qname) name_list_add(&methods_list, s->qname, number);
                As3Method *m = nullptr;
                // Native traits bring their method along, while those of a loaded file are fetched
                // by index through as3vm_abc_layout. Its functions may be unset, so each is tested
                // before use, and the method then stays null.
                if (s->kind >= AS3_TRAIT_NATIVE_METHOD) {
                    m = s->method;
                } else if (as3vm_abc_layout.method_of) {
                    m = as3vm_abc_layout.method_of(file, (uint32_t)s->index, s->qname);
                }
                if (m) {
                    // The method learns its place here, so a method record can belong to only one
                    // layout at a time: a second one would overwrite both fields.
                    m->declaring_class = cls;
                    m->method_number = (uint16_t)number;
                    // Natives of classes with native data check their receiver (instance side only).
                    if (instance_side && cls && m->header.extra != AS3_METHOD_COMPILED &&
                        (cls->instance_size > sizeof(As3TraitObject) || cls->type_code == AS3_KIND_ARRAY ||
                         cls->type_code == AS3_KIND_DICTIONARY || cls->type_code == AS3_KIND_DISPATCHER))
                        m->receiver_check = 1;
                }
                // Accessors go to their own tables and leave methods[number] alone. A getter and
                // setter of one name share the number, and overriding one of them keeps the
                // inherited other.
                if (is_getter_kind(s->kind)) {
                    if (number < t->getter_count) t->getters[number] = m;
                } else if (is_setter_kind(s->kind)) {
                    if (number < t->setter_count) t->setters[number] = m;
                } else {
                    t->methods[number] = m ? as3_method_value(m) : AS3_UNDEFINED;
                }
                continue;
            }
            // Slots.
            if (!s->inherited && s->qname) name_list_add(&slots_list, s->qname, number);
            // A redeclared slot takes the new name at its number, although the name lists keep the
            // inherited entry and gain no second one.
            names->slot_qnames[number] = s->qname;
            As3SlotDescriptor *d = &t->slots[number];
            As3Value value = AS3_UNDEFINED;
            // The state of an inherited slot limits what may redeclare it: a variable may follow a
            // variable, a function may follow a variable, a class may follow a class, and a
            // constant needs a new slot. On a failure the break leaves only the switch, and the
            // loop condition then ends the loop.
            switch (s->kind) {
            case AS3_TRAIT_SLOT:
            case AS3_TRAIT_CONST:
                if (s->kind == AS3_TRAIT_SLOT && d->state != AS3_SLOT_NEW && d->state != AS3_SLOT_VARIABLE) failure = k_slot_redefined;
                if (s->kind == AS3_TRAIT_CONST && d->state != AS3_SLOT_NEW) failure = k_const_redefined;
                if (failure) break;
                d->state = s->kind == AS3_TRAIT_CONST ? AS3_SLOT_CONSTANT : AS3_SLOT_VARIABLE;
                d->type = as3vm_abc_layout.type_of ? as3vm_abc_layout.type_of(file, (uint32_t)s->type_index) : nullptr;
                // The type has to be resolved first, because it decides the default when the trait
                // gives no value.
                value = as3vm_trait_default_value(file, s->value_kind, (uint32_t)s->index, d->type);
                if (value == AS3_NONE) failure = k_invalid_constant;
                break;
            case AS3_TRAIT_CLASS:
                if (d->state != AS3_SLOT_NEW && d->state != AS3_SLOT_CLASS) {
                    failure = k_class_redefined;
                    break;
                }
                d->state = AS3_SLOT_CLASS;
                d->type = class_class;
                value = as3vm_abc_layout.class_object_of ? as3vm_abc_layout.class_object_of(file, (uint32_t)s->index) : AS3_NULL;
                break;
            case AS3_TRAIT_FUNCTION: {
                if (d->state != AS3_SLOT_NEW && d->state != AS3_SLOT_VARIABLE) {
                    failure = k_function_redefined;
                    break;
                }
                // A function trait becomes an ordinary variable that starts with the method value,
                // so a later variable declaration may replace it.
                d->state = AS3_SLOT_VARIABLE;
                d->type = function_class;
                As3Method *m = as3vm_abc_layout.method_of ? as3vm_abc_layout.method_of(file, (uint32_t)s->index, s->qname) : nullptr;
                value = m ? as3_method_value(m) : AS3_UNDEFINED;
                break;
            }
            case AS3_TRAIT_NATIVE_VARIABLE:
                d->state = AS3_SLOT_VARIABLE;
                d->type = s->type_class;
                value = s->value;
                break;
            case AS3_TRAIT_NATIVE_CONST:
                if (d->state != AS3_SLOT_NEW) {
                    failure = k_const_redefined;
                    break;
                }
                d->state = AS3_SLOT_CONSTANT;
                d->type = s->type_class;
                value = s->value;
                break;
            default:
                break;
            }
            names->slot_defaults[number] = value;
        }
        if (failure) goto fail;
        // The lists become visible in the record only now, after the last check. The property hash
        // in step 13 is built from them, so they must be set before it.
        names->method_names = methods_list.names;
        names->method_numbers = methods_list.numbers;
        names->method_name_count = (uint16_t)methods_list.count;
        names->slot_names = slots_list.names;
        names->slot_numbers = slots_list.numbers;
        names->slot_name_count = (uint16_t)slots_list.count;

        // 14. The method map by dispatch id.
        for (uint32_t d = 1; d < map_size; d++)
            if (dispatch[d] && dispatch[d] - 1u < method_count) t->method_map[d] = t->methods[dispatch[d] - 1];

        if (interface) {
            // 15. Interfaces hold names only.
            t->property_hash = vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
        } else {
            // 11. Offsets: native data, raw Number words, then the traced hidden slots and other slots.
            As3Class *number_class = vm->core_classes[AS3_CORE_NUMBER];
            // Counts 8-byte words behind the object head; word w lies at byte offset (w + 5) * 8.
            // Native data comes first: 16 bytes beyond the trait object make word 2, and the first
            // slot then lies at offset 56.
            uint32_t word = 0;
            if (instance_side && cls && cls->instance_size > sizeof(As3TraitObject))
                word = (cls->instance_size - (uint32_t)sizeof(As3TraitObject)) / 8;
            // Raw Number words precede the traced ones so that the collector needs only one
            // boundary. A subclass can therefore move an inherited slot: a lone object slot lies
            // at offset 40 in the base, but if the subclass adds a Number, that one takes 40 and
            // the object slot moves to 48. Slot numbers hold across a hierarchy, offsets only for
            // one class's traits.
            for (uint32_t i = 0; i < slot_count; i++)
                if (number_class && t->slots[i].type == number_class) t->slots[i].offset = (uint16_t)((word++ + 5) * 8);
            uint32_t first_traced = word;
            if (hidden_count) {
                t->hidden_offsets = (uint16_t *)arena_zero(vm, 2 * hidden_count, LUMO_MEM_AS3_CLASS_TRAITS_TRAITOFFSET);
                for (uint32_t i = 0; i < hidden_count; i++) t->hidden_offsets[i] = (uint16_t)((word++ + 5) * 8);
            }
            for (uint32_t i = 0; i < slot_count; i++)
                if (!number_class || t->slots[i].type != number_class) t->slots[i].offset = (uint16_t)((word++ + 5) * 8);
            // instance_words includes the native words, traced_words only those from first_traced
            // to the end. visit_traits relies on the traced words being the last ones.
            t->instance_words = (uint16_t)word;
            t->traced_words = (uint16_t)(word - first_traced);

            // 12. The instance template.
            t->instance_template = (As3Value *)arena_zero(vm, sizeof(As3Value) * (word ? word : 1), LUMO_MEM_AS3_CLASS_TRAITS_TRAITINIT);
            for (uint32_t i = 0; i < hidden_count; i++) t->instance_template[t->hidden_offsets[i] / 8 - 5] = AS3_UNDEFINED;
            for (uint32_t i = 0; i < slot_count; i++) {
                As3Value v = names->slot_defaults[i];
                As3Value *at = &t->instance_template[t->slots[i].offset / 8 - 5];
                if (number_class && t->slots[i].type == number_class) {
                    // The word of a Number slot holds the bits of a double, not a tagged value. A
                    // small integer is converted, a Number object is unpacked, and anything else,
                    // such as undefined, gives 0.
                    double d = 0;
                    if (as3_is_small_int(v)) d = as3_small_int(v);
                    else if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) d = ((As3Number *)as3_to_object(v))->value;
                    memcpy(at, &d, 8);
                } else {
                    *at = v;
                }
            }

            // 13. The property hash: shared by every instance until its first write; a class keeps its
            // own sealing (a sealed class over a sealed base stays sealed).
            uint8_t extra = same_sealing ? AS3_TABLE_SHARED : 0;
            if (cls && instance_side) extra = (uint8_t)(AS3_TABLE_SHARED | ((cls->flags & AS3_CLASS_SEALED) ? AS3_TABLE_SEALED : 0));
            t->property_hash = build_property_hash(vm, t, extra);
        }
    }
    table_free(&table);
    return t;

fail:
    // Nothing is freed by hand: records already made stay in the player's arena, unreferenced by
    // the class because null is returned.
    verify_fail(vm, failure);
fail_reported:
    table_free(&table);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Class initialisation

static As3Value new_prototype(As3Vm *vm, As3Class *cls) {
    As3Traits *traits = new_traits(vm, 0);
    traits->owner = cls;
    traits->names = (As3TraitNames *)arena_zero(vm, sizeof(As3TraitNames), LUMO_MEM_AS3_CLASS_TRAITS_TRAITNAMES);
    traits->property_hash = vm->empty_tables[AS3_EMPTY_TABLE_OBJECTS];
    As3Value proto = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, AS3_TRAIT_HEAD_WORDS, 0, nullptr);
    As3TraitObject *o = as3_trait_object(proto);
    o->header.spare = AS3_PROTOTYPE_MARK;
    o->traits = traits;
    o->call_or_hash = 0;
    o->table = traits->property_hash;
    return proto;
}

// Returns 1 on success and 0 when either side fails to lay out, which has been reported by then.
// With a null builder the class adds nothing to its base and gets no prototype; the caller has to
// supply one, as as3vm_make_vector_class does.
int32_t as3vm_init_class(struct As3AbcFile *file, As3Vm *vm, As3Class *cls, const As3ClassBuilder *builder) {
    As3Class *base = cls->base;
    const As3InstanceDescription *inst = builder ? builder->instance_side : nullptr;
    const As3ClassDescription *stat = builder ? builder->class_side : nullptr;
    cls->built = 1;
    // 1. Flags.
    uint32_t flags = AS3_CLASS_ALWAYS;
    // While the registry builds its Flash part, classes get the flag directly. Once the registry
    // is done, a class has it only if its base does, so user subclasses of Flash classes are
    // marked too.
    if (vm->registry_build_state == AS3_BUILD_FLASH) flags |= AS3_CLASS_FLASH;
    else if (vm->registry_build_state == AS3_BUILD_DONE && base) flags |= base->flags & AS3_CLASS_FLASH;
    if (inst) {
        if (inst->flags & AS3_INSTANCE_SEALED) flags |= AS3_CLASS_SEALED;
        if (inst->flags & AS3_INSTANCE_INTERFACE) flags |= AS3_CLASS_INTERFACE;
    }
    cls->flags = (uint8_t)flags;
    int32_t interface = (flags & AS3_CLASS_INTERFACE) != 0;
    // 2-3. Type code, finaliser and native size from the base.
    cls->type_code = (uint8_t)(interface ? (uint32_t)AS3_KIND_INTERFACE : base ? (uint32_t)base->type_code : (uint32_t)AS3_KIND_OBJECT);
    // A native finaliser of the base replaces the one of this class.
    if (base && base->native_finalizer) cls->native_finalizer = base->native_finalizer;
    // An instance must have room for the native data of the base, so a smaller or unset size is
    // raised. This comes before the layout, which places the slots behind that data.
    if (base && cls->instance_size < base->instance_size) cls->instance_size = base->instance_size;
    // 4. Same sealing as the base.
    int32_t same_sealing = !(base && !interface && ((base->flags ^ flags) & AS3_CLASS_SEALED));
    // 5-6. Both sides.
    As3Traits *it = as3vm_build_traits(file, vm, base ? base->instance_traits : nullptr, inst ? inst->count : 0,
                                       inst ? inst->traits : nullptr, cls, 1, interface, same_sealing);
    if (!it) return 0;
    cls->instance_traits = it;
    if (!same_sealing && !interface) {
        As3ValueArray *hash = as3_table(it->property_hash);
        // The fast path returns a clone of the base's hash with the old sealing, so the flags are
        // set here. After a full layout this writes the same flags again.
        hash->header.extra = (uint8_t)(AS3_TABLE_SHARED | ((flags & AS3_CLASS_SEALED) ? AS3_TABLE_SEALED : 0));
    }
    As3Class *class_class = vm->core_classes[AS3_CORE_CLASS];
    // The static side is laid over the instance traits of Class, not over the statics of the base,
    // so static members are not inherited here. While Class itself is being built it has no such
    // traits yet, and the base is null.
    As3Traits *ct = as3vm_build_traits(file, vm, class_class && class_class != cls ? class_class->instance_traits : nullptr,
                                       stat ? stat->count : 0, stat ? stat->traits : nullptr, cls, 0, 0, 1);
    if (!ct) return 0;
    ct->owner = cls;
    cls->class_traits = ct;
    // 7. The prototype, with the public aliases of methods registered in another namespace.
    if (builder) {
        // The prototype stays on the root stack while its table grows: the class may not be a root yet.
        As3Value *slot = vm->root_top;
        // The pushed prototype is slot[0]. It is read from the stack at each use and not held in a
        // local, since an allocation may move the object.
        as3vm_root_push(vm, new_prototype(vm, cls));
        if (inst && vm->method_namespace && vm->method_namespace != vm->public_namespace) {
            for (uint32_t i = 0; i < inst->count; i++) {
                As3TraitSpec *s = &inst->traits[i];
                // Only native methods get an alias; accessors and slots are skipped. The public
                // name is hidden from enumeration right after it is added.
                if (s->kind != AS3_TRAIT_NATIVE_METHOD || !s->qname || s->qname->ns != vm->method_namespace || !s->method) continue;
                As3QName *q = as3vm_find_qname(vm, s->qname->name, vm->public_namespace, 1);
                as3vm_table_put_name(vm, slot[0], q, as3_method_value(s->method));
                as3vm_dyntable_set_dontenum(vm, slot[0], q);
            }
        }
        cls->prototype = slot[0];
        // Popped only after the class holds the prototype, which is then announced as a changed
        // root.
        vm->root_top = slot;
        as3vm_class_roots_changed(vm);
    } else {
        cls->prototype = AS3_UNDEFINED;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Vector.<T>

As3Class *as3vm_make_vector_class(As3Vm *vm, As3Class *element) {
    if (!element) return nullptr;
    if (element->vector_class) return element->vector_class;
    As3Class *vector = vm->core_classes[AS3_CORE_VECTOR];
    if (!vector) return nullptr;
    As3Class *cls = (As3Class *)arena_zero(vm, sizeof(As3Class), LUMO_MEM_AS3_CLASS_STRUCT);
    cls->base = vector;
    cls->qname = vector->qname;
    cls->instance_size = vector->instance_size;
    // Without a builder the new class adds no traits of its own, and its prototype is replaced
    // below by the one of Vector, which all element types share.
    if (!as3vm_init_class(nullptr, vm, cls, nullptr)) return nullptr;
    cls->element_class = element;
    // Besides caching the class, this link is how visit_class_chain reaches it from its element.
    // It is made before the allocations that follow, which need the new class's values to be
    // found.
    element->vector_class = cls;
    lumo_new_class_object(vm, cls);
    cls->prototype = vector->prototype;
    // Static code of the new class sees the scope of Vector's instances; a chain of 0 stands for
    // none.
    cls->class_traits->scope_chain = vector->instance_traits ? vector->instance_traits->scope_chain : 0;
    // The instance chain: Vector's chain with this class object appended.
    As3Value chain = cls->class_traits->scope_chain;
    int32_t n = chain ? ((As3ValueArray *)as3_to_object(chain))->count : 0;
    As3Value array = lumo_new_array_storage(vm, (uint32_t)n + 1, n + 1);
    As3ValueArray *a = (As3ValueArray *)as3_to_object(array);
    chain = cls->class_traits->scope_chain;  // re-read: the allocation may have moved it
    for (int32_t i = 0; i < n; i++) as3_array_values(a)[i] = as3_array_values((As3ValueArray *)as3_to_object(chain))[i];
    // The class object was made by lumo_new_class_object above, so that call must come first. With
    // a chain of 2 entries the new one has 3, and the class object is at index 2.
    as3_array_values(a)[n] = cls->class_object;
    cls->instance_traits->scope_chain = array;
    as3vm_class_roots_changed(vm);
    return cls;
}

// ---------------------------------------------------------------------------------------------------------
// The temporary load arena

void as3vm_release_temp_arena(As3Vm *vm) {
    // Everything from scratch memory dies here, so no layout may be under way. With the pointer
    // cleared, later layouts fall back to the player's arena.
    if (vm->load_arena) lumo_arena_destroy(vm->load_arena);
    vm->load_arena = nullptr;
}

void *as3vm_temp_alloc(As3Vm *vm, LumoArena *arena, uint32_t size, uint32_t category) {
    (void)category;
    // A null arena stands for the load arena. If that is missing too, the request ends as out of
    // memory like a failed allocation.
    if (!arena) arena = vm->load_arena;
    void *p = arena ? lumo_arena_alloc_aligned(arena, size ? size : 1, 8) : nullptr;
    if (!p) lumo_raise(vm->player, LUMO_ERROR_OUT_OF_MEMORY);
    return p;
}

// ---------------------------------------------------------------------------------------------------------
// Class relations

As3Class *as3vm_class_of_object(As3Value object) {
    if (!as3_is_trait_object(object)) return nullptr;
    // A class object's traits are its class's static side: it is no instance of that class.
    if (as3_kind_of(object) == AS3_KIND_CLASS_OBJECT) return nullptr;
    // The owner is the class whose layout made the traits; the fast path sets it as well, so even
    // a subclass that adds nothing is told apart from its base.
    As3Traits *t = as3_trait_object(object)->traits;
    return t ? t->owner : nullptr;
}

// The counterpart of as3vm_class_of_object: accepts class objects alone and gives the class they
// stand for.
As3Class *as3vm_class_of_class_object(As3Value object) {
    if (!as3_is_object(object) || as3_kind_of(object) != AS3_KIND_CLASS_OBJECT) return nullptr;
    As3Traits *t = as3_trait_object(object)->traits;
    return t ? t->owner : nullptr;
}

// A class derives from itself, and a null cls gives 0. Interfaces are not considered.
int32_t as3vm_class_derives(const As3Class *cls, const As3Class *base) {
    for (; cls; cls = cls->base)
        if (cls == base) return 1;
    return 0;
}

// Follows the interfaces that cls lists and, by recursion, those they extend. It does not climb to
// base classes, which as3vm_class_inherits does in its own loop, and cls must not be null.
int32_t as3vm_class_implements(const As3Class *cls, const As3Class *interface) {
    if (cls == interface) return 1;
    for (uint32_t i = 0; i < cls->interface_count; i++)
        if (cls->interfaces[i] && as3vm_class_implements(cls->interfaces[i], interface)) return 1;
    return 0;
}

// Tells whether the object is an instance of cls or of something derived from it. Values that are
// no trait objects, and class objects, give 0, as does a null cls.
int32_t as3vm_class_inherits(As3Value object, As3Class *cls) {
    As3Class *k = as3vm_class_of_object(object);
    if (!k || !cls) return 0;
    if (cls->type_code != AS3_KIND_INTERFACE) return as3vm_class_derives(k, cls);
    // Each class lists only the interfaces it declares itself, so the bases have to be searched as
    // well.
    for (; k; k = k->base)
        for (uint32_t i = 0; i < k->interface_count; i++)
            if (k->interfaces[i] && as3vm_class_implements(k->interfaces[i], cls)) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Collector roots of classes

static void visit_traits(As3Vm *vm, As3Traits *t, As3SlotVisitor visitor) {
    if (!t) return;
    // The visitor gets the address of the field, not the value, so it can update the field if the
    // object has moved.
    if (as3_is_object(t->property_hash)) visitor(vm, &t->property_hash);
    if (t->scope_chain && as3_is_object(t->scope_chain)) visitor(vm, &t->scope_chain);
    // Interfaces and the traits of prototypes have no template, since only step 12 of a class
    // layout makes one.
    if (!t->instance_template) return;
    // Only the traced words of the template hold values (Number words hold raw doubles).
    for (uint32_t i = t->instance_words - t->traced_words; i < t->instance_words; i++)
        if (as3_is_object(t->instance_template[i])) visitor(vm, &t->instance_template[i]);
}

// Visits a class and the rest of its Vector-class chain, stopping at a class this visit has seen (its
// visit went through the rest of the chain already).
static void visit_class_chain(As3Vm *vm, As3Class *cls, As3SlotVisitor visitor, uint32_t visit) {
    for (; cls && cls->roots_visit != visit; cls = cls->vector_class) {
        // Marked before the values are visited, so a class met again during the same visit ends
        // the chain there.
        cls->roots_visit = visit;
        if (as3_is_object(cls->class_object)) visitor(vm, &cls->class_object);
        if (as3_is_object(cls->prototype)) visitor(vm, &cls->prototype);
        if (as3_is_object(cls->defining_script)) visitor(vm, &cls->defining_script);
        visit_traits(vm, cls->instance_traits, visitor);
        visit_traits(vm, cls->class_traits, visitor);
    }
}

static uint32_t next_roots_visit(As3Vm *vm) {
    // 0 is the number of no visit (zeroed records): skipped when the count wraps.
    if (++vm->gc.class_roots_visit == 0) vm->gc.class_roots_visit = 1;
    return vm->gc.class_roots_visit;
}

void as3vm_visit_class_roots(As3Vm *vm, As3Class *cls, As3SlotVisitor visitor) {
    // Takes a visit number of its own; reusing the last one would skip classes that the previous
    // visit had already marked.
    visit_class_chain(vm, cls, visitor, next_roots_visit(vm));
}

void as3vm_visit_all_class_roots(As3Vm *vm, As3SlotVisitor visitor) {
    // Core classes, registry entries and class-map entries are mostly the same records: each is visited
    // once.
    uint32_t visit = next_roots_visit(vm);
    // One number serves all three sources, which is what removes the repeats. Core classes not yet
    // built are null and end the chain loop at once.
    for (uint32_t i = 0; i < AS3_CORE_CLASS_COUNT; i++) visit_class_chain(vm, vm->core_classes[i], visitor, visit);
    for (uint32_t i = 0; i < vm->registry_count && i < AS3_REGISTRY_CAPACITY; i++)
        visit_class_chain(vm, vm->registry[i].cls, visitor, visit);
    if (vm->class_map.slots)
        for (int32_t i = 0; i < vm->class_map.capacity; i++)
            if (vm->class_map.slots[i].key) visit_class_chain(vm, vm->class_map.slots[i].cls, visitor, visit);
}
