// The class map (QName to class, for built-in and script classes), the registry of built-in classes by
// text name, and the ASCII name and static number helpers of the registration.
#include "swf_as3vm_registry.h"

#include "as3vm_props.h"


// Finds classes in two ways: by QName through the hash table in vm->class_map, and by plain text
// through a linear scan of vm->registry. Insertion checks the load and grows the table first, so
// the placing routine can count on a free slot; lookup and replacement then retrace the same probe
// path. The other helpers intern short texts into namespaces and QNames and box constant numbers,
// and the closing table fixes the registration order of the class rows.
const char as3_builtin_namespace_uri[] = "http://adobe.com/AS3/2006/builtin";

// ---------------------------------------------------------------------------------------------------------
// Class map: open addressing on the QName's hash word, keys compared by pointer

static uint32_t probe_step(uint32_t h) { return ((h >> 11) + h) | 1; }

// Overwrites the map without freeing an earlier slot array, so growth has to save that pointer
// first.
void as3vm_classmap_init(As3Vm *vm, uint32_t capacity) {
    As3ClassMap *map = &vm->class_map;
    map->count = 0;
    map->mask = (int32_t)(capacity - 1);
    map->capacity = (int32_t)capacity;
    // Three quarters of the capacity: 512 - 128 = 384.
    map->grow_limit = (int32_t)(capacity - (capacity >> 2));
    size_t bytes = (size_t)capacity * sizeof(As3ClassMapEntry);
    map->slots = (As3ClassMapEntry *)lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_AS3_INTERN_CLASSHASH,
                                                LUMO_HERE);
    // A null key marks a free slot and ends a lookup, so the array must start zeroed.
    memset(map->slots, 0, bytes);
}

// Does not check the load: the caller must leave a free slot, or the probe loop would never end.
static void classmap_put(As3ClassMap *map, As3QName *qname, As3Class *cls) {
    uint32_t h = qname->hash, mask = (uint32_t)map->mask;
    uint32_t i = h & mask;
    if (map->slots[i].key) {
        // The step is odd and the capacity a power of two, so the path reaches every slot before
        // repeating one. Hash 4096 starts at slot 0 of 512 and has step (2 + 4096) | 1 = 4099,
        // which moves it on by 3.
        uint32_t step = probe_step(h);
        do i = (i + step) & mask;
        while (map->slots[i].key);
    }
    map->slots[i].key = qname;
    map->slots[i].cls = cls;
    map->count++;
}

void as3vm_classmap_grow(As3Vm *vm) {
    As3ClassMap *map = &vm->class_map;
    As3ClassMapEntry *old = map->slots;
    uint32_t old_capacity = (uint32_t)map->capacity;
    as3vm_classmap_init(vm, old_capacity ? old_capacity * 2 : (uint32_t)AS3_CLASS_MAP_FIRST_CAPACITY);
    // A slot depends on the mask, so entries are placed anew, not copied. Those without a class
    // drop out, and the count, reset by the init call, ends as the number kept.
    for (uint32_t i = 0; i < old_capacity; i++)
        if (old[i].key && old[i].cls) classmap_put(map, old[i].key, old[i].cls);
    if (old) lumo_free(vm->player, old);
}

void as3vm_classmap_insert(As3Vm *vm, As3QName *qname, As3Class *cls) {
    // An unfilled map has count 0 and limit 0, so its first insertion allocates the table here.
    if (vm->class_map.count >= vm->class_map.grow_limit) as3vm_classmap_grow(vm);
    classmap_put(&vm->class_map, qname, cls);
}

As3Class *as3vm_classmap_find(As3Vm *vm, As3QName *qname) {
    const As3ClassMap *map = &vm->class_map;
    // A map that was never filled has no slot array to probe.
    if (!qname || map->capacity == 0) return nullptr;
    uint32_t h = qname->hash, mask = (uint32_t)map->mask, step = probe_step(h);
    // n limits the walk to one visit per slot, so the search ends even without a free slot.
    for (uint32_t i = h & mask, n = 0; n <= mask; i = (i + step) & mask, n++) {
        const As3ClassMapEntry *e = &map->slots[i];
        // A free slot proves absence, since placing the key would have used it.
        if (!e->key) return nullptr;
        if (e->key == qname) return e->cls;
    }
    return nullptr;
}

void as3vm_classmap_replace(As3Vm *vm, As3QName *qname, As3Class *cls) {
    As3ClassMap *map = &vm->class_map;
    if (!qname || map->capacity == 0) return;
    uint32_t h = qname->hash, mask = (uint32_t)map->mask, step = probe_step(h);
    for (uint32_t i = h & mask, n = 0; n <= mask; i = (i + step) & mask, n++) {
        As3ClassMapEntry *e = &map->slots[i];
        if (!e->key) return;
        if (e->key == qname) {
            // The key stays even when the new class is null, so probe paths running through this
            // slot remain unbroken.
            e->cls = cls;
            return;
        }
    }
}

static int32_t set_holds(const As3NamespaceSet *set, const As3Namespace *ns) {
    const As3Namespace *const *list = as3_set_namespaces(set);
    for (uint32_t i = 0; i < set->count; i++)
        if (list[i] == ns) return 1;
    return 0;
}

As3Class *as3vm_classmap_find_multiname(As3Vm *vm, As3Value name) {
    const As3ClassMap *map = &vm->class_map;
    switch (name & AS3_TAG_MASK) {
    case 0:
        return as3vm_classmap_find(vm, (As3QName *)(uintptr_t)name);
    case 1: {
        if (name == AS3_NAME_NONE) return nullptr;
        const As3Multiname *m = as3_word_multiname(name);
        if (as3vm_multiname_current(vm, m)) {
            // Candidates are tried in their stored order, each by a hash lookup; the first with a
            // class wins.
            As3QName *const *candidates = as3_multiname_candidates(m);
            for (int32_t i = 0; i < (int32_t)m->header.count; i++) {
                As3Class *cls = as3vm_classmap_find(vm, candidates[i]);
                if (cls) return cls;
            }
            return nullptr;
        }
        // Without current candidates the whole table is scanned. If several classes fit, slot
        // order decides, not the order of the set. Capacity 0 skips the loop.
        for (int32_t i = 0; i < map->capacity; i++) {
            const As3QName *key = map->slots[i].key;
            if (key && key->name == m->name && set_holds(m->set, key->ns)) return map->slots[i].cls;
        }
        return nullptr;
    }
    case 3: {
        if (!as3_is_name(name)) return nullptr;
        const As3InternedString *local = as3_name_interned(name);
        // A local name alone gives no QName hash to start from, hence the full scan.
        for (int32_t i = 0; i < map->capacity; i++) {
            const As3QName *key = map->slots[i].key;
            if (key && key->name == local) return map->slots[i].cls;
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Registry and names

As3Class *as3vm_find_builtin_class(As3Vm *vm, const char *name) {
    if (!name) return nullptr;
    for (uint32_t i = 0; i < vm->registry_count; i++)
        if (strcmp(vm->registry[i].name, name) == 0) return vm->registry[i].cls;
    return nullptr;
}

As3Class *as3vm_lookup_builtin_class(As3Vm *vm, const char *name) { return as3vm_find_builtin_class(vm, name); }

// Widens and interns an ASCII text; each byte becomes one unit, sign-extended.
static As3InternedString *intern_ascii(As3Vm *vm, const char *text) {
    lumo_char16 units[AS3_ASCII_NAME_MAX];
    int32_t n = 0;
    while (text[n] && n < AS3_ASCII_NAME_MAX) {
        // Byte 0xE9 becomes -23 and then unit 0xFFE9; values up to 0x7F are unchanged.
        units[n] = (lumo_char16)(int16_t)(int8_t)text[n];
        n++;
    }
    return as3vm_intern_string(vm, n, units, 1);
}

As3Namespace *as3vm_make_namespace_ascii(As3Vm *vm, uint32_t kind, const char *text) {
    return as3vm_find_namespace(vm, kind, intern_ascii(vm, text));
}

As3QName *as3vm_make_qname_ascii(As3Vm *vm, As3Namespace *ns, const char *text) {
    return as3vm_find_qname(vm, intern_ascii(vm, text), ns, 1);
}

As3Value as3vm_make_static_number(As3Vm *vm, double value) {
    As3Number *n = (As3Number *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3Number), 8,
                                                               LUMO_MEM_AS3_CONSTANT_NUMBER);
    n->header.kind = AS3_KIND_NUMBER;
    n->header.gc = AS3_GC_PERMANENT;
    n->header.extra = 0;
    n->header.spare = 0;
    n->header.words.size = AS3_NUMBER_WORDS;
    // The payload is a raw double, with no references to follow.
    n->header.words.traced = 0;
    n->value = value;
    return as3_from_object(n);
}

// ---------------------------------------------------------------------------------------------------------
// The class tables

// The registration order: runs of consecutive classes of one package.
const As3BuiltinRun as3_builtin_order[] = {
    {&as3_builtin_toplevel, 0, 19},      {&as3_builtin_flash_events, 0, 1},  {&as3_builtin_toplevel, 19, 10},
    {&as3_builtin_flash_geom, 0, 8},     {&as3_builtin_flash_events, 1, 9},  {&as3_builtin_flash_ui, 0, 2},
    {&as3_builtin_flash_events, 10, 3},  {&as3_builtin_flash_display, 0, 30}, {&as3_builtin_flash_system, 0, 5},
    {&as3_builtin_flash_filters, 0, 12}, {&as3_builtin_flash_net, 0, 2},     {&as3_builtin_flash_utils, 0, 4},
    {&as3_builtin_flash_media, 0, 4},    {&as3_builtin_flash_text, 0, 15},   {&as3_builtin_flash_ui, 2, 1},
    {&as3_builtin_flash_net, 2, 1},      {&as3_builtin_flash_system, 5, 1},  {&as3_builtin_flash_external, 0, 1},
    {&as3_builtin_flash_system, 6, 1},   {&as3_builtin_toplevel, 29, 1},     {&as3_builtin_flash_display, 30, 1},
};
// Counts runs, not classes: 21 runs that add up to 131 classes. It is taken here because the
// header declares the array without a size.
const uint32_t as3_builtin_order_runs = LUMO_ARRAY_COUNT(as3_builtin_order);
