// Classes and trait layout: the class record with its two trait sides, the description of a class that
// both the ABC loader and native registration produce (trait specs, instance and class descriptions),
// the layout step that numbers slots and methods and builds templates and property hashes, default
// values of slots, Vector.<T> classes, and the class-side constructors (class objects, instances).
#ifndef AS3VM_CLASS_H
#define AS3VM_CLASS_H

#include "as3vm_native.h"

struct As3AbcFile;
struct CharacterDef;

// ---- class flags ----
enum As3ClassFlags {
    AS3_CLASS_ABSTRACT = 1,   // construction by script raises ArgumentError 114
    AS3_CLASS_INTERFACE = 2,
    AS3_CLASS_FLASH = 4,      // registered while the build state was 0, or derived from such a class
    AS3_CLASS_SEALED = 8,
    AS3_CLASS_ALWAYS = 16,
    AS3_CLASS_UNUSED = 32     // an ABC record left unused because the class already existed
};

// Instance-description flags (as in ABC instance infos).
enum { AS3_INSTANCE_SEALED = 1, AS3_INSTANCE_INTERFACE = 4, AS3_INSTANCE_PROTECTED_NS = 8 };

// Registry build states.
enum As3BuiltinBuildState { AS3_BUILD_FLASH = 0, AS3_BUILD_CORE = 1, AS3_BUILD_DONE = 2 };

typedef struct As3Class {
    struct As3MethodInfo *instance_initializer;  // ABC classes; null for interfaces and built-ins
    struct As3MethodInfo *class_initializer;     // ABC classes
    As3FinalizerFunction native_finalizer;        // inherited from the base when it has one
    uint8_t library_slot;
    uint8_t built;
    uint8_t flags;        // As3ClassFlags
    uint8_t type_code;    // As3ObjectKind of the instances
    uint16_t instance_size;    // bytes of an instance with its 40-byte head (0: no native data)
    uint16_t interface_count;
    struct CharacterDef *bound_definition;
    As3Value prototype;        // Object instance, or undefined
    As3Value class_object;     // kind 38, 0 until made
    As3NativeFunction native_constructor;
    struct As3Class *base;
    struct As3Traits *instance_traits;
    struct As3Traits *class_traits;
    struct As3Class **interfaces;
    struct As3QName *qname;
    As3Value defining_script;  // 0 when none
    struct As3AbcFile *defining_file;
    As3Namespace *protected_ns;
    struct As3Class *vector_class;
    struct As3Class *element_class;
    uint32_t roots_visit;      // the collector's root visit that last saw this class (each visit sees it once)
} As3Class;

// Slot states.
enum { AS3_SLOT_VARIABLE = 0, AS3_SLOT_NEW = 1, AS3_SLOT_CLASS = 2, AS3_SLOT_CONSTANT = 4 };

typedef struct As3SlotDescriptor {
    As3Class *type;     // null: untyped
    uint16_t offset;    // byte offset in the object
    uint8_t state;
    uint8_t spare;
    uint32_t reserved;
} As3SlotDescriptor;
static_assert(sizeof(As3SlotDescriptor) == 16, "slot descriptors are two words");

// What the layout keeps of the names of a traits record (temporary arena; Class's copy is permanent).
typedef struct As3TraitNames {
    uint16_t *dispatch_map;        // by ABC dispatch id: method number + 1, 0 for none
    As3QName **method_names;       // method_name_count entries
    uint16_t *method_numbers;
    As3QName **slot_names;         // slot_name_count entries
    uint16_t *slot_numbers;
    As3QName **slot_qnames;        // by slot number
    As3Value *slot_defaults;       // by slot number
    uint16_t method_name_count;
    uint16_t slot_name_count;
    uint16_t hidden_count;
    uint16_t reserved;
} As3TraitNames;

typedef struct As3Traits {
    As3Value property_hash;    // the traits' property table, the initial table of every instance
    As3Value scope_chain;      // outer scope chain of the methods (value array); 0 while uninitialised
    uint16_t instance_words;   // words of the slot area (native data included)
    uint16_t traced_words;     // trailing words of the slot area that hold traced values
    uint16_t method_map_size;
    uint16_t method_count;
    uint16_t setter_count;     // 0: no setter table
    uint16_t getter_count;     // 0: no getter table
    uint16_t slot_count;
    uint16_t script_mark;      // 1 for the traits of a script object
    As3Class *owner;           // null for script and activation traits
    As3TraitNames *names;
    As3Value *instance_template;   // instance_words values
    As3Value *method_map;          // by dispatch id: tagged method record or undefined
    As3Value *methods;             // by method number: tagged method record, or undefined
    As3Method **getters;           // by method number, getter_count entries
    As3Method **setters;
    uint16_t *hidden_offsets;      // byte offsets of the hidden slots
    uint16_t hidden_count;
    uint16_t reserved[3];
    As3SlotDescriptor slots[1];    // slot_count entries
} As3Traits;

// Trait kinds: ABC kinds 0-6, native registration 16-21.
enum As3TraitKind {
    AS3_TRAIT_SLOT = 0, AS3_TRAIT_METHOD = 1, AS3_TRAIT_GETTER = 2, AS3_TRAIT_SETTER = 3, AS3_TRAIT_CLASS = 4,
    AS3_TRAIT_FUNCTION = 5, AS3_TRAIT_CONST = 6,
    AS3_TRAIT_NATIVE_VARIABLE = 16, AS3_TRAIT_NATIVE_CONST = 17, AS3_TRAIT_NATIVE_METHOD = 18,
    AS3_TRAIT_NATIVE_GETTER = 19, AS3_TRAIT_NATIVE_SETTER = 20, AS3_TRAIT_HIDDEN = 21
};

// One trait of a description.
typedef struct As3TraitSpec {
    As3QName *qname;      // null for a hidden slot
    uint32_t id;          // slot id or dispatch id (0: none given); hidden slots: their number from 1
    uint8_t kind;         // As3TraitKind
    uint8_t attributes;
    uint8_t value_kind;   // ABC constant kind of a slot's default
    uint8_t inherited;    // written by the layout: 1 when the trait overrides or repeats an inherited one
    union {
        As3Class *type_class;   // native slots: the declared type (null: untyped)
        uint64_t type_index;    // ABC slots: the type's multiname index
    };
    union {
        uint64_t index;         // ABC: default value index, method info index or class index
        As3Method *method;      // natives: the method record
        As3Value value;         // native slots: the default value
    };
} As3TraitSpec;
static_assert(sizeof(As3TraitSpec) == 32, "trait specs are four words");

// The two descriptions of a class. Registration uses only the counts, the trait arrays and the instance
// flags; the ABC loader fills the rest from its instance and class infos.
typedef struct As3InstanceDescription {
    uint32_t name_index;
    uint32_t base_index;
    uint8_t flags;               // AS3_INSTANCE_*
    uint8_t reserved[3];
    uint32_t protected_ns_index;
    uint32_t interface_count;
    uint32_t initializer_index;
    uint32_t *interface_indices;
    uint32_t count;              // traits
    uint32_t capacity;
    As3TraitSpec *traits;
} As3InstanceDescription;

typedef struct As3ClassDescription {
    uint32_t initializer_index;
    uint32_t count;
    uint32_t capacity;
    uint32_t reserved;
    As3TraitSpec *traits;
} As3ClassDescription;

typedef struct As3ClassBuilder {
    As3ClassDescription *class_side;
    As3InstanceDescription *instance_side;
} As3ClassBuilder;

// ---- layout ----
// Lays out a class (flags, type code, both trait sides, the prototype). 1, or 0 after a 406 report.
int32_t as3vm_init_class(struct As3AbcFile *file, As3Vm *vm, As3Class *cls, const As3ClassBuilder *builder);
// The layout step: traits of count specs over the base traits; null after a 406 report.
As3Traits *as3vm_build_traits(struct As3AbcFile *file, As3Vm *vm, As3Traits *base, uint32_t count,
                              As3TraitSpec *specs, As3Class *cls, int32_t instance_side, int32_t interface,
                              int32_t same_sealing);
// The default of a slot from its ABC constant (kind, index) or, without an index, from its type.
// The ABC constant lookup goes through as3vm_abc_constant_entry (null: only index 0 is understood).
As3Value as3vm_trait_default_value(struct As3AbcFile *file, uint32_t value_kind, uint32_t value_index,
                                   As3Class *slot_type);
typedef int32_t (*As3AbcConstantFunction)(struct As3AbcFile *file, uint32_t value_kind, uint32_t value_index,
                                          As3Value *out);
extern As3AbcConstantFunction as3vm_abc_constant_entry;
// What the layout asks of the ABC loader: the method record of a method info index (recording the trait's
// name as the method's), the class object of a class index, the class of a type's multiname index.
typedef struct As3AbcLayoutHooks {
    As3Method *(*method_of)(struct As3AbcFile *file, uint32_t index, As3QName *name);
    As3Value (*class_object_of)(struct As3AbcFile *file, uint32_t index);
    As3Class *(*type_of)(struct As3AbcFile *file, uint32_t type_index);
} As3AbcLayoutHooks;
extern As3AbcLayoutHooks as3vm_abc_layout;
// Vector.<T> of an element class (made once); null for a null element class.
As3Class *as3vm_make_vector_class(As3Vm *vm, As3Class *element);
// The temporary load arena: destroyed after loading; allocation from it raises 1001 when exhausted.
void as3vm_release_temp_arena(As3Vm *vm);
void *as3vm_temp_alloc(As3Vm *vm, LumoArena *arena, uint32_t size, uint32_t category);

// ---- class-side constructors ----
// The class object (kind 38) of a class, stored in its record, with the prototype links.
As3Value lumo_new_class_object(As3Vm *vm, As3Class *cls);
// An instance of the traits (kind 35) initialised from their template; traits and table left empty.
As3Value lumo_new_instance(As3Vm *vm, As3Traits *traits, int32_t finalizable);
// An instance of a class bound to its instance traits and their table, finalizable with a finaliser.
As3Value lumo_construct_instance(As3Vm *vm, As3Class *cls);
// As lumo_new_instance with kind 32, bound, with the Vector mark when the class derives from Vector.
As3Value lumo_new_sequence_instance(As3Vm *vm, As3Traits *traits, int32_t finalizable);
// A permanent instance of the class, bound to its traits and table.
As3Value lumo_new_static_instance(As3Vm *vm, As3Class *cls, Lumo *owner);
// A 5-word trait object of a kind bound to Object's instance traits.
As3Value lumo_new_object_of_kind(As3Vm *vm, uint32_t kind);
void lumo_bind_object_traits(As3Vm *vm, As3ObjectHeader *object);
As3Value lumo_new_function_instance(As3Vm *vm, As3Value prototype);
// A method closure. Its receiver AS3_NONE makes it unbound (a native read off the object that holds it, such
// as a prototype): each call then passes its own receiver, the global object for null, undefined or a call
// that asks for the callee's own receiver.
As3Value lumo_new_method_closure(As3Vm *vm, As3Value receiver, As3Method *method);
As3Value lumo_new_function(As3Vm *vm, As3Method *method);
// Arrays: storage wrapped as an Array; storage and Array in one call; a permanent Array.
As3Value lumo_new_array(As3Vm *vm, As3Value storage, uint32_t length);
As3Value lumo_new_array_with_capacity(As3Vm *vm, uint32_t capacity, uint32_t length);
As3Value lumo_new_static_array(As3Vm *vm, uint32_t length, Lumo *owner);
// The interned String of a UTF-8 text of at most 255 units.
As3Value lumo_new_name_string(As3Vm *vm, const char *text);
// Binds a freshly made array object to a class (a Vector class).
void as3vm_object_bind_class(As3Value object, As3Class *cls);

// The class of an object's traits (null for values without traits or traits without owner).
As3Class *as3vm_class_of_object(As3Value object);
// The class a class object stands for (null for anything else).
As3Class *as3vm_class_of_class_object(As3Value object);
// 1 for a class's prototype object (a plain object whose header's spare byte carries the prototype mark).
enum { AS3_PROTOTYPE_MARK = 'M' };
static inline int32_t as3vm_is_prototype_object(As3Value object) {
    return as3_is_object(object) && as3_kind_of(object) == AS3_KIND_OBJECT && as3_to_object(object)->spare == AS3_PROTOTYPE_MARK;
}
// 1 when the object's class is the class or derives from it (for an interface: implements it).
int32_t as3vm_class_inherits(As3Value object, As3Class *cls);
// 1 when cls is base or derives from it.
int32_t as3vm_class_derives(const As3Class *cls, const As3Class *base);
// 1 when cls implements the interface (its own list and its bases', transitively).
int32_t as3vm_class_implements(const As3Class *cls, const As3Class *interface);

// Every store of a heap value into a class record or its traits (class object, prototype, defining script,
// property hash, scope chain, template) is followed by this call, so that the next minor collection visits
// the class roots; minor collections skip them otherwise. Marking, which visits the class roots once per
// cycle, visits them again after such a store.
static inline void as3vm_class_roots_changed(As3Vm *vm) {
    vm->gc.class_roots_changed = 1;
    vm->gc.class_roots_marked = 0;
}

// Visits the collector roots a class holds (class object, prototype, defining script, traits' tables and
// scope chains, template values).
void as3vm_visit_class_roots(As3Vm *vm, As3Class *cls, As3SlotVisitor visitor);
// The same for every class the VM knows: core classes, registry entries, class-map entries.
void as3vm_visit_all_class_roots(As3Vm *vm, As3SlotVisitor visitor);

#endif
