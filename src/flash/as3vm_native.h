// The native-call interface: the record every callable receives, the method records of natives and of
// compiled methods, the format-driven argument unpacker, the generic float-field accessors, hidden-slot
// stores, text building, and the call path that natives use (calls, closures, function bodies, getters and
// setters, calls from natives).
//
// Rooting: a native that allocates after unpacking keeps every heap value it still needs on the
// temporary-root stack (as3vm_root_push / as3vm_root_pop) and re-reads it after the allocation; the argument
// array itself is rooted by the caller.
#ifndef AS3VM_NATIVE_H
#define AS3VM_NATIVE_H

#include "as3vm_gc.h"
#include "as3vm_names.h"

struct As3NativeCall;
struct As3MethodInfo;
struct As3MethodBody;

// A native stores its result through call->result and returns the same value; on a script exception it
// leaves the exception pending and returns the none value 7 (or a neutral value).
typedef As3Value (*As3NativeFunction)(struct As3NativeCall *call);

// The record handed to every call entry.
typedef struct As3NativeCall {
    As3Vm *vm;
    As3Value *result;             // receives the result
    uint32_t argc;                // arguments, this not counted
    As3Value *argv;               // argc + 1 words: this first
    struct As3Method *method;     // the called record; the function-object entry receives the As3Function
    int32_t receiver_mode;        // 1: a function object uses its default receiver (else the global object)
} As3NativeCall;

// Receiver modes of As3NativeCall.
enum { AS3_RECEIVER_FIRST_SLOT = 0, AS3_RECEIVER_OWN = 1, AS3_RECEIVER_FROM_NATIVE = -1 };

// Method record kinds (header extra byte).
enum As3MethodKind {
    AS3_METHOD_NATIVE = 0,    // a native member: name, native function
    AS3_METHOD_COMPILED = 1,  // a compiled method: body, interpreter entry (embedded in its As3MethodInfo)
    AS3_METHOD_FIELD = 2      // a generic field accessor: no name, generic native, byte offset
};

// A method record (kind 16, GC flags 48, permanent). The call entry sits at the same place for every kind,
// so any record is called the same way.
typedef struct As3Method {
    As3ObjectHeader header;            // kind 16, permanent; extra: As3MethodKind
    union {
        As3InternedString *name;       // natives: the member's local name (null for field accessors)
        struct As3MethodBody *body;    // compiled methods: the body (null until read)
    };
    As3NativeFunction entry;           // the call entry
    uint32_t field_offset;             // field accessors: byte offset of the field in the receiver
    uint16_t method_number;            // set by the layout: the number of the trait that holds it
    uint8_t receiver_check;            // 1: natives of a class with native data refuse other receivers
    uint8_t reserved;
    struct As3Class *declaring_class;  // set by the layout
    struct As3MethodInfo *info;        // compiled methods: the method info this record heads; else null
} As3Method;
static_assert(offsetof(As3Method, entry) == 16, "the call entry is the record's third word");
static_assert(sizeof(As3Method) == 48, "method records are 6 words");

static inline As3Value as3_method_value(const As3Method *m) { return as3_from_object(m); }
static inline As3Method *as3_value_method(As3Value v) { return (As3Method *)as3_to_object(v); }

// A permanent method record of a native from the player's arena ("lumo/as3/constant/function").
As3Method *as3vm_new_native_method(As3Vm *vm, As3InternedString *name, As3NativeFunction native);
// A permanent field-accessor record: the generic native and the byte offset it serves.
As3Method *as3vm_new_field_method(As3Vm *vm, As3NativeFunction native, uint32_t offset);

// ---- argument unpacking ----
// The format letters (each takes the next argument, element 1 first, and the next out-argument):
//   A Array or Vector (value)        E finite ToNumber (float)        F ToNumber (float)
//   I ToString interned (value)      K well-known code, refused when not interned (u32)
//   k well-known code or 0 (u32)     O instance of a class: class, then value
//   a Vector of an element class: element class, then value         b ToBoolean (u32 0/1)
//   c callable (value)               d ToInt32 (i32)                  f ToNumber (double)
//   o object of kind 32 or above     s ToString (value)               u ToUint32 (u32)
//   v any value
// '?' makes the rest optional; '!' before a letter accepts and skips null, "!!" null and undefined; any
// other character takes an argument and writes nothing. Outputs are written only when the whole call
// succeeds.
typedef const char *As3ArgFormat;
enum As3ParseResult { AS3_PARSE_OK = 0, AS3_PARSE_COUNT = 1, AS3_PARSE_TYPE = 2 };
int32_t as3vm_parse_args(As3NativeCall *call, As3ArgFormat format, ...);

// Generic float-field natives: the f32 at the method record's field offset of the receiver.
As3Value as3vm_native_get_float_field(As3NativeCall *call);
As3Value as3vm_native_set_float_field(As3NativeCall *call);
// Float support for natives at an explicit byte offset of the receiver.
As3Value as3vm_native_get_float_at(As3NativeCall *call, uint32_t offset);
As3Value as3vm_set_float_at(As3NativeCall *call, uint32_t offset);
// One "F" or "d" argument into a field: 1, or 0 after raising TypeError (the field left unchanged).
int32_t as3vm_parse_float_arg(As3NativeCall *call, float *out);
int32_t as3vm_parse_u16_arg(As3NativeCall *call, uint16_t *out);

// Stores a value into a hidden slot of an object (through the write barrier, no coercion).
void as3vm_store_slot(As3Vm *vm, As3Value object, uint32_t hidden_slot, As3Value value);
// Reads a hidden slot of an object.
As3Value as3vm_load_slot(As3Vm *vm, As3Value object, uint32_t hidden_slot);

// text 1 + value 1 + text 2 + ... + text n, the n - 1 values taken (and popped) from the top of the
// temporary-root stack, where the caller pushed them in order. UTF-8 texts. None after TypeError when a
// value's conversion fails or the text would reach AS3_STRING_LIMIT units.
As3Value as3vm_build_string_from_parts(As3Vm *vm, int32_t n, ...);

// ---- the call path ----
// Calls a value: callables through their call entry, class objects as conversions (one argument) or
// Date construction; anything else raises TypeError 120. 1 when the call was made, 0 when it failed here.
int32_t as3vm_call(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc, int32_t receiver_mode);
// The most arguments a native passes on to a call (Function.apply and call): more raise RangeError. Lists
// longer than the root stack's free room travel in an argument block (As3Vm) instead.
enum { AS3_CALL_ARGUMENT_LIMIT = 1 << 20 };
// The most values that the live argument blocks of nested calls hold together (as many as a String may
// hold units): a call that would pass it raises StackOverflowError, as a nesting too deep for the stacks.
enum { AS3_ARGUMENT_BLOCK_LIMIT = 1 << 24 };
// From inside a native whose this is a callable: calls it with the receiver (null: the global object) and
// the arguments into the native's result slot. Gives argc + 1.
uint32_t as3vm_call_from_native(As3NativeCall *call, As3Value receiver, uint32_t argc, const As3Value *args);
// Frees the argument blocks that calls left behind when a fatal error unwound them (stack resets).
void as3vm_free_argument_blocks(As3Vm *vm);
// Calls a method record with the receiver as this (stored into argv[0]).
int32_t as3vm_call_native_method(As3Vm *vm, As3Value *result, As3Value receiver, As3Method *method,
                                 As3Value *argv, uint32_t argc);
// Getter and setter calls of property access.
As3Value as3vm_call_getter(As3Vm *vm, As3Value object, As3Method *getter);
int32_t as3vm_call_setter(As3Vm *vm, As3Value object, As3Method *setter, As3Value value);

// Call entries of closures and function objects.
As3Value as3vm_call_closure(As3NativeCall *call);
As3Value as3vm_call_function_object(As3NativeCall *call);

// Entry points that later layers fill in: the interpreter's call of a compiled function body (null: such
// calls raise VerifyError), and the new operation (null: calling Date with other than one argument raises
// ArgumentError like every other class).
typedef As3Value (*As3CompiledFunctionEntry)(As3NativeCall *call, As3Value function);
extern As3CompiledFunctionEntry as3vm_call_compiled_function_entry;
typedef void (*As3ConstructFunction)(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc);
extern As3ConstructFunction as3vm_construct_entry;

#endif
