// The class map, the registry of built-in classes and their registration.
//
// The class map is the VM's table from class QNames to classes, used for built-in and script classes
// alike. The registry lists the named built-in classes in registration order; it serves the builder, VM
// creation and the few natives that look a class up by its text name.
//
// The built-in classes are data: one const table per package (swf_as3vm_classes_*.cpp), one row per class
// and one per member, with the natives each package binds declared above its table. The builder walks the
// tables in registration order through the registration operations below, which produce the same class
// descriptions the ABC loader produces and hand them to the class layout.
#ifndef SWF_AS3VM_REGISTRY_H
#define SWF_AS3VM_REGISTRY_H

#include "as3vm_class.h"

// ---- class map ----

enum { AS3_CLASS_MAP_FIRST_CAPACITY = 512 };

// Sets up an empty table of the capacity (a power of two), its slots cleared.
void as3vm_classmap_init(As3Vm *vm, uint32_t capacity);
// Doubles the table (512 from capacity 0) and re-enters every entry that has a class.
void as3vm_classmap_grow(As3Vm *vm);
// Adds the pair, growing first at the grow limit. An existing key is not looked for: inserting a key twice
// makes two entries and a lookup finds the one met first on the probe path.
void as3vm_classmap_insert(As3Vm *vm, As3QName *qname, As3Class *cls);
// Points the entry met first under the QName at another class; nothing when the QName has none.
void as3vm_classmap_replace(As3Vm *vm, As3QName *qname, As3Class *cls);
// The class entered under the QName, or null (also for a table that was never filled).
As3Class *as3vm_classmap_find(As3Vm *vm, As3QName *qname);
// The class for any name operand: an untagged QName, a multiname or name list + 1 (the none name 1 finds
// nothing), or an interned name + 3 (a class of that local name in any namespace); null when none.
As3Class *as3vm_classmap_find_multiname(As3Vm *vm, As3Value name);

// ---- registry and names ----

// The registered class of that text name (byte comparison, first match), or null for null, an unknown
// name or an empty registry. The second name is the same operation.
As3Class *as3vm_find_builtin_class(As3Vm *vm, const char *name);
As3Class *as3vm_lookup_builtin_class(As3Vm *vm, const char *name);
// The namespace of that kind and ASCII URI, and the QName of an ASCII local name in a namespace; both
// intern the text (each byte widened to one unit). Texts of at most AS3_ASCII_NAME_MAX bytes.
enum { AS3_ASCII_NAME_MAX = 64 };
As3Namespace *as3vm_make_namespace_ascii(As3Vm *vm, uint32_t kind, const char *text);
As3QName *as3vm_make_qname_ascii(As3Vm *vm, As3Namespace *ns, const char *text);
// A permanent boxed Number (player arena).
As3Value as3vm_make_static_number(As3Vm *vm, double value);

// The URI of the namespace that the core classes put their methods in.
extern const char as3_builtin_namespace_uri[];

// ---- registration ----

// Starts a class (the class under construction): package null for the top level, class name null for an
// unnamed class, which stays out of the registry. The builder's two descriptions get room for the member
// capacities; the superclass is looked up by name.
As3Class *as3vm_begin_builtin_class(As3Vm *vm, const char *package, const char *name, uint32_t instance_capacity,
                                    uint32_t class_capacity, const char *super_name, As3NativeFunction constructor,
                                    As3FinalizerFunction finaliser, uint16_t instance_size,
                                    uint32_t interface_capacity, As3ClassBuilder *builder);
// A public variable (constant_flag 0) or constant of the instance or class side. slot_id 0 takes the next
// free slot; instance ids count over the superclasses' slots from 1. Instance variables start undefined,
// everything else with the value given.
void as3vm_add_instance_slot(As3Vm *vm, const char *name, const char *type_name, As3Value value, uint32_t slot_id,
                             int32_t constant_flag);
void as3vm_add_class_slot(As3Vm *vm, const char *name, const char *type_name, As3Value value, uint32_t slot_id,
                          int32_t constant_flag);
// An instance slot reserved for native data, numbered over the superclasses' slots from 1.
void as3vm_add_instance_hidden_slot(As3Vm *vm, uint32_t slot_id);
// A method, getter or setter (trait kinds 18-20) bound to a native, named in the current method namespace;
// the public form always uses the public namespace.
void as3vm_add_instance_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native);
void as3vm_add_class_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native);
void as3vm_add_instance_public_native(As3Vm *vm, uint32_t kind, const char *name, As3NativeFunction native);
// Public accessors served by the generic float-field natives at a byte offset of the receiver.
void as3vm_add_instance_float_getter(As3Vm *vm, const char *name, uint32_t offset);
void as3vm_add_instance_float_setter(As3Vm *vm, const char *name, uint32_t offset);
// Public accessors served by the generic text-field flag natives at a byte offset of the TextFieldState.
void as3vm_add_instance_flag_getter(As3Vm *vm, const char *name, uint32_t offset);
void as3vm_add_instance_flag_setter(As3Vm *vm, const char *name, uint32_t offset);
// Lays the class under construction out, makes its class object and scope chains, links the prototype.
void as3vm_end_builtin_class(As3Vm *vm, As3ClassBuilder *builder);
// A public, non-enumerable property of the object holding a native method record.
void as3vm_add_object_native(As3Vm *vm, As3Value object, const char *name, As3NativeFunction native);
// Gives the class's instance side a private copy of its slot table.
void as3vm_copy_slot_table(As3Vm *vm, As3Class *cls);

// Registers every built-in class; once, at VM creation, after the global object exists.
void as3vm_register_builtin_classes(As3Vm *vm);
// Defines the global functions and values on the global object, each hidden from enumeration.
void as3vm_register_globals(As3Vm *vm);
// The creation steps that follow the global object: the builder, the script-object prototype, the global
// object's traits, the global name table and callback object, the global functions, and every registry
// class as a non-enumerable global and in the class map.
void as3vm_create_builtins(As3Vm *vm);

// ---- the class tables ----

// What a member row asks of the registration.
enum As3BuiltinRowOp {
    AS3_ROW_INSTANCE_NATIVE,         // instance method, in the method namespace
    AS3_ROW_INSTANCE_PUBLIC_NATIVE,  // instance accessor, public
    AS3_ROW_CLASS_NATIVE,            // static method or accessor, in the method namespace
    AS3_ROW_INSTANCE_SLOT,           // instance variable
    AS3_ROW_CLASS_SLOT,              // class variable or constant
    AS3_ROW_HIDDEN_SLOT,
    AS3_ROW_FLOAT_FIELD,             // generic float accessor
    AS3_ROW_FLAG_FIELD               // generic text-field flag accessor
};

// Row flags.
enum {
    AS3_ROW_SWF10 = 1,       // registered only for movies of SWF version 10 and up
    AS3_ROW_ALSO_STATIC = 2  // a method registered on the class side as well
};

// One member. Slot values come from the declared type: Number a permanent boxed Number, int and uint a
// small integer, String an interned String, Boolean false or true; untyped slots are undefined.
typedef struct As3BuiltinMember {
    const char *name;          // null for hidden slots
    As3NativeFunction native;  // null: an interface method without body
    const char *type;          // slots: the declared type's class name, null untyped
    const char *text;          // String values
    double number;             // numeric and Boolean values
    uint16_t field;            // slot id, hidden-slot number, or the accessor's byte offset
    uint8_t op;                // As3BuiltinRowOp
    uint8_t kind;              // As3TraitKind 16-21
    uint8_t flags;
} As3BuiltinMember;

// Class flags of a row.
enum {
    AS3_BUILTIN_INTERFACE = 1,                   // an interface; its methods live in "package:Name"
    AS3_BUILTIN_IMPLEMENTS_IEVENTDISPATCHER = 2,
    AS3_BUILTIN_ABSTRACT = 4                     // direct construction refused once the builder is done
};
enum { AS3_CORE_NONE = -1 };

typedef struct As3BuiltinClass {
    const char *name;        // null: the unnamed exception holder
    const char *super_name;  // null: none
    As3NativeFunction constructor;
    As3FinalizerFunction finaliser;
    uint16_t instance_size;  // bytes with the 40-byte object head; 0 without native data
    uint8_t flags;
    int8_t core;             // As3CoreClass field, AS3_CORE_NONE when none
    const As3BuiltinMember *members;
    uint32_t member_count;
} As3BuiltinClass;

typedef struct As3BuiltinPackage {
    const char *name;  // null: the top level
    const As3BuiltinClass *classes;
    uint32_t count;
} As3BuiltinPackage;

extern const As3BuiltinPackage as3_builtin_toplevel, as3_builtin_flash_events, as3_builtin_flash_geom,
    as3_builtin_flash_ui, as3_builtin_flash_display, as3_builtin_flash_system, as3_builtin_flash_filters,
    as3_builtin_flash_net, as3_builtin_flash_utils, as3_builtin_flash_media, as3_builtin_flash_text,
    as3_builtin_flash_external;

// A run of consecutive classes of one package in the registration order.
typedef struct As3BuiltinRun {
    const As3BuiltinPackage *package;
    uint16_t first;
    uint16_t count;
} As3BuiltinRun;
// The registration order of every class, as runs; AS3_BUILTIN_CLASS_COUNT classes in all.
enum { AS3_BUILTIN_CLASS_COUNT = 131, AS3_BUILTIN_MEMBER_COUNT = 1648 };
extern const As3BuiltinRun as3_builtin_order[];
extern const uint32_t as3_builtin_order_runs;

// Natives and finalisers of the tables.
#define AS3_NATIVE(name) As3Value name(As3NativeCall *call)
#define AS3_FINALIZER(name) void name(As3Vm *vm, As3Value object)

#define AS3_ROW(op, kind, name, native, type, text, number, field, flags) \
    { name, native, type, text, number, field, op, kind, flags }
#define AS3_METHOD(n, f) AS3_ROW(AS3_ROW_INSTANCE_NATIVE, AS3_TRAIT_NATIVE_METHOD, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_METHOD_AND_STATIC(n, f) \
    AS3_ROW(AS3_ROW_INSTANCE_NATIVE, AS3_TRAIT_NATIVE_METHOD, n, f, nullptr, nullptr, 0, 0, AS3_ROW_ALSO_STATIC)
#define AS3_GETTER(n, f) AS3_ROW(AS3_ROW_INSTANCE_PUBLIC_NATIVE, AS3_TRAIT_NATIVE_GETTER, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_SETTER(n, f) AS3_ROW(AS3_ROW_INSTANCE_PUBLIC_NATIVE, AS3_TRAIT_NATIVE_SETTER, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_GETTER_SWF10(n, f) \
    AS3_ROW(AS3_ROW_INSTANCE_PUBLIC_NATIVE, AS3_TRAIT_NATIVE_GETTER, n, f, nullptr, nullptr, 0, 0, AS3_ROW_SWF10)
#define AS3_SETTER_SWF10(n, f) \
    AS3_ROW(AS3_ROW_INSTANCE_PUBLIC_NATIVE, AS3_TRAIT_NATIVE_SETTER, n, f, nullptr, nullptr, 0, 0, AS3_ROW_SWF10)
#define AS3_STATIC_METHOD(n, f) AS3_ROW(AS3_ROW_CLASS_NATIVE, AS3_TRAIT_NATIVE_METHOD, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_STATIC_GETTER(n, f) AS3_ROW(AS3_ROW_CLASS_NATIVE, AS3_TRAIT_NATIVE_GETTER, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_STATIC_SETTER(n, f) AS3_ROW(AS3_ROW_CLASS_NATIVE, AS3_TRAIT_NATIVE_SETTER, n, f, nullptr, nullptr, 0, 0, 0)
#define AS3_HIDDEN(id) AS3_ROW(AS3_ROW_HIDDEN_SLOT, AS3_TRAIT_HIDDEN, nullptr, nullptr, nullptr, nullptr, 0, id, 0)
#define AS3_VARIABLE(n, type, id) \
    AS3_ROW(AS3_ROW_INSTANCE_SLOT, AS3_TRAIT_NATIVE_VARIABLE, n, nullptr, type, nullptr, 0, id, 0)
#define AS3_STATIC_VARIABLE_UINT(n, v) \
    AS3_ROW(AS3_ROW_CLASS_SLOT, AS3_TRAIT_NATIVE_VARIABLE, n, nullptr, "uint", nullptr, v, 0, 0)
#define AS3_CLASS_CONSTANT(n, type, text, v) \
    AS3_ROW(AS3_ROW_CLASS_SLOT, AS3_TRAIT_NATIVE_CONST, n, nullptr, type, text, v, 0, 0)
#define AS3_CONSTANT_NUMBER(n, v) AS3_CLASS_CONSTANT(n, "Number", nullptr, v)
#define AS3_CONSTANT_INT(n, v) AS3_CLASS_CONSTANT(n, "int", nullptr, v)
#define AS3_CONSTANT_UINT(n, v) AS3_CLASS_CONSTANT(n, "uint", nullptr, v)
#define AS3_CONSTANT_STRING(n, s) AS3_CLASS_CONSTANT(n, "String", s, 0)
#define AS3_CONSTANT_BOOLEAN(n, v) AS3_CLASS_CONSTANT(n, "Boolean", nullptr, v)
#define AS3_FLOAT_GETTER(n, k) \
    AS3_ROW(AS3_ROW_FLOAT_FIELD, AS3_TRAIT_NATIVE_GETTER, n, nullptr, nullptr, nullptr, 0, 40 + 4 * (k), 0)
#define AS3_FLOAT_SETTER(n, k) \
    AS3_ROW(AS3_ROW_FLOAT_FIELD, AS3_TRAIT_NATIVE_SETTER, n, nullptr, nullptr, nullptr, 0, 40 + 4 * (k), 0)
#define AS3_FLAG_GETTER(n, member) \
    AS3_ROW(AS3_ROW_FLAG_FIELD, AS3_TRAIT_NATIVE_GETTER, n, nullptr, nullptr, nullptr, 0, offsetof(TextFieldState, member), 0)
#define AS3_FLAG_SETTER(n, member) \
    AS3_ROW(AS3_ROW_FLAG_FIELD, AS3_TRAIT_NATIVE_SETTER, n, nullptr, nullptr, nullptr, 0, offsetof(TextFieldState, member), 0)
#define AS3_MEMBERS(table) table, (uint32_t)LUMO_ARRAY_COUNT(table)
#define AS3_NO_MEMBERS nullptr, 0
#define AS3_NUMBER_NAN __builtin_nan("")
#define AS3_NUMBER_INFINITY __builtin_inf()

// ---- natives shared by many members ----

// Raise IllegalOperationError (116) or TypeError (120) and leave the result slot untouched.
AS3_NATIVE(as3_native_unsupported);
AS3_NATIVE(as3_native_type_error);
// Does nothing and stores no result.
AS3_NATIVE(as3_native_no_op);
// The int 0 and the int 1.
AS3_NATIVE(as3_native_return_zero);
AS3_NATIVE(as3_get_int_one);
// The receiver's second payload word (byte 48) as an int.
AS3_NATIVE(as3_get_i32_field2);
// The player's display width and height as ints.
AS3_NATIVE(as3_get_display_width);
AS3_NATIVE(as3_get_display_height);
// Constant answers: null, false, true and the empty String.
AS3_NATIVE(as3_native_return_null);
AS3_NATIVE(as3_native_return_false);
AS3_NATIVE(as3_native_return_true);
AS3_NATIVE(as3_native_return_empty_string);
// The generic text-field flag accessors: one byte of the receiver's TextFieldState.
AS3_NATIVE(as3_TextField_get_flag_byte);
AS3_NATIVE(as3_TextField_set_flag_byte);
// String.fromCharCode, Date.UTC and Date.parse, also public properties of their class objects.
AS3_NATIVE(as3_String_fromCharCode);
AS3_NATIVE(as3_Date_UTC);
AS3_NATIVE(as3_Date_parse);
// The Object prototype's toString (the other prototype natives are Object's own methods).
AS3_NATIVE(as3_Object_toString);
AS3_NATIVE(as3_Object_hasOwnProperty);
AS3_NATIVE(as3_Object_isPrototypeOf);
AS3_NATIVE(as3_Object_propertyIsEnumerable);
AS3_NATIVE(as3_Object_valueOf);

#endif
