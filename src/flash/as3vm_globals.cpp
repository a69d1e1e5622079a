// Services of the VM record over the class layer: built-in error objects, the description of method
// records for error contexts, top-level calls, the root movie object, calls by property name, and the
// host-bracketed forms of property access.
#include "as3vm_globals.h"

#include "as3vm_abc.h"

#include "as3vm_access.h"
#include "as3vm_error.h"
#include "as3vm_host.h"
#include "as3vm_props.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_flash_events.h"

// ---------------------------------------------------------------------------------------------------------
// Error objects

enum { ERROR_MESSAGE_OFFSET = 40 };  // the one payload word of error objects

// A kind selects its class by distance from AS3_ERROR_KIND_FIRST, so the first kind reads
// errors[0] and the third reads errors[2]. A kind outside the range gives a null class instead of
// an index past the array.
As3Value as3vm_new_error(As3Vm *vm, int32_t kind) {
    As3Class *cls = kind >= AS3_ERROR_KIND_FIRST && kind < AS3_ERROR_KIND_FIRST + AS3_ERROR_KIND_COUNT
                        ? vm->well_known.errors[kind - AS3_ERROR_KIND_FIRST]
                        : nullptr;
    // Without a class that can be instantiated the result is a String, so callers may not assume
    // an error object. as3vm_take_uncaught_exception reports a value that is no instance of
    // errors[0] as LUMO_UNCAUGHT_OTHER.
    if (!cls || !cls->instance_traits) return lumo_new_string_utf8z(vm, as3vm_error_class_name(kind));
    // This table is indexed by the kind itself, not by its offset from the first kind. The test
    // above has already turned away kinds outside the range.
    As3Value message = vm->well_known_strings[kind];
    As3Value error = lumo_construct_instance(vm, cls);
    As3TraitObject *o = as3_trait_object(error);
    // The header counts 8-byte words, so the message at bytes 40 to 47 needs a size of at least 6.
    // A smaller instance is returned without a message.
    if ((uint32_t)o->header.words.size * 8 >= ERROR_MESSAGE_OFFSET + 8)
        *(As3Value *)((uint8_t *)o + ERROR_MESSAGE_OFFSET) = message;  // an interned String: permanent
    return error;
}

// ---------------------------------------------------------------------------------------------------------
// Method descriptions for error contexts

static void describe_method(As3Vm *vm, const As3Method *method, As3MethodDescription *out) {
    (void)vm;
    // Only a compiled method counts as not native. The name below is read from the record for
    // AS3_METHOD_NATIVE alone, so any other uncompiled record is marked native and leaves the name
    // fields as the caller set them.
    out->native = method->header.extra != AS3_METHOD_COMPILED;
    As3InternedString *name = method->header.extra == AS3_METHOD_NATIVE ? method->name : nullptr;
    const As3MethodInfo *info = method->header.extra == AS3_METHOD_COMPILED ? method->info : nullptr;
    if (info && info->name) name = info->name->name;
    if (name) {
        out->name = as3_interned_units(name);
        out->name_length = as3_interned_length(name);
        return;
    }
    // A compiled method without a name of its own may be a class's instance or class initializer.
    const As3Class *owner = info && info->body ? info->body->owner_class : nullptr;
    // The initializer is recognised by comparing method info pointers with the owner's two
    // initializers. Any other nameless method leaves both the name and the initializer fields
    // untouched.
    if (owner && owner->qname && owner->qname->name &&
        (owner->instance_initializer == info || owner->class_initializer == info)) {
        out->initializer_of = as3_interned_units(owner->qname->name);
        out->initializer_of_length = as3_interned_length(owner->qname->name);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Top-level calls and the root movie object

int32_t as3vm_call_toplevel(As3Vm *vm, As3Value function) {
    // The reset comes before slots is taken from root_top, because slots must mark the top that
    // holds after the reset.
    as3vm_host_reset_stacks(vm->player);
    As3Value *slots = vm->root_top;
    // slots[0] is the receiver place, filled with 0 since AS3_RECEIVER_OWN is passed, and slots[1]
    // is the global object. The count of 1 leaves the receiver out.
    as3vm_root_push(vm, 0);
    as3vm_root_push(vm, vm->global_object);
    As3Value result = AS3_UNDEFINED;
    as3vm_call(vm, &result, function, slots, 1, AS3_RECEIVER_OWN);
    vm->root_top = slots;
    // The exception stays pending for the caller to report, unlike in as3vm_create_main_timeline,
    // which reports it itself.
    return vm->pending_exception ? 0 : 1;
}

int32_t as3vm_create_main_timeline(As3Vm *vm) {
    Lumo *player = vm->player;
    // Cleared first, so that each failing return below leaves a null root movie and not one from
    // an earlier run.
    vm->root_movie = AS3_NULL;
    vm->external_result = AS3_NULL;
    as3vm_host_reset_stacks(player);
    vm->root_node = &player->root_node;
    As3Value class_object = 0;
    if (vm->document_class) {
        class_object = vm->document_class->class_object;
    } else {
        static const lumo_char16 k_main[] = {'M', 'a', 'i', 'n', 'T', 'i', 'm', 'e', 'l', 'i', 'n', 'e'};
        As3InternedString *main = as3vm_intern_string(vm, 12, k_main, 0);
        if (main) class_object = as3vm_get_global_value(vm, as3_interned_name(main));
        // Both 0 and AS3_NONE count as not found. If the lookup threw, MovieClip may be picked
        // here as well, but the exception test below returns before anything is constructed.
        if (!class_object || class_object == AS3_NONE) class_object = vm->well_known.movie_clip ? vm->well_known.movie_clip->class_object : 0;
    }
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(player);
        return 0;
    }
    // This return reports nothing: it covers a missing class object and a construct hook that has
    // not been installed.
    if (!as3_is_object(class_object) || !as3vm_construct_entry) return 0;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value made = AS3_NONE;
    // The root object wraps the root display node: construction makes no node of its own for it.
    vm->node_being_wrapped = vm->root_node;
    as3vm_construct_entry(vm, &made, class_object, slot, 0);
    // Cleared before the exception test, so that a failed constructor cannot leave the root node
    // to be claimed by the next display object constructed.
    vm->node_being_wrapped = nullptr;
    vm->root_top = slot;
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(player);
        return 0;
    }
    // Only a trait object can become the root movie. Another result gives 0 with root_movie still
    // null.
    if (!as3_is_trait_object(made)) return 0;
    vm->root_movie = made;
    lumo_as3_bind_display_wrapper(vm, made, vm->root_node);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Calls by property name

int32_t as3vm_call_property(As3Vm *vm, As3Value *result, As3Value name, As3Value *argv, uint32_t argc) {
    // argv[0] is the receiver and argc counts only the arguments after it, the same layout that
    // call_in builds on the root stack.
    As3Value receiver = argv[0];
    if (receiver == AS3_UNDEFINED || receiver == AS3_NULL || !receiver) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    As3Value f = as3vm_get_property_value(vm, receiver, name);
    if (vm->pending_exception) return 0;
    // A property that exists but holds undefined is refused just like an absent one.
    if (f == AS3_NONE || f == AS3_UNDEFINED) {
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return 0;
    }
    As3Class *cls = as3vm_class_of_class_object(f);
    // A class object whose traits have no scope chain yet gets its class script initialised before
    // the call. That can run script, so f waits in a root slot and is read back from there, and
    // the slot is popped before the exception test so that both outcomes leave the stack level.
    if (cls && cls->class_traits && !cls->class_traits->scope_chain) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, f);
        as3vm_init_class_script(vm, cls);
        f = slot[0];
        vm->root_top = slot;
        if (vm->pending_exception) return 0;
    }
    return as3vm_call(vm, result, f, argv, argc, AS3_RECEIVER_FIRST_SLOT);
}

// ---------------------------------------------------------------------------------------------------------
// Host-bracketed access: getters and setters run only while the player accepts a script run

int32_t as3vm_is_accessor_entry(As3Value object, As3Value entry, int32_t setter) {
    // Accessor entries are trait references with a negative number, and the index is its
    // complement: -1 means accessor 0 and -3 means accessor 2. The object must be a trait object,
    // which is not tested here.
    if (!as3_is_trait_ref(entry) || as3_trait_ref_number(entry) >= 0) return 0;
    As3Traits *t = as3_trait_object(object)->traits;
    uint32_t m = (uint32_t)~as3_trait_ref_number(entry);
    if (!t) return 0;
    // The index must lie below the count and the table entry must be filled. An accessor with only
    // a getter therefore answers 0 when asked for its setter.
    return setter ? m < t->setter_count && t->setters && t->setters[m] : m < t->getter_count && t->getters && t->getters[m];
}

As3Value as3vm_get_own_property_for_host(As3Vm *vm, As3Value object, As3Value name) {
    if (!as3_is_trait_object(object)) return AS3_UNDEFINED;
    // This lookup only classifies the entry. The value itself is fetched by name again, inside the
    // bracket when a getter would run.
    As3Value *found = as3vm_table_find_name(vm, as3_trait_object(object)->table, name);
    if (!found || found == AS3_FOUND_AMBIGUOUS) return AS3_UNDEFINED;
    if (!as3vm_is_accessor_entry(object, *found, 0)) return as3vm_get_own_property(vm, object, name);
    lumo_as3_host_read_begin(vm->player);
    As3Value v = as3vm_get_own_property(vm, object, name);
    lumo_as3_host_read_end(vm->player);
    return v;
}

int32_t as3vm_store_found_for_host(As3Vm *vm, As3Value object, As3Value *word, As3Value value, int32_t init) {
    // The word must come from this object's own table, because its accessor index is checked
    // against this object's traits. Entries without a setter are stored directly, with no bracket.
    if (!as3vm_is_accessor_entry(object, *word, 1)) return as3vm_store_found(vm, object, word, value, init);
    lumo_as3_host_read_begin(vm->player);
    int32_t stored = as3vm_store_found(vm, object, word, value, init);
    lumo_as3_host_read_end(vm->player);
    return stored;
}

As3Value as3vm_get_property_for_host(As3Vm *vm, As3Value value, As3Value name) {
    return as3_is_trait_object(value) ? as3vm_get_own_property_for_host(vm, value, name) : AS3_UNDEFINED;
}

int32_t as3vm_set_property_for_host(As3Vm *vm, As3Value object, As3Value name, As3Value value) {
    if (!as3_is_trait_object(object)) return 0;
    As3Value *found = as3vm_table_find_name(vm, as3_trait_object(object)->table, name);
    // Only a name found once in the object's table takes the bracketed store. An absent or
    // ambiguous name goes to the general property store below.
    if (found && found != AS3_FOUND_AMBIGUOUS) return as3vm_store_found_for_host(vm, object, found, value, 0);
    return as3vm_set_property(vm, object, name, value, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The uncaught-exception report

int32_t as3vm_take_uncaught_exception(Lumo *player, LumoUncaughtException *out) {
    As3Vm *vm = player ? player->vm : nullptr;
    if (!vm || !vm->pending_exception) return LUMO_UNCAUGHT_NONE;
    As3Value e = vm->pending_exception;
    // Cleared before the value is examined, so an exception is handed out once, whatever its type.
    // For LUMO_UNCAUGHT_NONE and LUMO_UNCAUGHT_OTHER the record stays unwritten.
    vm->pending_exception = 0;
    As3Class *error = vm->well_known.errors[0];
    if (!error || !as3_is_trait_object(e) || as3_kind_of(e) < AS3_KIND_ARRAY || !as3vm_class_inherits(e, error))
        return LUMO_UNCAUGHT_OTHER;
    As3TraitObject *o = as3_trait_object(e);
    // Reads the word that as3vm_new_error writes, under the same size test. The message leaves as
    // a raw script value, not as text.
    if ((uint32_t)o->header.words.size * 8 >= ERROR_MESSAGE_OFFSET + 8)
        out->message = (uintptr_t)*(As3Value *)((uint8_t *)o + ERROR_MESSAGE_OFFSET);
    const As3ErrorContext *c = &vm->error_context;
    out->context_text = c->reported_text ? as3vm_error_text_for_report(c->reported_text) : nullptr;
    out->context_method = (uintptr_t)c->reported_name;
    // The record receives the pointer held by the error context, not a copy of the name's units.
    out->method_name = c->method_name;
    out->method_name_length = (int32_t)c->method_name_length;
    return LUMO_UNCAUGHT_ERROR;
}

// ---------------------------------------------------------------------------------------------------------

As3NewErrorFunction as3vm_new_error_entry = as3vm_new_error;
// describe_method is static, so code outside this unit reaches it through this pointer.
As3DescribeMethodFunction as3vm_describe_method_entry = describe_method;
