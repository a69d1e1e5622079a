// Calls and construction: the call entries of compiled methods and function objects, frame set-up, the
// machine-stack guard, callstatic, the new operation for every built-in type code (with the native parts
// of display objects made by script), the two construction halves the movie player uses, scope-chain
// capture and the stack resets before the host enters script code.
#include "as3vm_interp.h"

#include <stdio.h>
#include <stdlib.h>

#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_globals.h"
#include "as3vm_imp_array.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"
#include "lumo_asan.h"
#include "lumo_platform.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_flash_events.h"
#include "swf_defs.h"
#include "swf_display.h"

namespace {

inline int32_t is_callable(As3Value v) {
    if (!as3_is_object(v)) return 0;
    uint32_t k = as3_kind_of(v);
    return k >= AS3_KIND_METHOD && k < AS3_KIND_ARRAY;
}
inline int32_t is_high_object(As3Value v) { return as3_is_object(v) && as3_kind_of(v) >= AS3_KIND_ARRAY; }

inline As3Value empty_chain(As3Vm *vm) { return vm->empty_tables[AS3_EMPTY_TABLE_CHAINS]; }

inline As3ValueArray *value_array(As3Value v) { return (As3ValueArray *)as3_to_object(v); }

// The coercion of a parameter, with the common cases answered without a call.
inline As3Value coerce_parameter(As3Vm *vm, As3Value v, As3Class *type) {
    return as3vm_coerces_unchanged(vm, v, type) ? v : as3vm_coerce(vm, v, type);
}

}  // namespace

void as3vm_run_native_constructor(As3Vm *vm, As3Class *cls, As3Value *result, As3Value *argv, uint32_t argc) {
    As3NativeCall call = {vm, result, argc, argv, nullptr, AS3_RECEIVER_FIRST_SLOT};
    cls->native_constructor(&call);
    as3vm_run_call_returned(vm);
}

int32_t as3vm_call_initializer(As3Vm *vm, As3Value *result, As3Method *method, As3Value *argv, uint32_t argc) {
    if (!method->entry) {
        as3vm_throw_error(vm, AS3_VERIFY_ERROR);
        return 0;
    }
    As3NativeCall call = {vm, result, argc, argv, method, AS3_RECEIVER_FIRST_SLOT};
    method->entry(&call);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Stack limits

namespace {

// Sanitizer builds use several times the stack per frame: their margin is twice as large (a quarter of the
// stack, at least 128 KB), which keeps raising the error at the limit well inside the stack.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AS3_THREAD_SANITIZER 1
#endif
#endif
#if LUMO_ASAN || defined(__SANITIZE_THREAD__) || defined(AS3_THREAD_SANITIZER)
constexpr uintptr_t MACHINE_STACK_MARGIN_SCALE = 2;
#else
constexpr uintptr_t MACHINE_STACK_MARGIN_SCALE = 1;
#endif

// Anchors the measure at here, on the calling thread: nested calls may go down to its stack's low end
// less the margin, or by the fixed budget when the stack is unknown. 0 when here is already too deep.
int32_t anchor_machine_stack(As3Vm *vm, uintptr_t here) {
    uintptr_t low = 0, high = 0;
    vm->machine_stack_anchor = here;
    if (lumo_thread_stack_bounds(&low, &high)) {
        uintptr_t margin = (high - low) / AS3_MACHINE_STACK_MARGIN_SHARE;
        if (margin < AS3_MACHINE_STACK_MARGIN) margin = AS3_MACHINE_STACK_MARGIN;
        margin *= MACHINE_STACK_MARGIN_SCALE;
        vm->machine_stack_low = low;
        vm->machine_stack_limit = high - low > margin ? low + margin : high;
    } else {
        vm->machine_stack_low = 0;
        vm->machine_stack_limit = here > AS3_MACHINE_STACK_BUDGET ? here - AS3_MACHINE_STACK_BUDGET : 0;
    }
    return here >= vm->machine_stack_limit;
}

}  // namespace

// The common case of as3vm_machine_stack_check, for the call entries below to test inline: the root stack
// keeps its reserve and the machine stack is inside the anchored measure.
static inline int32_t stack_fits(const As3Vm *vm) {
    uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    return vm->root_end - vm->root_top > AS3_ROOT_STACK_RESERVE && here <= vm->machine_stack_anchor &&
           here >= vm->machine_stack_limit;
}

int32_t as3vm_machine_stack_check(As3Vm *vm) {
    // Each nested call keeps temporaries on the root stack, whose overflow is fatal to the player: a nesting
    // that leaves less than the reserve is refused as a script stack overflow first (natives that call
    // back into the machine, such as a toString reaching itself through ToString, nest here unbounded).
    if (vm->root_end - vm->root_top <= AS3_ROOT_STACK_RESERVE) {
        as3vm_throw_error(vm, AS3_STACK_OVERFLOW_ERROR);
        return 0;
    }
    uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    if (here <= vm->machine_stack_anchor && here >= vm->machine_stack_limit) return 1;
    // No anchor yet (0), an anchor from an earlier, deeper entry, which would measure too little, or a
    // frame below the anchoring thread's stack, thus on another thread: the measure starts again here.
    if (here > vm->machine_stack_anchor || here < vm->machine_stack_low) {
        if (anchor_machine_stack(vm, here)) return 1;
    }
    as3vm_throw_error(vm, AS3_STACK_OVERFLOW_ERROR);
    return 0;
}

void as3vm_reset_stacks(As3Vm *vm) {
    vm->stack_top = vm->stack_base;
    vm->pending_exception = 0;
    vm->node_being_wrapped = nullptr;
    vm->instantiating = nullptr;
    vm->root_top = vm->root_base;
    as3vm_free_argument_blocks(vm);
    vm->machine_stack_anchor = 0;
    vm->frame_depth = 0;
}

#ifndef NDEBUG
void as3vm_assert_failed(const char *what, const char *file, int line) {
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}
#endif

// ---------------------------------------------------------------------------------------------------------
// Frame set-up

int32_t as3vm_setup_frame(As3Vm *vm, As3Frame *f, As3Value *result, As3Value receiver, As3MethodBody *body,
                          const As3Value *argv, uint32_t argc, As3Value called) {
    return as3vm_setup_frame_inline(vm, f, result, receiver, body, argv, argc, called);
}

void as3vm_fill_long_run(As3Value *p, As3Value *end, As3Value value) {
    size_t n = (size_t)(end - p);
#if defined(__GNUC__) || defined(__clang__)
    // Two words a store, eight a turn: a frame of a few dozen words takes a few turns.
    typedef As3Value Pair __attribute__((vector_size(16), aligned(8), may_alias));
    Pair pair = {value, value};
    for (; n > 12; n -= 8, p += 8) {
        Pair *q = (Pair *)(void *)p;
        q[0] = pair;
        q[1] = pair;
        q[2] = pair;
        q[3] = pair;
    }
#else
    As3Value v = value;
    for (; n > 12; n -= 4, p += 4) {
        p[0] = v;
        p[1] = v;
        p[2] = v;
        p[3] = v;
    }
#endif
    as3vm_fill_words(p, p + n, value);
}

int32_t as3vm_setup_frame_finish(As3Vm *vm, As3Frame *f, const As3Value *argv, uint32_t argc, As3Value called) {
    As3MethodInfo *info = f->body->info;
    As3Value *locals = f->locals;
    As3Value *roots = vm->root_top;
    as3vm_root_push(vm, called);
    uint32_t p = info->param_count;
    uint32_t copied = argc < p ? argc : p;
    if (info->param_types) {
        for (uint32_t i = 0; i < copied; i++) {
            As3Class *type = info->param_types[i];
            if (!type) continue;
            As3Value v = coerce_parameter(vm, locals[1 + i], type);
            if (v == AS3_NONE) {
                locals[1 + i] = AS3_UNDEFINED;
                vm->root_top = roots;
                vm->stack_top = f->saved_stack;
                as3vm_throw_error(vm, AS3_TYPE_ERROR);
                return 0;
            }
            locals[1 + i] = v;
        }
    }

    if (info->flags & (AS3_METHOD_NEED_REST | AS3_METHOD_NEED_ARGUMENTS)) {
        int32_t all = (info->flags & AS3_METHOD_NEED_ARGUMENTS) != 0;
        uint32_t first = all ? 0 : p;
        uint32_t count = argc > first ? argc - first : 0;
        As3Value array = lumo_new_array_with_capacity(vm, count, count);
        As3ArrayObject *a = (As3ArrayObject *)as3_to_object(array);
        As3ValueArray *storage = value_array(a->storage);
        for (uint32_t i = 0; i < count; i++)
            lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[i], argv[1 + first + i]);
        locals[p + 1] = array;
        if (all && vm->name_callee) {
            // arguments.callee: the called value, a method record bound to the receiver.
            As3Value callee = roots[0];
            if (as3_is_object(callee) && as3_kind_of(callee) == AS3_KIND_METHOD)
                callee = lumo_new_method_closure(vm, locals[0], as3_value_method(callee));
            as3vm_root_push(vm, callee);
            as3vm_table_put_name(vm, locals[p + 1], vm->name_callee, roots[1]);
            as3vm_dyntable_set_dontenum(vm, locals[p + 1], vm->name_callee);
        }
    }
    vm->root_top = roots;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Call entries

As3Value as3vm_call_compiled(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    As3Method *m = call->method;
    As3MethodBody *body = m->body;
    if (!body || !body->has_code) return as3vm_throw_error(vm, AS3_VERIFY_ERROR);
    if (!stack_fits(vm) && !as3vm_machine_stack_check(vm)) return AS3_NONE;
    As3Value receiver = is_high_object(call->argv[0]) ? call->argv[0] : vm->global_object;
    As3Frame f;
    if (!as3vm_setup_frame_inline(vm, &f, call->result, receiver, body, call->argv, call->argc, as3_method_value(m)))
        return AS3_NONE;
    as3vm_interpret(&f);
    return vm->pending_exception ? (As3Value)AS3_NONE : *call->result;
}

As3Value as3vm_call_function(As3NativeCall *call, As3Value function) {
    As3Vm *vm = call->vm;
    As3Function *fn = (As3Function *)as3_to_object(function);
    As3MethodBody *body = fn->method->body;
    if (!body || !body->has_code) return as3vm_throw_error(vm, AS3_VERIFY_ERROR);
    if (!stack_fits(vm) && !as3vm_machine_stack_check(vm)) return AS3_NONE;
    As3Value receiver = call->argv[0];
    if (call->receiver_mode == AS3_RECEIVER_OWN) receiver = fn->receiver ? fn->receiver : vm->global_object;
    As3Value *roots = vm->root_top;
    as3vm_root_push(vm, fn->scope);
    As3Frame f;
    // A function runs in the chain it captured, whatever its receiver's traits say.
    int32_t ready = as3vm_setup_frame_inline(vm, &f, call->result, receiver, body, call->argv, call->argc, function,
                                             fn->scope ? fn->scope : empty_chain(vm));
    vm->root_top = roots;
    if (!ready) return AS3_NONE;
    as3vm_interpret(&f);
    return vm->pending_exception ? (As3Value)AS3_NONE : *call->result;
}

int32_t as3vm_call_static(As3Vm *vm, As3Value *result, As3MethodInfo *method, As3Value receiver, As3Value *argv,
                          uint32_t argc) {
    As3MethodBody *body = method->body;
    if (!body || !body->has_code) {
        as3vm_throw_error(vm, AS3_VERIFY_ERROR);
        return 0;
    }
    if (!as3vm_machine_stack_check(vm)) return 0;
    if (!is_high_object(receiver)) receiver = vm->global_object;
    As3Frame f;
    if (!as3vm_setup_frame(vm, &f, result, receiver, body, argv, argc, as3_method_value(&method->method))) return 0;
    as3vm_interpret(&f);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Scope chains

static As3Value chain_with(As3Vm *vm, const As3Frame *frame, int32_t extra, As3Value value) {
    As3ValueArray *outer = value_array(frame->scope_base[-1]);
    uint32_t n_outer = outer->count > 0 ? (uint32_t)outer->count : 0;
    uint32_t n_local = (uint32_t)(frame->scope_top - frame->scope_base);
    uint32_t total = n_outer + n_local + (extra ? 1u : 0u);
    if (extra) as3vm_root_push(vm, value);
    As3Value chain = lumo_new_array_storage(vm, total, (int32_t)total);
    if (extra) value = as3vm_root_pop(vm);
    As3ValueArray *c = value_array(chain);
    outer = value_array(frame->scope_base[-1]);  // the allocation may have moved it
    As3Value *to = as3_array_values(c);
    for (uint32_t i = 0; i < n_outer; i++) lumo_gc_store(vm, &c->header, &to[i], as3_array_values(outer)[i]);
    for (uint32_t i = 0; i < n_local; i++) lumo_gc_store(vm, &c->header, &to[n_outer + i], frame->scope_base[i]);
    if (extra) lumo_gc_store(vm, &c->header, &to[total - 1], value);
    // The with-scopes stay with-scopes for the code that runs in the chain (a named function expression
    // finds itself on the object that a with-scope holds): the oldest one of the outer chain, else the
    // frame's.
    if (outer->with_start) c->with_start = outer->with_start;
    else if (frame->with_marker) c->with_start = n_outer + (uint32_t)(frame->with_marker - frame->scope_base) + 1;
    return chain;
}

As3Value as3vm_capture_scope(As3Vm *vm, const As3Frame *frame) { return chain_with(vm, frame, 0, 0); }

As3Value as3vm_capture_class_scope(As3Vm *vm, const As3Frame *frame, As3Value value) {
    return chain_with(vm, frame, 1, value);
}

As3Value as3vm_clone_value_array(As3Vm *vm, As3Value array) {
    as3vm_root_push(vm, array);
    uint32_t capacity = value_array(array)->header.count;
    As3Value copy = lumo_new_array_storage(vm, capacity, 0);
    array = as3vm_root_pop(vm);
    As3ValueArray *from = value_array(array), *to = value_array(copy);
    to->count = from->count;
    to->weak_link = from->weak_link;
    lumo_gc_store(vm, &to->header, &to->extra, from->extra);
    for (uint32_t i = 0; i < capacity; i++) lumo_gc_store(vm, &to->header, &as3_array_values(to)[i], as3_array_values(from)[i]);
    return copy;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

// 1 when the class is initialised for construction (its defining script run first when needed).
static int32_t ready_for_construction(As3Vm *vm, As3Class *cls) {
    if (!cls->instance_traits) return 0;
    if (cls->instance_traits->scope_chain) return 1;
    as3vm_root_push(vm, cls->class_object);
    as3vm_init_class_script(vm, cls);
    as3vm_root_drop(vm, 1);
    return !vm->pending_exception && cls->instance_traits->scope_chain != 0;
}

// Calls the class's constructor on argv[0]: its instance initializer, else its native constructor.
static int32_t run_class_constructor(As3Vm *vm, As3Class *cls, As3Value *argv, uint32_t argc) {
    As3Value *result = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    if (cls->instance_initializer) {
        as3vm_call_initializer(vm, result, &cls->instance_initializer->method, argv, argc);
    } else if (cls->native_constructor) {
        As3NativeCall call = {vm, result, argc, argv, nullptr, AS3_RECEIVER_FIRST_SLOT};
        cls->native_constructor(&call);
    } else {
        vm->root_top = result;
        return 0;
    }
    vm->root_top = result;
    return 1;
}

// A plain function called with new: a fresh object with the function's prototype as this.
static void construct_function(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc) {
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, callee);
    As3Value proto = vm->name_prototype ? as3vm_get_property_value(vm, callee, (As3Value)(uintptr_t)vm->name_prototype)
                                        : (As3Value)AS3_UNDEFINED;
    if (vm->pending_exception) {
        vm->root_top = slots;
        *result = AS3_NONE;
        return;
    }
    argv[0] = is_high_object(proto) ? lumo_new_function_instance(vm, proto) : lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    as3vm_root_push(vm, argv[0]);
    as3vm_root_push(vm, AS3_UNDEFINED);
    // The new object is the receiver (first slot), not the function's default receiver.
    as3vm_call(vm, &slots[2], slots[0], argv, argc, AS3_RECEIVER_FIRST_SLOT);
    As3Value made = is_high_object(slots[2]) ? slots[2] : slots[1];
    vm->root_top = slots;
    *result = vm->pending_exception ? (As3Value)AS3_NONE : made;
}

// The element default of a Vector class: null, else undefined, else 0, coerced to the element class.
static As3Value vector_default(As3Vm *vm, As3Class *element) {
    if (!element) return AS3_NULL;
    static const As3Value k_tries[3] = {AS3_NULL, AS3_UNDEFINED, 0};
    for (uint32_t i = 0; i < 3; i++) {
        As3Value v = as3vm_coerce(vm, k_tries[i], element);
        if (v != AS3_NONE) return v;
    }
    vm->pending_exception = 0;
    return AS3_NULL;
}

static void construct_sequence(As3Vm *vm, As3Value *result, As3Class *cls, As3Value *argv, uint32_t argc) {
    As3Class *array_class = vm->core_classes[AS3_CORE_ARRAY];
    As3Class *vector_class = vm->core_classes[AS3_CORE_VECTOR];
    int32_t is_vector = vector_class && cls->base == vector_class;
    if (cls != array_class && !is_vector && cls->instance_traits) {
        // A subclass of Array or of a Vector class: a sequence instance that its constructor fills.
        As3Value made = lumo_new_sequence_instance(vm, cls->instance_traits, cls->native_finalizer != nullptr);
        argv[0] = made;
        if (as3_to_object(made)->words.size >= AS3_ARRAY_WORDS) {
            As3Value storage = lumo_new_array_storage(vm, 0, 0);
            As3ArrayObject *a = (As3ArrayObject *)as3_to_object(argv[0]);
            lumo_gc_store(vm, &a->head.header, &a->storage, storage);
        }
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, argv[0]);
        As3Class *saved = vm->instantiating;
        vm->instantiating = cls;
        int32_t ran = run_class_constructor(vm, cls, argv, argc);
        vm->instantiating = saved;
        As3Value instance = slot[0];
        vm->root_top = slot;
        if (ran) {
            *result = vm->pending_exception ? (As3Value)AS3_NONE : instance;
            return;
        }
    }
    if (!is_vector) {
        // A length is an integer of the 31-bit range; other numbers are elements.
        if (argc == 1 && as3_is_int31(argv[1])) {
            int32_t n = (int32_t)as3_small_int(argv[1]);
            if (n < 0) {
                as3vm_throw_error(vm, AS3_RANGE_ERROR);
                *result = AS3_NONE;
                return;
            }
            *result = lumo_new_array_with_capacity(vm, (uint32_t)n, (uint32_t)n);
            return;
        }
        As3Value array = lumo_new_array_with_capacity(vm, argc, argc);
        As3ValueArray *s = value_array(((As3ArrayObject *)as3_to_object(array))->storage);
        for (uint32_t i = 0; i < argc; i++) lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], argv[1 + i]);
        *result = array;
        return;
    }
    int32_t length = 0;
    if (argc >= 1) {
        if (!as3_is_int31(argv[1]) || as3_small_int(argv[1]) < 0) {
            as3vm_throw_error(vm, AS3_RANGE_ERROR);
            *result = AS3_NONE;
            return;
        }
        length = (int32_t)as3_small_int(argv[1]);
    }
    int32_t fixed = argc >= 2 && as3vm_to_boolean(argv[2]);
    As3Value element = vector_default(vm, cls->element_class);
    As3Value vector = lumo_new_array_with_capacity(vm, (uint32_t)length, (uint32_t)length);
    as3vm_object_bind_class(vector, cls);
    if (fixed) as3_to_object(vector)->extra |= 2;
    As3ValueArray *s = value_array(((As3ArrayObject *)as3_to_object(vector))->storage);
    // The default is a permanent value or a small integer: no barrier is needed.
    for (int32_t i = 0; i < length; i++) as3_array_values(s)[i] = element;
    *result = vector;
}

// The class that decides which native display node a script-made display object gets: the first
// well-known display class met walking up from cls until Sprite (null: none to make).
static DisplayNode *make_display_node(As3Vm *vm, As3Class *cls) {
    Lumo *player = vm->player;
    const As3WellKnownClasses *w = &vm->well_known;
    for (As3Class *c = cls; c; c = c->base) {
        if (c == w->simple_button) return lumo_create_dynamic_button(player);
        if (c == w->shape) return lumo_create_dynamic_shape(player);
        if (c == w->morph_shape || c == w->event_dispatcher) return nullptr;
        if (c == w->bitmap) {
            CharacterDef *d = cls->bound_definition;
            return lumo_create_dynamic_bitmap(player, d && d->kind == LUMO_KIND_BITMAP ? (struct BitmapDef *)d : nullptr);
        }
        if (c == w->text_field) return lumo_create_dynamic_textfield(player);
        if (c == w->sprite) return lumo_create_dynamic_sprite(player);
    }
    return nullptr;
}

static void construct_instance(As3Vm *vm, As3Value *result, As3Class *cls, As3Value *argv, uint32_t argc) {
    CharacterDef *character = cls->bound_definition;
    if (character && character->kind <= LUMO_KIND_SIMPLE_BUTTON && character->kind != LUMO_KIND_BITMAP &&
        !vm->node_being_wrapped) {
        // A linked movie symbol: the movie player makes the display object and its script object.
        DisplayNode *node = lumo_create_dispobj_for_character(vm->player, character, argv + 1, (int32_t)argc);
        *result = node ? lumo_dispobj_get_as3_object(vm->player, node) : (As3Value)AS3_NONE;
        if (vm->pending_exception) *result = AS3_NONE;
        return;
    }
    As3Class *saved = vm->instantiating;
    vm->instantiating = cls;
    As3Value instance = lumo_construct_instance(vm, cls);
    if (cls->type_code == AS3_KIND_DICTIONARY || cls->type_code == AS3_KIND_DISPATCHER)
        as3_to_object(instance)->kind = cls->type_code;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, instance);
    if (cls->type_code == AS3_KIND_DICTIONARY && argc == 1 && argv[1] == AS3_TRUE) {
        As3Value table = as3vm_clone_value_array(vm, as3_trait_object(slot[0])->table);
        value_array(table)->weak_link = 1;
        value_array(table)->header.extra &= (uint8_t)~AS3_TABLE_SHARED;
        As3TraitObject *o = as3_trait_object(slot[0]);
        lumo_gc_store(vm, &o->header, &o->table, table);
    }
    DisplayNode *made_node = nullptr;
    // Binary data (a ByteArray, no dispatcher), sounds and fonts reach their native constructors this way.
    int32_t pending = character && (character->kind == LUMO_KIND_BINARY_DATA || character->kind == LUMO_KIND_SOUND ||
                                    character->kind == LUMO_KIND_FONT);
    if (pending) vm->pending_definition = character;
    if (cls->type_code == AS3_KIND_DISPATCHER) {
        if (!pending && !vm->node_being_wrapped && (!character || character->kind == LUMO_KIND_BITMAP)) {
            made_node = make_display_node(vm, cls);
            if (made_node) {
                made_node->flags_b |= LUMO_NODE_B_STRONG;
                vm->node_being_wrapped = made_node;
            }
        }
        // The instance's native node link: the node whose wrapper this object becomes.
        As3ObjectHeader *h = as3_to_object(slot[0]);
        if ((uint32_t)h->words.size * 8 >= AS3_DISPATCHER_NODE_OFFSET + 8)
            *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET) = vm->node_being_wrapped;
    }
    argv[0] = slot[0];
    run_class_constructor(vm, cls, argv, argc);
    if (made_node) {
        made_node->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
        if (made_node->script_handle) {
            As3Value held = *made_node->script_handle;
            as3vm_handle_release(vm, made_node->script_handle);
            made_node->script_handle = as3vm_handle_alloc(vm, held, 1);
        }
        lumo_display_root_link(vm->player, made_node);
        if (vm->node_being_wrapped == made_node) vm->node_being_wrapped = nullptr;
    }
    vm->instantiating = saved;
    instance = slot[0];
    vm->root_top = slot;
    *result = vm->pending_exception ? (As3Value)AS3_NONE : instance;
}

static void construct_value(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc) {
    if (is_callable(callee)) {
        construct_function(vm, result, callee, argv, argc);
        return;
    }
    As3Class *cls = as3vm_class_of_class_object(callee);
    if (!cls) {
        *result = AS3_NONE;
        return;
    }
    if (!ready_for_construction(vm, cls)) {
        *result = AS3_NONE;
        return;
    }
    if (cls->flags & AS3_CLASS_ABSTRACT) {
        *result = AS3_NULL;
        as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
        return;
    }
    switch (cls->type_code) {
    case AS3_KIND_UNDEFINED: *result = AS3_UNDEFINED; return;
    case AS3_KIND_NULL: *result = AS3_NULL; return;
    case AS3_KIND_BOOLEAN: *result = argc == 0 ? AS3_FALSE : as3vm_to_boolean_value(argv[1]); return;
    case AS3_KIND_NUMBER:
        *result = argc == 0 ? 0 : argc == 1 ? as3vm_to_number_value(vm, argv[1]) : (As3Value)AS3_NONE;
        return;
    case AS3_KIND_STRING:
        *result = argc == 0 ? vm->empty_string : argc == 1 ? as3vm_to_string(vm, argv[1]) : (As3Value)AS3_NONE;
        return;
    case AS3_KIND_INT:
    case AS3_KIND_UINT: {
        if (argc > 1) {
            *result = AS3_NONE;
            return;
        }
        int32_t i = 0;
        uint32_t u = 0;
        if (argc == 1 && !(cls->type_code == AS3_KIND_INT ? as3vm_to_int32(vm, argv[1], &i) : as3vm_to_uint32(vm, argv[1], &u))) {
            *result = AS3_NONE;
            return;
        }
        *result = cls->type_code == AS3_KIND_INT ? lumo_make_int(vm, i) : lumo_make_uint(vm, u);
        return;
    }
    case AS3_KIND_NAMESPACE: {
        // new Namespace(uri) and new Namespace(prefix, uri) give the namespace of that URI (a Namespace
        // argument gives itself); no argument, a new private namespace.
        if (argc == 0) {
            *result = lumo_new_private_namespace(vm);
            return;
        }
        As3Value uri = argv[argc >= 2 ? 2 : 1];
        if (as3_is_object(uri) && as3_kind_of(uri) == AS3_KIND_NAMESPACE) {
            *result = uri;
            return;
        }
        As3Value text = as3vm_to_string(vm, uri);
        As3InternedString *interned = text == AS3_NONE ? nullptr : as3vm_intern_string_object(vm, text, AS3_INTERN_PERMANENT);
        As3Namespace *ns = interned ? as3vm_find_namespace(vm, AS3_NS_PUBLIC, interned) : nullptr;
        *result = ns ? as3_from_object(ns) : (As3Value)AS3_NONE;
        return;
    }
    case AS3_KIND_METHOD_CLOSURE:
    case AS3_KIND_FUNCTION:
    case AS3_KIND_CLASS_OBJECT:
        *result = AS3_NONE;
        as3vm_throw_error(vm, AS3_TYPE_ERROR);
        return;
    case AS3_KIND_ARRAY: {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, callee);
        construct_sequence(vm, result, cls, argv, argc);
        vm->root_top = slot;
        return;
    }
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case 39:
    case 40:
    case 41: {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, callee);
        construct_instance(vm, result, cls, argv, argc);
        vm->root_top = slot;
        return;
    }
    default: *result = AS3_NONE; return;
    }
}

void as3vm_construct(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc) {
    construct_value(vm, result, callee, argv, argc);
    // Whatever made the object (a native constructor, the storage of a sequence, a conversion) returns here.
    as3vm_run_call_returned(vm);
}

// ---------------------------------------------------------------------------------------------------------
// The two halves of a timeline-placed object's construction

As3Value as3vm_alloc_instance(As3Vm *vm, As3Value class_object) {
    As3Class *cls = as3vm_class_of_class_object(class_object);
    if (!cls || !ready_for_construction(vm, cls)) return 0;
    if (cls->type_code != AS3_KIND_OBJECT && cls->type_code != AS3_KIND_DISPATCHER) return 0;
    vm->instantiating = cls;
    As3Value instance = lumo_construct_instance(vm, cls);
    as3_to_object(instance)->kind = cls->type_code;
    return instance;
}

void as3vm_run_constructor(As3Vm *vm, As3Value *result, As3Value class_object, As3Value *argv, uint32_t argc) {
    As3Class *cls = as3vm_class_of_class_object(class_object);
    if (!cls || (cls->type_code != AS3_KIND_OBJECT && cls->type_code != AS3_KIND_DISPATCHER)) {
        *result = AS3_NONE;
        return;
    }
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, *result);
    As3Value *args = argv ? argv : slots;
    args[0] = slots[0];
    if (cls->instance_initializer) {
        as3vm_root_push(vm, AS3_UNDEFINED);
        as3vm_call_initializer(vm, &slots[1], &cls->instance_initializer->method, args, argv ? argc : 0);
        if (vm->pending_exception) {
            vm->root_top = slots;
            lumo_report_uncaught_exception(vm->player);
            return;
        }
    } else if (cls->native_constructor) {
        As3Value ignored = AS3_UNDEFINED;
        As3NativeCall call = {vm, &ignored, 0, slots, nullptr, AS3_RECEIVER_FIRST_SLOT};
        cls->native_constructor(&call);
        as3vm_run_call_returned(vm);
    }
    vm->root_top = slots;
}

// ---------------------------------------------------------------------------------------------------------

// The interpreter's entries into the lower layers, filled in the image: every player of the process shares
// them, on whatever thread it runs.
As3CompiledFunctionEntry as3vm_call_compiled_function_entry = as3vm_call_function;
As3ConstructFunction as3vm_construct_entry = as3vm_construct;
LumoUncaughtExceptionHook lumo_uncaught_exception_hook = as3vm_take_uncaught_exception;
LumoReportTextHook lumo_report_text_hook = as3vm_report_text;
