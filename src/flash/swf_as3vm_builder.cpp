// The registration operations, the builder that walks the class tables in registration order, the
// creation steps that publish the built-in classes, and the collector's roots among them.
#include "swf_as3vm_registry.h"

#include <stdio.h>

#include "as3vm_props.h"
#include "lumo_report.h"

// Compares the interned string's 16-bit units with a C string. The length test comes first, so the
// loop can index both by the same i without running past either. Each char is widened to a single
// unit, so text has to be plain ASCII, and the match is case-sensitive.
static int32_t interned_is(const As3InternedString *s, const char *text) {
    uint32_t n = (uint32_t)strlen(text);
    if (as3_interned_length(s) != n) return 0;
    const lumo_char16 *units = as3_interned_units(s);
    for (uint32_t i = 0; i < n; i++)
        if (units[i] != (lumo_char16)text[i]) return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Registration

static As3ClassDescription *class_side(As3Vm *vm) { return (As3ClassDescription *)vm->registry_builder_lists[0]; }
// Slots 0 and 1 of registry_builder_lists point at two locals of as3vm_register_builtin_classes,
// which sets them on entry and clears them at the end. Whatever goes through class_side or
// instance_side, and so the trait adders and as3vm_begin_builtin_class, depends on those slots
// being set.
static As3InstanceDescription *instance_side(As3Vm *vm) {
    return (As3InstanceDescription *)vm->registry_builder_lists[1];
}

// The trait array of a description with room for capacity specs. The arrays come from the temporary load
// arena, so a creation that fails half-way leaves nothing behind, and a class reuses the room of the ones
// before it when that is enough.
static As3TraitSpec *trait_array(As3Vm *vm, As3TraitSpec *room, uint32_t room_capacity, uint32_t capacity) {
    // Old contents stay in a reused array; next_trait clears each spec as it hands it out.
    if (room && room_capacity >= capacity) return room;
    // A side without members still requests one spec, so the allocation size is never zero.
    return (As3TraitSpec *)as3vm_temp_alloc(vm, vm->load_arena, LUMO_MAX(capacity, 1u) * sizeof(As3TraitSpec),
                                            LUMO_MEM_AS3_CLASS_PROPHASH);
}

// Opens a class: allocates it, enters it in the registry, empties the two shared descriptions and
// leaves class and name in vm->registry_class and vm->registry_qname for as3vm_end_builtin_class.
// The adders must run between the two calls. Classes cannot be nested, because the next begin
// resets the same descriptions. The capacities must cover the traits added afterwards, as the
// arrays do not grow.
As3Class *as3vm_begin_builtin_class(As3Vm *vm, const char *package, const char *name, uint32_t instance_capacity,
                                    uint32_t class_capacity, const char *super_name, As3NativeFunction constructor,
                                    As3FinalizerFunction finaliser, uint16_t instance_size,
                                    uint32_t interface_capacity, As3ClassBuilder *builder) {
    Lumo *player = vm->player;
    As3QName *qname = nullptr;
    // A class without a name gets a null qname and no registry entry, so as3vm_create_builtins,
    // which walks the registry, does not publish it. A null package means the public namespace.
    if (name) {
        As3Namespace *ns = package ? as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, package) : vm->public_namespace;
        qname = as3vm_make_qname_ascii(vm, ns, name);
    }
    As3Class *cls = (As3Class *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3Class), 8,
                                                               LUMO_MEM_AS3_CLASS_STRUCT);
    // Later code counts on zeroes here: interfaces stays null when interface_capacity is 0, for
    // instance.
    memset(cls, 0, sizeof *cls);
    if (name) {
        // Entries are appended, so the registry keeps registration order, and the newest entry
        // belongs to the class being built; the error report in as3vm_end_builtin_class relies on
        // that. The entry keeps the name pointer itself, so the text must outlive the registry, as
        // the strings of the static tables do.
        As3RegistryEntry *entry = &vm->registry[vm->registry_count++];
        entry->name = name;
        entry->qname = qname;
        entry->cls = cls;
    }
    cls->instance_size = instance_size;
    cls->built = 1;

    As3ClassDescription *statics = class_side(vm);
    As3InstanceDescription *instances = instance_side(vm);
    // The old pointers and capacities are saved before trait_array replaces them, because the
    // comparison below needs them to tell reuse from a new allocation.
    As3TraitSpec *static_room = statics->traits, *instance_room = instances->traits;
    uint32_t static_room_capacity = statics->capacity, instance_room_capacity = instances->capacity;
    statics->traits = trait_array(vm, static_room, static_room_capacity, class_capacity);
    instances->traits = trait_array(vm, instance_room, instance_room_capacity, instance_capacity);
    // A reused array keeps its real size rather than the size asked for. With room for 30 and a
    // class needing 12, the capacity stays 30, so a following class needing 25 still fits; one
    // needing 50 gets a new array with capacity 50.
    statics->capacity = statics->traits == static_room ? static_room_capacity : class_capacity;
    instances->capacity = instances->traits == instance_room ? instance_room_capacity : instance_capacity;
    // Resetting the counts empties the descriptions without touching the arrays. The flags must be
    // cleared too, or the class after an interface would be taken for an interface as well.
    statics->count = 0;
    instances->count = 0;
    instances->flags = 0;
    builder->class_side = statics;
    builder->instance_side = instances;

    // The base is looked up by name at this moment, so it has to come earlier in the registration
    // order than the classes derived from it.
    cls->base = as3vm_find_builtin_class(vm, super_name);
    cls->native_constructor = constructor;
    cls->native_finalizer = finaliser;
    // Only room is reserved for interfaces. The caller stores the pointers and raises
    // interface_count, as register_class does, so entries at or beyond the count hold nothing
    // meaningful.
    cls->interface_count = 0;
    if (interface_capacity)
        cls->interfaces = (As3Class **)lumo_arena_alloc_aligned_tagged(
            player, player, interface_capacity * sizeof(As3Class *), 8, LUMO_MEM_AS3_CLASS_INTERFACES_LIST);

    vm->registry_class = cls;
    vm->registry_qname = qname;
    return cls;
}

// The next trait of a description; the capacities come from the row counts, so they always suffice.
static As3TraitSpec *next_trait(As3TraitSpec *specs, uint32_t *count, uint32_t capacity) {
    // A full description gives null, and the fill functions then return without adding anything. A
    // row that was left out of the counts would therefore vanish silently instead of overrunning
    // the array.
    if (*count >= capacity) return nullptr;
    As3TraitSpec *spec = &specs[(*count)++];
    // The array may still hold specs of the previous class. Clearing lets the adders set just the
    // fields they need; a hidden slot, for example, leaves qname and method null.
    memset(spec, 0, sizeof *spec);
    return spec;
}

static As3TraitSpec *next_instance_trait(As3Vm *vm) {
    As3InstanceDescription *d = instance_side(vm);
    return next_trait(d->traits, &d->count, d->capacity);
}

static As3TraitSpec *next_class_trait(As3Vm *vm) {
    As3ClassDescription *d = class_side(vm);
    return next_trait(d->traits, &d->count, d->capacity);
}

// Shared by instance and class slots. The name goes into the public namespace whatever
// vm->method_namespace is at the time, and the type is resolved to a class right away, so a type
// has to be registered before a slot can find it.
static void fill_slot(As3Vm *vm, As3TraitSpec *spec, const char *name, const char *type_name, As3Value value,
                      uint32_t slot_id, int32_t constant_flag) {
    if (!spec) return;
    spec->qname = as3vm_make_qname_ascii(vm, vm->public_namespace, name);
    spec->kind = constant_flag ? AS3_TRAIT_NATIVE_CONST : AS3_TRAIT_NATIVE_VARIABLE;
    spec->id = slot_id;
    spec->type_class = as3vm_find_builtin_class(vm, type_name);
    spec->value = value;
}

void as3vm_add_instance_slot(As3Vm *vm, const char *name, const char *type_name, As3Value value, uint32_t slot_id,
                             int32_t constant_flag) {
    // Instance variables start undefined whatever value is given; constants keep theirs.
    fill_slot(vm, next_instance_trait(vm), name, type_name, constant_flag ? value : AS3_UNDEFINED, slot_id,
              constant_flag);
}

void as3vm_add_class_slot(As3Vm *vm, const char *name, const char *type_name, As3Value value, uint32_t slot_id,
                          int32_t constant_flag) {
    fill_slot(vm, next_class_trait(vm), name, type_name, value, slot_id, constant_flag);
}

// Reserves slot_id without giving it a name: qname stays null from the clearing in next_trait, so
// the slot takes part in the layout but carries no property name.
void as3vm_add_instance_hidden_slot(As3Vm *vm, uint32_t slot_id) {
    As3TraitSpec *spec = next_instance_trait(vm);
    if (!spec) return;
    spec->kind = AS3_TRAIT_HIDDEN;
    spec->id = slot_id;
    spec->value = AS3_UNDEFINED;
}

// The caller picks the namespace, which is the whole difference between the three public adders
// besides the side they add to. The qname must be made before the method, because the method takes
// its name from it.
static void fill_native(As3Vm *vm, As3TraitSpec *spec, uint32_t kind, As3Namespace *ns, const char *name,
                        As3NativeFunction native) {
    if (!spec) return;
    spec->qname = as3vm_make_qname_ascii(vm, ns, name);
    spec->kind = (uint8_t)kind;
    spec->method = as3vm_new_native_method(vm, spec->qname->name, native);
}

// The namespace is read from vm->method_namespace at the time of the call, so the same call gives
// differently qualified names in different phases: the built-in namespace for classes before Math,
// an interface's own namespace inside its registration, and otherwise public.
void as3vm_add_instance_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native) {
    fill_native(vm, next_instance_trait(vm), kind, vm->method_namespace, name, native);
}

void as3vm_add_class_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native) {
    fill_native(vm, next_class_trait(vm), kind, vm->method_namespace, name, native);
}

// For members that must be public even while vm->method_namespace is something else.
void as3vm_add_instance_public_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native) {
    fill_native(vm, next_instance_trait(vm), kind, vm->public_namespace, name, native);
}

// One generic native serves many properties: the method created here records the offset of the
// field, so a new plain field needs a table row and no new function. A getter and a setter are two
// separate traits with the same name and different kinds.
static void add_field_accessor(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction generic,
                               uint32_t offset) {
    As3TraitSpec *spec = next_instance_trait(vm);
    if (!spec) return;
    spec->qname = as3vm_make_qname_ascii(vm, vm->public_namespace, name);
    spec->kind = (uint8_t)kind;
    spec->method = as3vm_new_field_method(vm, generic, offset);
}

void as3vm_add_instance_float_getter(As3Vm *vm, const char *name, uint32_t offset) {
    add_field_accessor(vm, AS3_TRAIT_NATIVE_GETTER, name, as3vm_native_get_float_field, offset);
}

void as3vm_add_instance_float_setter(As3Vm *vm, const char *name, uint32_t offset) {
    add_field_accessor(vm, AS3_TRAIT_NATIVE_SETTER, name, as3vm_native_set_float_field, offset);
}

void as3vm_add_instance_flag_getter(As3Vm *vm, const char *name, uint32_t offset) {
    add_field_accessor(vm, AS3_TRAIT_NATIVE_GETTER, name, as3_TextField_get_flag_byte, offset);
}

void as3vm_add_instance_flag_setter(As3Vm *vm, const char *name, uint32_t offset) {
    add_field_accessor(vm, AS3_TRAIT_NATIVE_SETTER, name, as3_TextField_set_flag_byte, offset);
}

// Defines a public property that script enumeration skips.
static void define_hidden_property(As3Vm *vm, As3Value object, As3QName *qname, As3Value value) {
    as3vm_table_put_name(vm, object, qname, value);
    as3vm_dyntable_set_dontenum(vm, object, qname);
}

// The scope chain of a class's instance side: the base's chain, then the class object.
static As3Value instance_scope_chain(As3Vm *vm, As3Class *cls, As3Value class_object) {
    // A class without a base, such as Object, starts from an empty chain, so its own chain holds
    // just its class object. If the base's chain has 2 entries, the new one has 3: entries 0 and 1
    // are copied and entry 2 is the class object.
    As3Value base_chain = cls->base ? cls->base->instance_traits->scope_chain : 0;
    uint32_t n = base_chain ? (uint32_t)((As3ValueArray *)as3_to_object(base_chain))->count : 0;
    // Allocating the array may run the collector, so the class object is rooted meanwhile.
    as3vm_root_push(vm, class_object);
    As3Value chain = lumo_new_array_storage(vm, n + 1, (int32_t)(n + 1));
    // The value is taken back from the root stack instead of trusting the old local, which stays
    // right even if a collection relocated the object. The base's chain is read again below for
    // the same reason.
    class_object = as3vm_root_pop(vm);
    As3ValueArray *array = (As3ValueArray *)as3_to_object(chain);
    As3Value *values = as3_array_values(array);
    if (n) {
        base_chain = cls->base->instance_traits->scope_chain;
        const As3Value *base_values = as3_array_values((As3ValueArray *)as3_to_object(base_chain));
        for (uint32_t i = 0; i < n; i++) lumo_gc_store(vm, &array->header, &values[i], base_values[i]);
    }
    // The class object goes last, after the inherited entries. As above, the store goes through
    // lumo_gc_store with the array's header, so the collector learns of the reference.
    lumo_gc_store(vm, &array->header, &values[n], class_object);
    return chain;
}

// Closes the class opened by the last as3vm_begin_builtin_class: lays it out from the two
// descriptions, creates its class object and sets the scope chains. It has to run before the next
// begin, which empties the descriptions, and after the base has been closed, since the base's
// instance scope chain is read here.
void as3vm_end_builtin_class(As3Vm *vm, As3ClassBuilder *builder) {
    As3Class *cls = vm->registry_class;
    As3QName *qname = vm->registry_qname;
    if (!as3vm_init_class(nullptr, vm, cls, builder)) {
        // The tables are fixed; a class they describe that does not lay out is a fault of the library.
        lumo_report(vm->player, LUMO_ERROR_INTERNAL, "built-in class %s could not be laid out",
                    qname ? vm->registry[vm->registry_count - 1].name : "(unnamed)");
        lumo_raise(vm->player, LUMO_ERROR_INTERNAL);
    }

    // Every class registered later with EventDispatcher as an ancestor inherits its type code.
    if (qname && interned_is(qname->name, "EventDispatcher")) cls->type_code = AS3_KIND_DISPATCHER;

    // The class object, linked both ways with the prototype by hidden properties.
    As3Traits *statics = cls->class_traits;
    // Created after the layout, and needed before the instance scope chain, whose last entry it
    // is.
    As3Value class_object = lumo_new_class_object(vm, cls);

    As3Value empty_chain = vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
    // The class side sees the base's instance chain, which ends with the base's class object; the
    // class's own object is not in it. A class without a base gets the shared empty chain.
    statics->scope_chain = cls->base ? cls->base->instance_traits->scope_chain : empty_chain;
    if (builder->instance_side->flags & AS3_INSTANCE_INTERFACE)
        cls->instance_traits->scope_chain = empty_chain;
    else
        cls->instance_traits->scope_chain = instance_scope_chain(vm, cls, class_object);
    cls->qname = qname;
    statics->owner = cls;
}

// Puts a native straight on an existing object as a hidden public property. It does not touch the
// class descriptions, so it also works outside a begin and end pair: the builder uses it for
// Object's prototype and as3vm_create_builtins for class objects.
void as3vm_add_object_native(As3Vm *vm, As3Value object, const char *name, As3NativeFunction native) {
    As3QName *qname = as3vm_make_qname_ascii(vm, vm->public_namespace, name);
    As3Method *method = as3vm_new_native_method(vm, qname->name, native);
    define_hidden_property(vm, object, qname, as3_method_value(method));
}

// Gives the class a name table of its own with the same method names and numbers, in a single
// block. The old table is neither changed nor freed, so other traits pointing at it are
// unaffected.
void as3vm_copy_slot_table(As3Vm *vm, As3Class *cls) {
    As3Traits *traits = cls->instance_traits;
    const As3TraitNames *old = traits->names;
    uint32_t n = old ? old->method_name_count : 0;
    Lumo *player = vm->player;
    // The block holds the header, then n name pointers, then n 16-bit numbers, with 8 bytes to
    // spare. With 8-byte pointers and n = 3, that is the header plus 24 + 6 + 8 bytes. The
    // pointers come before the numbers because they need the stricter alignment.
    uint8_t *block = (uint8_t *)lumo_arena_alloc_aligned_tagged(
        player, player, sizeof(As3TraitNames) + n * (sizeof(As3QName *) + sizeof(uint16_t)) + 8, 8,
        LUMO_MEM_AS3_CLASS_TRAITS_SLOTTABLE);
    As3TraitNames *copy = (As3TraitNames *)block;
    memset(copy, 0, sizeof *copy);
    copy->method_names = (As3QName **)(block + sizeof(As3TraitNames));
    copy->method_numbers = (uint16_t *)(copy->method_names + n);
    // When there is no old table, n is 0 and this test also keeps old from being dereferenced; the
    // result is then an empty table.
    if (n) {
        memcpy(copy->method_names, old->method_names, n * sizeof(As3QName *));
        memcpy(copy->method_numbers, old->method_numbers, n * sizeof(uint16_t));
    }
    copy->method_name_count = (uint16_t)n;
    traits->names = copy;
}

// ---------------------------------------------------------------------------------------------------------
// The builder

// Positions in the order that the builder's own steps come between.
enum {
    // These are indices into the flattened as3_builtin_order. Adding or removing a class ahead of
    // one of them shifts the positions, and the constants have to move with it, or the steps
    // between the registrations happen at the wrong class.
    ORDER_OBJECT = 0,
    ORDER_CLASS = 1,
    ORDER_CORE_REST = 2,  // ___ScriptObject .. XMLList
    ORDER_MATH = 18,
    ORDER_IEVENTDISPATCHER = 19,
    ORDER_FLASH = 20  // Error .. IBitmapDrawable
};

// Rows flagged AS3_ROW_SWF10 exist from version 10 on; a version 9 movie does not get them.
// register_class applies this test both when counting and when adding, and the two passes must
// agree for the capacities to be right.
static int32_t row_registered(const As3BuiltinMember *m, int32_t swf_version) {
    return !(m->flags & AS3_ROW_SWF10) || swf_version >= 10;
}

// Turns one table row into one trait, or two for an instance native that is also static. A new
// kind of row needs a case here and, if it adds to the class side, an entry in is_class_side.
static void register_member(As3Vm *vm, const As3BuiltinMember *m) {
    switch (m->op) {
    case AS3_ROW_INSTANCE_NATIVE:
        as3vm_add_instance_native(vm, m->kind, m->name, m->native);
        // This second trait is the reason register_class adds one to class_count for rows with the
        // flag.
        if (m->flags & AS3_ROW_ALSO_STATIC) as3vm_add_class_native(vm, m->kind, m->name, m->native);
        break;
    case AS3_ROW_INSTANCE_PUBLIC_NATIVE:
        as3vm_add_instance_public_native(vm, m->kind, m->name, m->native);
        break;
    case AS3_ROW_CLASS_NATIVE:
        as3vm_add_class_native(vm, m->kind, m->name, m->native);
        break;
    case AS3_ROW_INSTANCE_SLOT:
        // Rows for instance slots pass no value, so even a constant one starts undefined here.
        as3vm_add_instance_slot(vm, m->name, m->type, AS3_UNDEFINED, m->field, m->kind == AS3_TRAIT_NATIVE_CONST);
        break;
    case AS3_ROW_CLASS_SLOT: {
        As3Value value = AS3_UNDEFINED;
        // A row may leave the type null. That is tested before the strcmp calls, which need a real
        // string, and the slot's value then stays undefined.
        const char *type = m->type;
        if (!type) {
        } else if (strcmp(type, "Number") == 0) {
            // NaN is the one number unequal to itself, so this comparison finds it. NaN and
            // positive infinity use the shared constants; negative infinity falls through to
            // as3vm_make_static_number like an ordinary number.
            if (m->number != m->number) value = AS3_NAN;
            else if (m->number == __builtin_inf()) value = AS3_INFINITY;
            else value = as3vm_make_static_number(vm, m->number);
        } else if (strcmp(type, "String") == 0) {
            value = lumo_new_name_string(vm, m->text);
        } else if (strcmp(type, "Boolean") == 0) {
            // The comparison yields 0 or 1, which picks the entry for false or true, so a nonzero
            // number such as 5 still counts as true.
            value = as3_boolean_values[m->number != 0];
        } else {
            // int and uint: inline when the value fits the small-integer form
            value = (m->number >= AS3_SMALL_INT_MIN && m->number <= AS3_SMALL_INT_MAX)
                        ? as3_from_small_int((int64_t)m->number)
                        : as3vm_make_static_number(vm, m->number);
        }
        as3vm_add_class_slot(vm, m->name, type, value, m->field, m->kind == AS3_TRAIT_NATIVE_CONST);
        break;
    }
    case AS3_ROW_HIDDEN_SLOT:
        as3vm_add_instance_hidden_slot(vm, m->field);
        break;
    case AS3_ROW_FLOAT_FIELD:
        // Any kind other than the getter is registered as a setter; the flag fields below work
        // alike.
        if (m->kind == AS3_TRAIT_NATIVE_GETTER) as3vm_add_instance_float_getter(vm, m->name, m->field);
        else as3vm_add_instance_float_setter(vm, m->name, m->field);
        break;
    case AS3_ROW_FLAG_FIELD:
        if (m->kind == AS3_TRAIT_NATIVE_GETTER) as3vm_add_instance_flag_getter(vm, m->name, m->field);
        else as3vm_add_instance_flag_setter(vm, m->name, m->field);
        break;
    }
}

// Decides which capacity a row is counted against, so it must match what register_member does. A
// class-side row missing here would be counted for the instance side, and next_trait could then
// run out of class specs and drop a trait.
static int32_t is_class_side(const As3BuiltinMember *m) {
    return m->op == AS3_ROW_CLASS_NATIVE || m->op == AS3_ROW_CLASS_SLOT;
}

// Registers one class row with its members. An interface's methods are named in its own namespace
// "package:Name", which is the method namespace while they are added.
static As3Class *register_class(As3Vm *vm, const char *package, const As3BuiltinClass *row) {
    int32_t version = vm->player->properties.version;
    // The first pass only counts, because the trait arrays are sized before a member is added.
    // With three instance natives, one of them also static, and two class slots, instance_count is
    // 3 and class_count is 1 + 2 = 3.
    uint32_t instance_count = 0, class_count = 0;
    for (uint32_t i = 0; i < row->member_count; i++) {
        const As3BuiltinMember *m = &row->members[i];
        if (!row_registered(m, version)) continue;
        if (is_class_side(m)) class_count++;
        else instance_count++;
        if (m->flags & AS3_ROW_ALSO_STATIC) class_count++;
    }
    // Saved because an interface replaces the namespace for its own members only; it is put back
    // once the class is closed.
    As3Namespace *kept = vm->method_namespace;
    if (row->flags & AS3_BUILTIN_INTERFACE) {
        char uri[AS3_ASCII_NAME_MAX + 1];
        // Package "flash.events" and name "IEventDispatcher" give "flash.events:IEventDispatcher".
        // snprintf cuts a longer result to AS3_ASCII_NAME_MAX characters.
        snprintf(uri, sizeof uri, "%s:%s", package, row->name);
        vm->method_namespace = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, uri);
    }
    uint32_t interfaces = (row->flags & AS3_BUILTIN_IMPLEMENTS_IEVENTDISPATCHER) ? 1 : 0;
    As3ClassBuilder builder;
    As3Class *cls = as3vm_begin_builtin_class(vm, package, row->name, instance_count, class_count, row->super_name,
                                              row->constructor, row->finaliser, row->instance_size, interfaces,
                                              &builder);
    // Recorded before the members are added and the class is laid out, so code reading
    // core_classes during those steps already finds it.
    if (row->core != AS3_CORE_NONE) vm->core_classes[row->core] = cls;
    if (interfaces) {
        // IEventDispatcher must be registered before the classes that implement it; if the lookup
        // finds nothing, interface_count stays 0.
        As3Class *dispatcher = as3vm_find_builtin_class(vm, "IEventDispatcher");
        if (dispatcher) cls->interfaces[cls->interface_count++] = dispatcher;
    }
    // Has to stand between begin, which clears the flags, and end, which reads them to give an
    // interface the empty scope chain.
    if (row->flags & AS3_BUILTIN_INTERFACE) builder.instance_side->flags = AS3_INSTANCE_INTERFACE;
    for (uint32_t i = 0; i < row->member_count; i++)
        if (row_registered(&row->members[i], version)) register_member(vm, &row->members[i]);
    as3vm_end_builtin_class(vm, &builder);
    vm->method_namespace = kept;
    return cls;
}

// Registers the classes at positions [first, first + count) of the registration order.
static void register_order(As3Vm *vm, uint32_t first, uint32_t count) {
    // Counts classes across all runs, as if the runs were joined into one list, while count goes
    // down to the number still wanted. With runs of 3 and 4 classes, first = 2 and count = 3 take
    // the last class of the first run and the first two of the second; both loops then stop.
    uint32_t position = 0;
    for (uint32_t r = 0; r < as3_builtin_order_runs && count; r++) {
        const As3BuiltinRun *run = &as3_builtin_order[r];
        for (uint32_t i = 0; i < run->count && count; i++, position++) {
            if (position < first) continue;
            register_class(vm, run->package->name, &run->package->classes[run->first + i]);
            count--;
        }
    }
}

// The well-known class fields, filled by registry lookup in record order.
static const struct {
    // A class is found by this name and its pointer written at this offset in vm->well_known, so
    // one loop fills the whole record. A new well-known class needs a field in the record and a
    // row here.
    const char *name;
    uint32_t offset;
} k_well_known[] = {
#define WELL_KNOWN(name, field) {name, (uint32_t)offsetof(As3WellKnownClasses, field)}
    WELL_KNOWN("TextField", text_field),
    WELL_KNOWN("SimpleButton", simple_button),
    WELL_KNOWN("LoaderInfo", loader_info),
    WELL_KNOWN("MovieClip", movie_clip),
    WELL_KNOWN("TimerEvent", timer_event),
    WELL_KNOWN("Shape", shape),
    WELL_KNOWN("Event", event),
    WELL_KNOWN("Point", point),
    WELL_KNOWN("DisplayObject", display_object),
    WELL_KNOWN("BitmapData", bitmap_data),
    WELL_KNOWN("Rectangle", rectangle),
    WELL_KNOWN("TextFormat", text_format),
    WELL_KNOWN("StaticText", static_text),
    WELL_KNOWN("Sprite", sprite),
    WELL_KNOWN("Matrix", matrix),
    WELL_KNOWN("Transform", transform),
    WELL_KNOWN("ColorTransform", color_transform),
    WELL_KNOWN("FrameLabel", frame_label),
    WELL_KNOWN("Scene", scene),
    WELL_KNOWN("Graphics", graphics),
    WELL_KNOWN("Date", date),
    WELL_KNOWN("InteractiveObject", interactive_object),
    WELL_KNOWN("EventDispatcher", event_dispatcher),
    WELL_KNOWN("Error", errors[0]),
    WELL_KNOWN("ArgumentError", errors[1]),
    WELL_KNOWN("DefinitionError", errors[2]),
    WELL_KNOWN("IllegalOperationError", errors[3]),
    WELL_KNOWN("RangeError", errors[4]),
    WELL_KNOWN("ReferenceError", errors[5]),
    WELL_KNOWN("StackOverflowError", errors[6]),
    WELL_KNOWN("TypeError", errors[7]),
    WELL_KNOWN("VerifyError", errors[8]),
    WELL_KNOWN("TextEvent", text_event),
    WELL_KNOWN("MouseEvent", mouse_event),
    WELL_KNOWN("KeyboardEvent", keyboard_event),
    WELL_KNOWN("FocusEvent", focus_event),
    WELL_KNOWN("MorphShape", morph_shape),
    WELL_KNOWN("SoundTransform", sound_transform),
    WELL_KNOWN("SoundChannel", sound_channel),
    WELL_KNOWN("Font", font),
    WELL_KNOWN("Bitmap", bitmap),
    WELL_KNOWN("LumoFunctions", lumo_functions),
    WELL_KNOWN("BitmapFilter", bitmap_filter),
    WELL_KNOWN("BevelFilter", bevel_filter),
    WELL_KNOWN("BlurFilter", blur_filter),
    WELL_KNOWN("ColorMatrixFilter", color_matrix_filter),
    WELL_KNOWN("ConvolutionFilter", convolution_filter),
    WELL_KNOWN("DisplacementMapFilter", displacement_map_filter),
    WELL_KNOWN("DropShadowFilter", drop_shadow_filter),
    WELL_KNOWN("GlowFilter", glow_filter),
    WELL_KNOWN("GradientBevelFilter", gradient_bevel_filter),
    WELL_KNOWN("GradientGlowFilter", gradient_glow_filter),
    WELL_KNOWN("DisplayObjectContainer", display_object_container),
    WELL_KNOWN("TextLineMetrics", text_line_metrics),
    WELL_KNOWN("Vector3D", vector3d),
    WELL_KNOWN("Matrix3D", matrix3d),
    WELL_KNOWN("PerspectiveProjection", perspective_projection),
    WELL_KNOWN("ApplicationDomain", application_domain),
#undef WELL_KNOWN
};

// Releases the native data of a dead object: the finaliser its class (or a base) was registered with.
static void run_native_finalizer(As3Vm *vm, As3Value object) {
    // Installed as the collector's finalizer. An object whose class has no native finaliser needs
    // no work here.
    As3Class *cls = as3vm_class_of_object(object);
    if (cls && cls->native_finalizer) cls->native_finalizer(vm, object);
}

// Builds the built-in classes in a fixed order, with the steps between the registrations placed
// where later classes depend on them. It stops short of making them visible to scripts;
// as3vm_create_builtins does that afterwards from the registry it leaves behind.
void as3vm_register_builtin_classes(As3Vm *vm) {
    // 1. The two descriptions that every begin re-initialises; they live while the builder runs.
    As3ClassDescription statics;
    As3InstanceDescription instances;
    // Null trait arrays with capacity 0 make the first begin allocate; later ones can reuse that
    // room.
    memset(&statics, 0, sizeof statics);
    memset(&instances, 0, sizeof instances);
    vm->registry_builder_lists[0] = &statics;
    vm->registry_builder_lists[1] = &instances;
    vm->registry_build_state = AS3_BUILD_CORE;
    vm->method_namespace = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, as3_builtin_namespace_uri);

    // 2. Object and the five natives of its prototype.
    register_order(vm, ORDER_OBJECT, 1);
    // The prototype is there once Object has been registered, so its natives can be added before
    // any other class exists.
    As3Value object_prototype = vm->core_classes[AS3_CORE_OBJECT]->prototype;
    as3vm_add_object_native(vm, object_prototype, "hasOwnProperty", as3_Object_hasOwnProperty);
    as3vm_add_object_native(vm, object_prototype, "isPrototypeOf", as3_Object_isPrototypeOf);
    as3vm_add_object_native(vm, object_prototype, "propertyIsEnumerable", as3_Object_propertyIsEnumerable);
    as3vm_add_object_native(vm, object_prototype, "toString", as3_Object_toString);
    as3vm_add_object_native(vm, object_prototype, "valueOf", as3_Object_valueOf);

    // 3. Class, whose instance side keeps its own slot table: every class side is laid out over it.
    register_order(vm, ORDER_CLASS, 1);
    // Must happen before the next registration, since the class sides laid out from here on build
    // on this table.
    as3vm_copy_slot_table(vm, vm->core_classes[AS3_CORE_CLASS]);

    // 4-5. The other core classes; from Math on every member is public.
    register_order(vm, ORDER_CORE_REST, ORDER_MATH - ORDER_CORE_REST);
    // Positions 2 to 17, which are 16 classes, were registered with the built-in namespace still
    // in force. register_class restores whatever it found, so the public namespace set here stays
    // in effect for the classes that follow.
    vm->method_namespace = vm->public_namespace;
    register_order(vm, ORDER_MATH, 1);

    // 6. The core classes' own type codes.
    As3Class **core = vm->core_classes;
    core[AS3_CORE_INT]->type_code = AS3_KIND_INT;
    core[AS3_CORE_UINT]->type_code = AS3_KIND_UINT;
    core[AS3_CORE_ARRAY]->type_code = AS3_KIND_ARRAY;
    // Vector shares Array's code, so type_code alone does not tell the two apart.
    core[AS3_CORE_VECTOR]->type_code = AS3_KIND_ARRAY;
    core[AS3_CORE_BOOLEAN]->type_code = AS3_KIND_BOOLEAN;
    core[AS3_CORE_CLASS]->type_code = AS3_KIND_CLASS_OBJECT;
    core[AS3_CORE_FUNCTION]->type_code = AS3_KIND_FUNCTION;
    core[AS3_CORE_METHOD_CLOSURE]->type_code = AS3_KIND_METHOD_CLOSURE;
    core[AS3_CORE_NAMESPACE]->type_code = AS3_KIND_NAMESPACE;
    core[AS3_CORE_NUMBER]->type_code = AS3_KIND_NUMBER;
    core[AS3_CORE_OBJECT]->type_code = AS3_KIND_OBJECT;
    core[AS3_CORE_STRING]->type_code = AS3_KIND_STRING;

    // 7-8. The flash package classes (and the Error classes and LumoFunctions among them).
    vm->registry_build_state = AS3_BUILD_FLASH;
    // Takes everything from position 19 to the end of the order, with IEventDispatcher first so
    // that its implementers can find it.
    register_order(vm, ORDER_IEVENTDISPATCHER, AS3_BUILTIN_CLASS_COUNT - ORDER_IEVENTDISPATCHER);

    // 9. Dictionary joins the core classes with its own type code.
    As3Class *dictionary = as3vm_find_builtin_class(vm, "Dictionary");
    // Found by name, so the class tables must contain a Dictionary row; this has to wait until the
    // flash classes are registered.
    core[AS3_CORE_DICTIONARY] = dictionary;
    dictionary->type_code = AS3_KIND_DICTIONARY;
    core[AS3_CORE_NAMESPACE]->type_code = AS3_KIND_NAMESPACE;

    // 10. The well-known classes.
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(k_well_known); i++)
        *(As3Class **)((uint8_t *)&vm->well_known + k_well_known[i].offset) =
            as3vm_find_builtin_class(vm, k_well_known[i].name);

    // 11. Everything derived from EventDispatcher relies on its type code.
    if (vm->well_known.event_dispatcher->type_code != AS3_KIND_DISPATCHER) {
        // as3vm_end_builtin_class sets the code by comparing the name, so this catches a renamed
        // class or a code changed since. The check needs the well-known record to be filled first.
        lumo_report(vm->player, LUMO_ERROR_INTERNAL, "EventDispatcher has the wrong type code");
        lumo_raise(vm->player, LUMO_ERROR_INTERNAL);
    }

    // 12. The abstract display classes, and the two vector classes that natives use.
    for (uint32_t r = 0; r < as3_builtin_order_runs; r++) {
        const As3BuiltinRun *run = &as3_builtin_order[r];
        for (uint32_t i = 0; i < run->count; i++) {
            // The rows are walked a second time to mark the abstract classes after registration.
            // The flags are assigned rather than combined, so this replaces anything set in them
            // earlier.
            const As3BuiltinClass *row = &run->package->classes[run->first + i];
            if (row->flags & AS3_BUILTIN_ABSTRACT)
                as3vm_find_builtin_class(vm, row->name)->flags = AS3_CLASS_ALWAYS | AS3_CLASS_ABSTRACT;
        }
    }
    // These two need Number from the core classes and Vector3D from the well-known record, so they
    // come after both are filled.
    vm->well_known.vector_number = as3vm_make_vector_class(vm, core[AS3_CORE_NUMBER]);
    vm->well_known.vector_vector3d = as3vm_make_vector_class(vm, vm->well_known.vector3d);

    // The collector hands every dead finalizable object to its class's native finaliser.
    vm->gc.finalizer = run_native_finalizer;

    // 13. Done; the descriptions go out of scope.
    vm->registry_build_state = AS3_BUILD_DONE;
    // The slots point at locals of this function and must not outlive it. No class can be begun
    // and no trait added through them after this.
    vm->registry_builder_lists[0] = vm->registry_builder_lists[1] = nullptr;
    vm->registry_class = nullptr;
    vm->registry_qname = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Global functions and values

AS3_NATIVE(as3_global_trace);
AS3_NATIVE(as3_global_isFinite);
AS3_NATIVE(as3_global_isNaN);
AS3_NATIVE(as3_global_parseFloat);
AS3_NATIVE(as3_global_parseInt);
AS3_NATIVE(as3_global_getTimer);
AS3_NATIVE(as3_global_getDefinitionByName);
AS3_NATIVE(as3_global_getQualifiedClassName);
AS3_NATIVE(as3_global_getQualifiedSuperclassName);

// The order of the rows matters: as3vm_register_globals adds Infinity and NaN right after the row
// at index 4.
static const struct {
    const char *package;  // null: the top level
    const char *name;
    As3NativeFunction native;
} k_global_functions[] = {
    {nullptr, "trace", as3_global_trace},
    {nullptr, "isFinite", as3_global_isFinite},
    {nullptr, "isNaN", as3_global_isNaN},
    {nullptr, "parseFloat", as3_global_parseFloat},
    {nullptr, "parseInt", as3_global_parseInt},
    {"flash.utils", "getTimer", as3_global_getTimer},
    {"flash.utils", "getDefinitionByName", as3_global_getDefinitionByName},
    {"flash.utils", "getQualifiedClassName", as3_global_getQualifiedClassName},
    {"flash.utils", "getQualifiedSuperclassName", as3_global_getQualifiedSuperclassName},
};

void as3vm_register_globals(As3Vm *vm) {
    As3Value global = vm->global_object;
    define_hidden_property(vm, global, vm->name_undefined, AS3_UNDEFINED);
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(k_global_functions); i++) {
        As3Namespace *ns = k_global_functions[i].package
                               ? as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, k_global_functions[i].package)
                               : vm->public_namespace;
        As3QName *qname = as3vm_make_qname_ascii(vm, ns, k_global_functions[i].name);
        As3Method *function = as3vm_new_native_method(vm, qname->name, k_global_functions[i].native);
        define_hidden_property(vm, global, qname, as3_method_value(function));
        // Index 4 is parseInt. A row added before it would move the constants to another place in
        // the order unless this number changes too.
        if (i == 4) {
            // The two constant Numbers follow parseInt.
            define_hidden_property(vm, global, as3vm_make_qname_ascii(vm, vm->public_namespace, "Infinity"), AS3_INFINITY);
            define_hidden_property(vm, global, as3vm_make_qname_ascii(vm, vm->public_namespace, "NaN"), AS3_NAN);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Creation steps and roots

static As3Class *classmap_find_entry(As3Vm *vm, As3QName *qname) { return as3vm_classmap_find(vm, qname); }

// The statics of the AS3 namespace that programs built with that namespace closed call by their public
// names: hidden public properties of the class objects answer them too. (XML's statics, which are all
// unsupported, answer in the AS3 namespace alone.)
static const struct {
    // An index into vm->core_classes rather than a class pointer, because the classes do not exist
    // until the builder has run, while this table is constant.
    uint32_t core;
    const char *name;
    As3NativeFunction native;
} k_public_statics[] = {
    {AS3_CORE_STRING, "fromCharCode", as3_String_fromCharCode},
    {AS3_CORE_DATE, "UTC", as3_Date_UTC},
    {AS3_CORE_DATE, "parse", as3_Date_parse},
};

// Builds the classes and then publishes them. The builder must come first: the rest reads
// core_classes, the registry and the class objects it creates.
void as3vm_create_builtins(As3Vm *vm) {
    as3vm_register_builtin_classes(vm);
    As3Class **core = vm->core_classes;
    // The two classes share one prototype object, so the natives put on Object's prototype are
    // found through either.
    core[AS3_CORE_SCRIPT_OBJECT]->prototype = core[AS3_CORE_OBJECT]->prototype;
    // The global object is older than the classes, so its traits are bound now that they exist.
    lumo_bind_object_traits(vm, as3_to_object(vm->global_object));

    vm->global_names = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    vm->callback_object = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);

    as3vm_register_globals(vm);
    as3vm_register_global_names(vm, vm->global_object);

    // Publishes the named classes in registration order, both in the class map, for lookup by
    // qualified name, and as hidden properties of the global object.
    for (uint32_t i = 0; i < vm->registry_count; i++) {
        const As3RegistryEntry *entry = &vm->registry[i];
        as3vm_classmap_insert(vm, entry->qname, entry->cls);
        define_hidden_property(vm, vm->global_object, entry->qname, entry->cls->class_object);
    }
    // Compiled code names Vector in the package __AS3__.vec: the same class answers there.
    As3Class *vector = core[AS3_CORE_VECTOR];
    // This second name is no registry entry, so the loop above does not cover it, and the class's
    // own qname stays as it was registered.
    As3QName *vector_name = as3vm_make_qname_ascii(vm, as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "__AS3__.vec"), "Vector");
    as3vm_classmap_insert(vm, vector_name, vector);
    define_hidden_property(vm, vm->global_object, vector_name, vector->class_object);
    // These go on the class objects themselves, so a call such as String.fromCharCode finds them
    // under the public name.
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(k_public_statics); i++)
        as3vm_add_object_native(vm, core[k_public_statics[i].core]->class_object, k_public_statics[i].name,
                                k_public_statics[i].native);
    // The lookup function is installed last, once the class map holds all the entries added above.
    vm->class_map_find = classmap_find_entry;
}
