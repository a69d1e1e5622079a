// Constructors of objects that need classes: instances, sequences, permanent instances and arrays, plain
// objects of a kind, objects made by plain functions, method closures, function objects, class objects and
// name strings.
#include "as3vm_class.h"

#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_strings.h"

// Null while the VM has no class at that index. The constructors pass that null on to
// traits_table, which accepts it, so objects can still be made without the core class.
static inline As3Traits *core_traits(As3Vm *vm, uint32_t core) {
    As3Class *c = vm->core_classes[core];
    return c ? c->instance_traits : nullptr;
}

// Gives the table of the traits themselves, not a copy, so every object bound to the same traits
// starts on one shared table. Without traits it is the shared empty table.
static inline As3Value traits_table(As3Traits *t) {
    return t ? t->property_hash : as3_from_object(as3_empty_tables[AS3_EMPTY_TABLE_OBJECTS]);
}

// Plain stores, without the barrier that lumo_gc_store applies to the other references set here.
// It replaces the whole head state, so a table the object had before is dropped.
static void bind(As3TraitObject *o, As3Traits *t) {
    o->traits = t;
    o->call_or_hash = 0;
    o->table = traits_table(t);
}

// Allocates the head plus the instance words and hands over the template for their first values.
// Callers set the traits, call_or_hash and table themselves afterwards.
As3Value lumo_new_instance(As3Vm *vm, As3Traits *traits, int32_t finalizable) {
    As3Value v = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, traits->instance_words + AS3_TRAIT_HEAD_WORDS,
                                        traits->traced_words, traits->instance_template);
    if (finalizable) as3vm_register_finalizable(vm, v);
    return v;
}

// Only a class with a native finalizer has its instances registered as finalizable.
As3Value lumo_construct_instance(As3Vm *vm, As3Class *cls) {
    As3Value v = lumo_new_instance(vm, cls->instance_traits, cls->native_finalizer != nullptr);
    bind(as3_trait_object(v), cls->instance_traits);
    return v;
}

As3Value lumo_new_sequence_instance(As3Vm *vm, As3Traits *traits, int32_t finalizable) {
    As3Value v = lumo_new_instance(vm, traits, finalizable);
    As3TraitObject *o = as3_trait_object(v);
    // lumo_new_instance makes kind OBJECT; the fast paths for dense elements accept only kind
    // ARRAY.
    o->header.kind = AS3_KIND_ARRAY;
    bind(o, traits);
    As3Class *vector = vm->core_classes[AS3_CORE_VECTOR];
    // The Vector mark, set when the owner class derives from Vector. Element stores test it to
    // decide whether a value must first be coerced to the element class. No storage is attached
    // here.
    o->header.extra = traits->owner && vector && as3vm_class_derives(traits->owner, vector) ? 1 : 0;
    return v;
}

// The permanent counterpart of lumo_construct_instance: the record comes from the owner's arena,
// so its header, template words and binding are all written by hand.
As3Value lumo_new_static_instance(As3Vm *vm, As3Class *cls, Lumo *owner) {
    As3Traits *t = cls->instance_traits;
    uint32_t words = t->instance_words + AS3_TRAIT_HEAD_WORDS;
    As3TraitObject *o = (As3TraitObject *)lumo_arena_alloc_aligned_tagged(owner, vm->player, (size_t)words * 8, 16,
                                                                         LUMO_MEM_AS3_CONSTANT_OBJECT);
    // Clears only the head; the words after it come from the template below.
    memset(o, 0, sizeof *o);
    o->header.kind = AS3_KIND_OBJECT;
    o->header.gc = AS3_GC_PERMANENT;
    o->header.words.size = (uint16_t)words;
    o->header.words.traced = t->traced_words;
    if (t->instance_words) memcpy(o + 1, t->instance_template, (size_t)t->instance_words * 8);
    bind(o, t);
    // A permanent object that can hold references is a root of every collection from the start.
    lumo_gc_register_permanent(vm, &o->header);
    return as3_from_object(o);
}

void lumo_bind_object_traits(As3Vm *vm, As3ObjectHeader *object) {
    bind((As3TraitObject *)object, core_traits(vm, AS3_CORE_OBJECT));
}

As3Value lumo_new_object_of_kind(As3Vm *vm, uint32_t kind) {
    As3Value v = lumo_new_bare_object(vm, kind);
    lumo_bind_object_traits(vm, as3_to_object(v));
    return v;
}

As3Value lumo_new_function_instance(As3Vm *vm, As3Value prototype) {
    // The allocation may collect and move the prototype, so it waits on the root stack and is read
    // back afterwards.
    as3vm_root_push(vm, prototype);
    As3FunctionInstance *o = (As3FunctionInstance *)lumo_gc_alloc_remembered(vm, AS3_FUNCTION_INSTANCE_WORDS);
    prototype = as3vm_root_pop(vm);
    o->head.header.kind = AS3_KIND_FUNCTION_INSTANCE;
    o->head.header.extra = 0;
    o->head.header.spare = 0;
    o->head.kind_word = 0;
    o->prototype = 0;
    o->head.header.words.size = AS3_FUNCTION_INSTANCE_WORDS;
    o->head.header.words.traced = 1;
    lumo_bind_object_traits(vm, &o->head.header);
    lumo_gc_store(vm, &o->head.header, &o->prototype, prototype);
    return as3_from_object(o);
}

// A receiver of none leaves the closure unbound: a call then takes the this it is given.
As3Value lumo_new_method_closure(As3Vm *vm, As3Value receiver, As3Method *method) {
    as3vm_root_push(vm, receiver);
    As3MethodClosure *c = (As3MethodClosure *)lumo_gc_alloc(vm, AS3_CLOSURE_WORDS);
    receiver = as3vm_root_pop(vm);
    c->header.kind = AS3_KIND_METHOD_CLOSURE;
    c->header.extra = 0;
    c->header.words.size = AS3_CLOSURE_WORDS;
    c->header.words.traced = 1;
    // Receivers of a kind below ARRAY, such as Strings and Numbers, skip the class lookup and
    // leave spare at 0.
    As3Class *k = as3_is_object(receiver) && as3_kind_of(receiver) >= AS3_KIND_ARRAY ? as3vm_class_of_object(receiver) : nullptr;
    c->header.spare = k && (k->flags & AS3_CLASS_FLASH) ? 1 : 0;
    c->method = method;
    c->call_entry = (void *)as3vm_call_closure;
    c->receiver = 0;
    lumo_gc_store(vm, &c->header, &c->receiver, receiver);
    return as3_from_object(c);
}

As3Value lumo_new_function(As3Vm *vm, As3Method *method) {
    As3Function *f = (As3Function *)lumo_gc_alloc(vm, AS3_FUNCTION_WORDS);
    f->head.header.kind = AS3_KIND_FUNCTION;
    f->head.header.extra = 0;
    f->head.header.spare = 0;
    f->head.header.words.size = AS3_FUNCTION_WORDS;
    f->head.header.words.traced = 2;
    As3Traits *t = core_traits(vm, AS3_CORE_FUNCTION);
    f->head.traits = t;
    // In a function object this word holds the call entry; the other objects made here start with
    // 0 in it.
    f->head.call_or_hash = (uint64_t)(uintptr_t)as3vm_call_function_object;
    f->head.kind_word = 0;
    f->head.table = traits_table(t);
    f->method = method;
    // 0 stands for nothing captured: calls then fall back to the global object as receiver and the
    // empty chain as scope. The newfunction instruction fills both in through the barrier.
    f->receiver = 0;
    f->scope = 0;
    return as3_from_object(f);
}

// Takes over the storage and overwrites its count with length, so the storage must have room for
// that many elements.
As3Value lumo_new_array(As3Vm *vm, As3Value storage, uint32_t length) {
    as3vm_root_push(vm, storage);
    As3ArrayObject *a = (As3ArrayObject *)lumo_gc_alloc(vm, AS3_ARRAY_WORDS);
    storage = as3vm_root_pop(vm);
    a->head.header.kind = AS3_KIND_ARRAY;
    a->head.header.extra = 0;
    a->head.header.spare = 0;
    a->head.header.words.size = AS3_ARRAY_WORDS;
    a->head.header.words.traced = 1;
    As3Traits *t = core_traits(vm, AS3_CORE_ARRAY);
    a->head.traits = t;
    a->head.call_or_hash = 0;
    a->head.kind_word = 0;
    a->head.table = traits_table(t);
    a->slot0 = 0;
    a->storage = 0;
    ((As3ValueArray *)as3_to_object(storage))->count = (int32_t)length;
    lumo_gc_store(vm, &a->head.header, &a->storage, storage);
    return as3_from_object(a);
}

As3Value lumo_new_array_with_capacity(As3Vm *vm, uint32_t capacity, uint32_t length) {
    // A capacity below the length is raised to it: capacity 2 with length 5 allocates 5 elements.
    if (capacity < length) capacity = length;
    return lumo_new_array(vm, lumo_new_array_storage(vm, capacity, (int32_t)length), length);
}

As3Value lumo_new_static_array(As3Vm *vm, uint32_t length, Lumo *owner) {
    As3ValueArray *s = (As3ValueArray *)lumo_arena_alloc_aligned_tagged(owner, vm->player, sizeof(As3ValueArray) + (size_t)length * 8,
                                                                        16, LUMO_MEM_AS3_CONSTANT_ARRAY);
    memset(s, 0, sizeof *s);
    s->header.kind = AS3_KIND_VALUE_ARRAY;
    s->header.gc = AS3_GC_PERMANENT;
    // The header's count is the capacity, the storage's own count the Array's length; here both
    // are the same.
    s->header.count = length;
    s->count = (int32_t)length;
    // Arena memory is not cleared past the header, and undefined rather than the hole marker makes
    // each element count as present.
    for (uint32_t i = 0; i < length; i++) as3_array_values(s)[i] = AS3_UNDEFINED;
    As3ArrayObject *a = (As3ArrayObject *)lumo_arena_alloc_aligned_tagged(owner, vm->player, sizeof(As3ArrayObject), 16,
                                                                         LUMO_MEM_AS3_CONSTANT_ARRAY);
    memset(a, 0, sizeof *a);
    a->head.header.kind = AS3_KIND_ARRAY;
    a->head.header.gc = AS3_GC_PERMANENT;
    a->head.header.words.size = AS3_ARRAY_WORDS;
    a->head.header.words.traced = 1;
    bind(&a->head, core_traits(vm, AS3_CORE_ARRAY));
    a->storage = as3_from_object(s);
    // The storage will hold references: both records are roots of every collection.
    lumo_gc_register_permanent(vm, &s->header);
    lumo_gc_register_permanent(vm, &a->head.header);
    return as3_from_object(a);
}

As3Value lumo_new_class_object(As3Vm *vm, As3Class *cls) {
    As3Traits *st = cls->class_traits;
    As3Value object;
    // An interface, or a class without class traits, gets a plain object; its traits are then
    // replaced by st, which may be null.
    if ((cls->flags & AS3_CLASS_INTERFACE) || !st)
        object = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    else
        object = lumo_new_instance(vm, st, 0);
    As3TraitObject *o = as3_trait_object(object);
    o->header.kind = AS3_KIND_CLASS_OBJECT;
    o->traits = st;
    o->call_or_hash = 0;
    o->table = traits_table(st);
    cls->class_object = object;
    // Without a prototype object there is nothing to link, so the class object is finished here.
    if (cls->type_code == AS3_KIND_INTERFACE || !as3_is_trait_object(cls->prototype)) return object;
    // slot[0] is the class object and slot[1] the prototype. The puts below may allocate and move
    // either, so both are read from these slots each time.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, object);
    as3vm_root_push(vm, cls->prototype);
    As3QName *constructor = vm->name_constructor;
    As3QName *prototype = vm->name_prototype;
    if (constructor) {
        as3vm_table_put_name(vm, slot[1], constructor, slot[0]);
        // Keeps the link out of for-in loops, which skip flagged pairs.
        as3vm_dyntable_set_dontenum(vm, slot[1], constructor);
    }
    if (prototype) {
        as3vm_table_put_name(vm, slot[0], prototype, slot[1]);
        as3vm_dyntable_set_dontenum(vm, slot[0], prototype);
    }
    // Written back because the class's own fields may hold the addresses from before a move.
    cls->class_object = slot[0];
    cls->prototype = slot[1];
    // Drops both roots at once.
    vm->root_top = slot;
    return cls->class_object;
}

// Null text or a failed conversion gives the empty string, and a count above 255 is cut to 255, so
// the length stays inside the buffer.
As3Value lumo_new_name_string(As3Vm *vm, const char *text) {
    lumo_char16 buffer[256];
    int32_t n = text ? lumo_utf8_to_utf16(buffer, 256, text, -1, '?', 1) : 0;
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    return as3_interned_value(as3vm_intern_string(vm, n, buffer, 1));
}

void as3vm_object_bind_class(As3Value object, As3Class *cls) {
    As3TraitObject *o = as3_trait_object(object);
    bind(o, cls->instance_traits);
    // Adds bit 0 and keeps the other bits. On an object with dense storage, element stores read
    // this bit as the Vector mark.
    o->header.extra |= 1;
}
