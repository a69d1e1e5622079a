// The native-call interface: argument unpacking, the generic float-field natives, hidden-slot access,
// text building, and the call path (calls, closures, function bodies, getters and setters, calls from
// natives) with the receiver test of natives that own native data.
#include "as3vm_native.h"

#include <stdarg.h>

#include "as3vm_class.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_interp.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_strings.h"

// ---------------------------------------------------------------------------------------------------------
// Method records

static As3Method *new_method(As3Vm *vm, uint32_t kind) {
    As3Method *m = (As3Method *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3Method), 8,
                                                               LUMO_MEM_AS3_CONSTANT_FUNCTION);
    memset(m, 0, sizeof *m);
    m->header.kind = AS3_KIND_METHOD;
    m->header.gc = AS3_GC_PERMANENT;
    m->header.extra = (uint8_t)kind;
    return m;
}

As3Method *as3vm_new_native_method(As3Vm *vm, As3InternedString *name, As3NativeFunction native) {
    As3Method *m = new_method(vm, AS3_METHOD_NATIVE);
    m->name = name;
    m->entry = native;
    return m;
}

As3Method *as3vm_new_field_method(As3Vm *vm, As3NativeFunction native, uint32_t offset) {
    As3Method *m = new_method(vm, AS3_METHOD_FIELD);
    m->entry = native;
    m->field_offset = offset;
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// Argument unpacking

namespace {

enum OutKind { OUT_FLOAT, OUT_DOUBLE, OUT_I32, OUT_U32, OUT_VALUE_NOW, OUT_VALUE_ROOTED };

struct PendingOut {
    void *destination;
    uint8_t kind;
    union {
        float f;
        double d;
        int32_t i;
        uint32_t u;
        As3Value v;      // OUT_VALUE_NOW: a permanent value (interned String)
        uint32_t root;   // OUT_VALUE_ROOTED: the root-stack index of the value
    };
};

enum { MAX_OUTPUTS = 48 };

inline int32_t is_object_kind_at_least(As3Value v, uint32_t kind) {
    return as3_is_object(v) && v != AS3_NONE && as3_kind_of(v) >= kind;
}

inline int32_t is_callable(As3Value v) {
    if (!as3_is_object(v) || v == AS3_NONE) return 0;
    uint32_t k = as3_kind_of(v);
    return k >= AS3_KIND_METHOD && k < AS3_KIND_ARRAY;
}

// The well-known code of a String's text (0 when the text is interned without a code); -1 when the text is
// not interned.
int32_t well_known_code(As3Vm *vm, As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    As3InternedString *s = as3vm_intern_string(vm, length, units, 0);
    if (!s) return -1;
    uint32_t code = as3_interned_code(s);
    // Natives index tables by these codes: event type codes beyond the well-known table count as none.
    return code <= AS3_WELL_KNOWN_LAST ? (int32_t)code : 0;
}

}  // namespace

int32_t as3vm_parse_args(As3NativeCall *call, As3ArgFormat format, ...) {
    As3Vm *vm = call->vm;
    va_list ap;
    va_start(ap, format);
    As3Value *root_mark = vm->root_top;
    PendingOut outs[MAX_OUTPUTS];
    uint32_t out_count = 0;
    uint32_t next = 1;  // argument index; element 0 is this
    int32_t optional = 0;
    int32_t result = AS3_PARSE_OK;
    for (const char *p = format; *p; p++) {
        if (*p == '?') {
            optional = 1;
            continue;
        }
        int32_t skip_null = 0, skip_undefined = 0;
        if (*p == '!') {
            skip_null = 1;
            p++;
            if (*p == '!') {
                skip_undefined = 1;
                p++;
            }
            if (!*p) break;
        }
        char letter = *p;
        As3Class *test_class = nullptr;
        void *destination = nullptr;
        switch (letter) {
        case 'O': case 'a':
            test_class = va_arg(ap, As3Class *);
            destination = va_arg(ap, void *);
            break;
        case 'A': case 'E': case 'F': case 'I': case 'K': case 'k': case 'b': case 'c': case 'd': case 'f':
        case 'o': case 's': case 'u': case 'v':
            destination = va_arg(ap, void *);
            break;
        default:
            break;  // takes an argument, writes nothing
        }
        if (next > call->argc) {
            if (optional) break;
            result = AS3_PARSE_COUNT;
            goto done;
        }
        As3Value arg = call->argv[next++];
        if ((skip_null && arg == AS3_NULL) || (skip_undefined && arg == AS3_UNDEFINED)) continue;
        if (!destination) continue;
        if (out_count >= MAX_OUTPUTS) {
            result = AS3_PARSE_TYPE;
            goto done;
        }
        PendingOut *out = &outs[out_count];
        out->destination = destination;
        switch (letter) {
        case 'A':
            if (!is_object_kind_at_least(arg, AS3_KIND_ARRAY) || as3_kind_of(arg) != AS3_KIND_ARRAY) goto wrong;
            goto rooted;
        case 'o':
            if (!is_object_kind_at_least(arg, AS3_KIND_ARRAY)) goto wrong;
            goto rooted;
        case 'c':
            if (!is_callable(arg)) goto wrong;
            goto rooted;
        case 'O':
            if (!is_object_kind_at_least(arg, AS3_KIND_ARRAY) || !test_class || !as3vm_class_inherits(arg, test_class))
                goto wrong;
            goto rooted;
        case 'a':
            if (!test_class || !test_class->vector_class || !is_object_kind_at_least(arg, AS3_KIND_ARRAY) ||
                as3_kind_of(arg) != AS3_KIND_ARRAY || as3vm_class_of_object(arg) != test_class->vector_class)
                goto wrong;
            goto rooted;
        case 'v':
            goto rooted;
        case 's': {
            As3Value s = as3vm_to_string(vm, arg);
            if (!as3_is_object(s) || s == AS3_NONE || as3_kind_of(s) != AS3_KIND_STRING) goto wrong;
            arg = s;
            goto rooted;
        }
        case 'I': case 'K': case 'k': {
            As3Value s = as3vm_to_string(vm, arg);
            if (!as3_is_object(s) || s == AS3_NONE || as3_kind_of(s) != AS3_KIND_STRING) goto wrong;
            if (letter == 'I') {
                int32_t length = 0;
                const lumo_char16 *units = as3vm_string_units(s, &length);
                out->kind = OUT_VALUE_NOW;
                out->v = as3_interned_value(as3vm_intern_string(vm, length, units, 1));
                break;
            }
            int32_t code = well_known_code(vm, s);
            if (letter == 'K' && code <= 0) goto wrong;
            out->kind = OUT_U32;
            out->u = code < 0 ? 0 : (uint32_t)code;
            break;
        }
        case 'E': case 'F': case 'f': {
            double d;
            if (!as3vm_to_double(vm, arg, &d)) goto wrong;
            if (letter == 'E' && lumo_is_not_finite(d)) goto wrong;
            if (letter == 'f') {
                out->kind = OUT_DOUBLE;
                out->d = d;
            } else {
                out->kind = OUT_FLOAT;
                out->f = (float)d;
            }
            break;
        }
        case 'd': {
            int32_t i;
            if (!as3vm_to_int32(vm, arg, &i)) goto wrong;
            out->kind = OUT_I32;
            out->i = i;
            break;
        }
        case 'u': {
            uint32_t u;
            if (!as3vm_to_uint32(vm, arg, &u)) goto wrong;
            out->kind = OUT_U32;
            out->u = u;
            break;
        }
        case 'b':
            out->kind = OUT_U32;
            out->u = (uint32_t)as3vm_to_boolean(arg);
            break;
        default:
            continue;
        }
        out_count++;
        continue;
    rooted:
        // Heap values wait on the root stack: a later conversion may move them.
        out->kind = OUT_VALUE_ROOTED;
        out->root = (uint32_t)(vm->root_top - vm->root_base);
        as3vm_root_push(vm, arg);
        out_count++;
        continue;
    wrong:
        result = AS3_PARSE_TYPE;
        goto done;
    }
    if (!optional && next <= call->argc) result = AS3_PARSE_COUNT;
done:
    va_end(ap);
    // Outputs are written only when the whole call succeeded, so a refused call changes nothing.
    if (result == AS3_PARSE_OK) {
        for (uint32_t i = 0; i < out_count; i++) {
            PendingOut *o = &outs[i];
            switch (o->kind) {
            case OUT_FLOAT: memcpy(o->destination, &o->f, 4); break;
            case OUT_DOUBLE: memcpy(o->destination, &o->d, 8); break;
            case OUT_I32: memcpy(o->destination, &o->i, 4); break;
            case OUT_U32: memcpy(o->destination, &o->u, 4); break;
            case OUT_VALUE_NOW: memcpy(o->destination, &o->v, 8); break;
            default: memcpy(o->destination, &vm->root_base[o->root], 8); break;
            }
        }
    }
    vm->root_top = root_mark;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Float fields and hidden slots

// The receiver's address when it is an object whose size covers 4 bytes at the offset, else null.
static uint8_t *float_field(As3Value receiver, uint32_t offset) {
    if (!as3_is_trait_object(receiver)) return nullptr;
    As3ObjectHeader *h = as3_to_object(receiver);
    if (offset < sizeof(As3TraitObject) || (uint64_t)offset + 4 > (uint64_t)h->words.size * 8) return nullptr;
    return (uint8_t *)h + offset;
}

As3Value as3vm_native_get_float_at(As3NativeCall *call, uint32_t offset) {
    uint8_t *field = float_field(call->argv[0], offset);
    if (!field) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    float f;
    memcpy(&f, field, 4);
    return *call->result = lumo_make_number(call->vm, (double)f);
}

As3Value as3vm_set_float_at(As3NativeCall *call, uint32_t offset) {
    double d;
    uint8_t *field = float_field(call->argv[0], offset);
    if (!field || as3vm_parse_args(call, "f", &d) != AS3_PARSE_OK) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    field = float_field(call->argv[0], offset);  // the conversion may have moved the receiver
    float f = (float)d;
    memcpy(field, &f, 4);
    return *call->result = AS3_UNDEFINED;
}

As3Value as3vm_native_get_float_field(As3NativeCall *call) {
    return as3vm_native_get_float_at(call, call->method->field_offset);
}

As3Value as3vm_native_set_float_field(As3NativeCall *call) {
    return as3vm_set_float_at(call, call->method->field_offset);
}

int32_t as3vm_parse_float_arg(As3NativeCall *call, float *out) {
    float f;
    if (as3vm_parse_args(call, "F", &f) != AS3_PARSE_OK) {
        as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
        return 0;
    }
    *out = f;
    return 1;
}

int32_t as3vm_parse_u16_arg(As3NativeCall *call, uint16_t *out) {
    int32_t i;
    if (as3vm_parse_args(call, "d", &i) != AS3_PARSE_OK) {
        as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
        return 0;
    }
    *out = (uint16_t)(uint32_t)i;
    return 1;
}

static As3Value *hidden_slot(As3Value object, uint32_t index) {
    if (!as3_is_trait_object(object)) return nullptr;
    As3TraitObject *o = (As3TraitObject *)as3_to_object(object);
    As3Traits *traits = o->traits;
    if (!traits || index >= traits->hidden_count || !traits->hidden_offsets) return nullptr;
    return (As3Value *)((uint8_t *)o + traits->hidden_offsets[index]);
}

void as3vm_store_slot(As3Vm *vm, As3Value object, uint32_t index, As3Value value) {
    As3Value *slot = hidden_slot(object, index);
    if (slot) lumo_gc_store(vm, as3_to_object(object), slot, value);
}

As3Value as3vm_load_slot(As3Vm *vm, As3Value object, uint32_t index) {
    (void)vm;
    As3Value *slot = hidden_slot(object, index);
    return slot ? *slot : AS3_UNDEFINED;
}

// ---------------------------------------------------------------------------------------------------------
// Text with embedded values

As3Value as3vm_build_string_from_parts(As3Vm *vm, int32_t n, ...) {
    enum { MAX_PARTS = 32 };
    const char *texts[MAX_PARTS];
    int32_t values = n > 0 ? n - 1 : 0;
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; i++) {
        const char *t = va_arg(ap, const char *);
        if (i < MAX_PARTS) texts[i] = t ? t : "";
    }
    va_end(ap);
    if (n > MAX_PARTS) n = MAX_PARTS;
    As3Value *first = vm->root_top - values;
    // Convert every value to a String in place (each stays rooted where the caller put it). As in joining, a
    // failed conversion and a text that would reach the bound on Strings raise TypeError.
    for (int32_t i = 0; i < values; i++) {
        As3Value s = as3vm_to_string(vm, first[i]);
        if (!as3_is_object(s) || s == AS3_NONE || as3_kind_of(s) != AS3_KIND_STRING) {
            vm->root_top = first;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        first[i] = s;
    }
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t u = lumo_utf8_to_utf16(nullptr, 0, texts[i], -1, '?', 1);
        total += u > 0 ? u : 0;
        if (i < values) {
            int32_t length = 0;
            as3vm_string_units(first[i], &length);
            total += length;
        }
    }
    if (total >= AS3_STRING_LIMIT) {
        vm->root_top = first;
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    }
    As3Value chars = lumo_new_string_data(vm, nullptr, (int32_t)total);
    // The texts are read only after the last allocation but one; the String's allocation roots chars.
    lumo_char16 *out = as3_chars_units((As3Chars *)as3_to_object(chars));
    int64_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t room = (int32_t)(total - at);
        int32_t u = lumo_utf8_to_utf16(out + at, room + 1, texts[i], -1, '?', 1);
        if (u > 0) at += u;
        if (i < values) {
            int32_t length = 0;
            const lumo_char16 *units = as3vm_string_units(first[i], &length);
            if (length > total - at) length = (int32_t)(total - at);
            if (length > 0) memcpy(out + at, units, (size_t)length * 2);
            at += length;
        }
    }
    out[total] = 0;
    vm->root_top = first;
    return lumo_new_string_object(vm, chars);
}

// ---------------------------------------------------------------------------------------------------------
// The call path

// Natives of a class with native data run only on instances of their class: a prototype or an unrelated
// object would have its head read and written as that data.
static int32_t receiver_fits(As3Method *method, As3Value receiver) {
    if (!method->receiver_check || !method->declaring_class) return 1;
    if (!as3_is_trait_object(receiver) || as3_kind_of(receiver) < AS3_KIND_ARRAY) return 0;
    if (as3vm_is_prototype_object(receiver)) return 0;
    return as3vm_class_inherits(receiver, method->declaring_class);
}

// Calls a method record's entry after the receiver test. An interface method has no body: calling it
// (through an interface's prototype) is calling what cannot be called.
static int32_t invoke_method(As3NativeCall *call) {
    As3Method *method = call->method;
    if (!method->entry || !receiver_fits(method, call->argv[0])) {
        as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
        return 0;
    }
    // Natives that call back into the machine nest on the machine stack too: bound them like script calls.
    if (!as3vm_machine_stack_check(call->vm)) return 0;
    method->entry(call);
    as3vm_run_call_returned(call->vm);
    return 1;
}

static int32_t call_class(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc) {
    As3Class *cls = as3vm_class_of_class_object(callee);
    if (!cls) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    if (argc != 1) {
        if (cls == vm->core_classes[AS3_CORE_DATE] && as3vm_construct_entry) {
            as3vm_construct_entry(vm, result, callee, argv, 0);
            return vm->pending_exception ? 0 : 1;
        }
        as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
        return 0;
    }
    As3Value arg = argv[1];
    if (cls == vm->core_classes[AS3_CORE_OBJECT] && (arg == AS3_NULL || arg == AS3_UNDEFINED)) {
        *result = lumo_construct_instance(vm, cls);
        return 1;
    }
    As3Value v = as3vm_convert(vm, arg, cls);
    if (v == AS3_NONE) {
        // A failed conversion is a TypeError, as everywhere: it replaces what a throwing toString or valueOf
        // left pending.
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    *result = v;
    return 1;
}

int32_t as3vm_call(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc, int32_t receiver_mode) {
    if (!as3_is_object(callee) || callee == AS3_NONE) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    As3ObjectHeader *h = as3_to_object(callee);
    As3NativeCall call = {vm, result, argc, argv, (As3Method *)h, receiver_mode};
    switch (h->kind) {
    case AS3_KIND_METHOD:
        return invoke_method(&call);
    case AS3_KIND_METHOD_CLOSURE:
        as3vm_call_closure(&call);
        return 1;
    case AS3_KIND_FUNCTION:
        as3vm_call_function_object(&call);
        return 1;
    case AS3_KIND_CLASS_OBJECT: {
        // A conversion by class call may take as long as any native.
        int32_t made = call_class(vm, result, callee, argv, argc);
        as3vm_run_call_returned(vm);
        return made;
    }
    default:
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
}

As3Value as3vm_call_closure(As3NativeCall *call) {
    As3MethodClosure *closure = (As3MethodClosure *)call->method;
    if (closure->receiver != AS3_NONE)
        call->argv[0] = closure->receiver;
    else if (call->receiver_mode == AS3_RECEIVER_OWN || call->argv[0] == AS3_UNDEFINED || call->argv[0] == AS3_NULL)
        call->argv[0] = call->vm->global_object;
    call->method = closure->method;
    if (!invoke_method(call)) return AS3_NONE;
    return *call->result;
}

As3Value as3vm_call_function_object(As3NativeCall *call) {
    As3Function *fn = (As3Function *)call->method;
    As3Method *body = fn->method;
    if (body->header.extra == AS3_METHOD_COMPILED) {
        if (!as3vm_call_compiled_function_entry) return as3vm_throw_error(call->vm, AS3_VERIFY_ERROR);
        return as3vm_call_compiled_function_entry(call, as3_from_object(fn));
    }
    if (call->receiver_mode == AS3_RECEIVER_OWN) call->argv[0] = fn->receiver ? fn->receiver : call->vm->global_object;
    call->method = body;
    if (!invoke_method(call)) return AS3_NONE;
    return *call->result;
}

// Room for what a call entry pushes on the root stack before its frame is checked.
enum { CALL_ENTRY_ROOTS = 4 };

// An argument block for count values, linked in front of the VM's list; allocating it runs no collection.
// Null after StackOverflowError when the live blocks would hold more than their bound together. Out of
// memory raises 1001 under the call's error frame; where none is open it gives null after RangeError.
static As3ArgumentBlock *push_argument_block(As3Vm *vm, uint32_t count) {
    uint64_t live = (uint64_t)count + (vm->argument_blocks ? vm->argument_blocks->live : 0);
    if (live > AS3_ARGUMENT_BLOCK_LIMIT) {
        as3vm_throw_error(vm, AS3_STACK_OVERFLOW_ERROR);
        return nullptr;
    }
    size_t bytes = offsetof(As3ArgumentBlock, values) + (size_t)count * sizeof(As3Value);
    As3ArgumentBlock *block =
        (As3ArgumentBlock *)lumo_alloc(vm->player, vm->player, bytes, LUMO_MEM_GC_ROOTSTACK, LUMO_HERE);
    if (block == nullptr) {
        as3vm_throw_error(vm, AS3_RANGE_ERROR);
        return nullptr;
    }
    block->count = 0;
    block->live = (uint32_t)live;
    block->next = vm->argument_blocks;
    vm->argument_blocks = block;
    return block;
}

// Frees the blocks newer than older (every block when it is null).
static void pop_argument_blocks(As3Vm *vm, As3ArgumentBlock *older) {
    while (vm->argument_blocks != older && vm->argument_blocks != nullptr) {
        As3ArgumentBlock *block = vm->argument_blocks;
        vm->argument_blocks = block->next;
        lumo_free(vm->player, block);
    }
}

void as3vm_free_argument_blocks(As3Vm *vm) { pop_argument_blocks(vm, nullptr); }

uint32_t as3vm_call_from_native(As3NativeCall *call, As3Value receiver, uint32_t argc, const As3Value *args) {
    As3Vm *vm = call->vm;
    As3Value callee = call->argv[0];
    if (!is_callable(callee)) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return argc + 1;
    }
    if (argc > AS3_CALL_ARGUMENT_LIMIT) {
        as3vm_throw_error(vm, AS3_RANGE_ERROR);
        return argc + 1;
    }
    // A missing receiver means the global object, as for a plain function call.
    if (receiver == AS3_NULL || receiver == AS3_UNDEFINED) receiver = vm->global_object;
    // The receiver and the arguments go on the root stack when, after them and after what the callee's call
    // entry pushes before its frame (a function object's scope chain), more than the reserve stays free: a
    // frame is refused with the reserve or less. A longer list goes into an argument block, which the
    // collector scans as it scans the root stack.
    As3Value *slots = vm->root_top;
    As3ArgumentBlock *older = vm->argument_blocks, *block = nullptr;
    if ((uint64_t)argc + 1 + CALL_ENTRY_ROOTS + AS3_ROOT_STACK_RESERVE >= (uint64_t)(vm->root_end - vm->root_top)) {
        block = push_argument_block(vm, argc + 1);
        if (block == nullptr) return argc + 1;
        slots = block->values;
    }
    // A list taken from an Array's storage may hold holes: script sees them as undefined.
    slots[0] = receiver;
    for (uint32_t i = 0; i < argc; i++) slots[1 + i] = args[i] == AS3_NONE ? AS3_UNDEFINED : args[i];
    if (block) block->count = argc + 1;
    else vm->root_top = slots + argc + 1;
    as3vm_call(vm, call->result, callee, slots, argc, AS3_RECEIVER_FROM_NATIVE);
    // Blocks of nested calls that a fatal error unwound go too: nothing holds them any more.
    if (block || vm->argument_blocks != older) pop_argument_blocks(vm, older);
    if (!block) vm->root_top = slots;
    return argc + 1;
}

int32_t as3vm_call_native_method(As3Vm *vm, As3Value *result, As3Value receiver, As3Method *method, As3Value *argv,
                                 uint32_t argc) {
    argv[0] = receiver;
    As3NativeCall call = {vm, result, argc, argv, method, AS3_RECEIVER_FIRST_SLOT};
    invoke_method(&call);
    return 1;
}

As3Value as3vm_call_getter(As3Vm *vm, As3Value object, As3Method *getter) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, object);
    As3Value result = AS3_UNDEFINED;
    As3NativeCall call = {vm, &result, 0, slot, getter, AS3_RECEIVER_FIRST_SLOT};
    int32_t made = invoke_method(&call);
    vm->root_top = slot;
    if (!made || vm->pending_exception) return AS3_NONE;
    return result;
}

int32_t as3vm_call_setter(As3Vm *vm, As3Value object, As3Method *setter, As3Value value) {
    if (!setter) return 1;
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, object);
    as3vm_root_push(vm, value);
    As3Value result = AS3_UNDEFINED;
    As3NativeCall call = {vm, &result, 1, slots, setter, AS3_RECEIVER_FIRST_SLOT};
    invoke_method(&call);
    vm->root_top = slots;
    return 1;
}
