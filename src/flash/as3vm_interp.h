// The interpreter and the call machinery around it: the frame of one running compiled method, the loop
// that executes its converted code with exception dispatch, the call entries of compiled methods and
// function objects, frame set-up (parameters, defaults, coercion, rest and arguments arrays, stack
// limits), the new operation for every built-in type, scope-chain capture and the stack resets made
// before the host or the movie player enters script code.
//
// Rooting: everything the loop keeps between instructions lives on the VM's value stack (operand stack,
// registers, scope stack, the captured chain), which the collector visits; C locals holding heap values
// are stale after any allocation and are re-read from their stack slots.
#ifndef AS3VM_INTERP_H
#define AS3VM_INTERP_H

#include "as3vm_abc.h"
#include "as3vm_error.h"
#include "as3vm_props.h"

// A debug check of an invariant the code relies on (free in release builds).
#ifndef NDEBUG
#define AS3_ASSERT(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) as3vm_assert_failed(#cond, __FILE__, __LINE__);                            \
    } while (0)
LUMO_NORETURN void as3vm_assert_failed(const char *what, const char *file, int line);
#else
#define AS3_ASSERT(cond) ((void)0)
#endif

enum {
    // Free slots above the operand stack of every frame: the result of a call and one more value live
    // there while an instruction calls out, where the collector sees them.
    AS3_FRAME_SCRATCH_SLOTS = 2,
    // A frame is refused when the root stack has fewer free values than this.
    AS3_ROOT_STACK_RESERVE = 16,
    // Machine-stack bytes that nested calls (script and native alike) may use below the point where the
    // machine was entered when the thread's stack is unknown; deeper calls raise StackOverflowError. On a
    // thread whose stack is known they may go down to its low end less a margin, the larger of a fixed
    // part and a share of the stack's size, for what runs between two checks and for raising the error
    // (sanitizer builds take twice as much).
    AS3_MACHINE_STACK_BUDGET = 512 * 1024,
    AS3_MACHINE_STACK_MARGIN = 64 * 1024,
    AS3_MACHINE_STACK_MARGIN_SHARE = 8,  // an eighth
    // Instances of EventDispatcher and its subclasses: the native display node link, then the first
    // listener record.
    AS3_DISPATCHER_NODE_OFFSET = 40,
    AS3_DISPATCHER_LISTENERS_OFFSET = 48,
    // Frames of compiled callees that one call of the loop runs in place, without nesting on the machine
    // stack; deeper calls nest.
    AS3_FRAME_POOL = 192
};

// One running call of a compiled method. The arrays live on the VM's value stack, which grows downward:
// from the saved pointer down, the operand area, the registers, the local scope stack and the captured
// outer chain's slot, where the VM's stack pointer stays while the call runs.
typedef struct As3Frame {
    As3Vm *vm;
    As3Value *saved_stack;     // the VM's value-stack pointer before the call; restored at its end
    As3Value *operand_base;    // first slot of the operand area (grows upward)
    As3Value *locals;          // register 0 is the receiver, then the parameters, then the rest
    As3Value *scope_base;      // first slot of the local scope stack; scope_base[-1] holds the outer chain
    As3Value *scope_top;       // next free scope slot
    As3Value *with_marker;     // the scope slot of the oldest pushwith still pushed, or null
    const uint16_t *code;      // converted code, unit 0
    As3Value *result;          // receives the call's result
    As3MethodBody *body;
    const As3Value *constants;
    // Calls that the loop runs in place: the calling frame (null for a frame its own call of the loop runs),
    // and, in the calling frame while its callee runs, where it resumes and where the result goes.
    struct As3Frame *caller;
    const uint16_t *resume_pc;
    As3Value *resume_sp;    // receives the result; the operand-stack top afterwards
    uint32_t resume_drops;  // 1: the result is dropped (the top is one below)
} As3Frame;

// The traits of catch scopes named after a handler's variable (player arena), one per name.
typedef struct As3CatchTraits {
    struct As3QName *name;
    As3Traits *traits;
    struct As3CatchTraits *next;
} As3CatchTraits;

// The bound on one script run. A run (what one entry from the host runs) may take the seconds of the
// movie's ScriptLimits tag, else lumo_script_time_limit, and at most lumo_script_time_limit_max, so that
// no movie holds the host's thread for long (as3vm_run_time_limit gives the seconds). The clock is read
// about every AS3_RUN_CHECK_MS of the run's time, by two means. The interpreter counts branches taken
// backwards, handlers entered and frames entered, and reads the clock every run_interval counts; the
// interval follows the pace of the counts (fewer when they took long, more when they went by quickly,
// never more than AS3_RUN_CHECK_INTERVAL_MAX, a few microseconds of the fastest loop). And the return of
// every native call and host callback reads the processor's cycle counter, and the clock once the cycles
// of AS3_RUN_CHECK_MS (measured against the clock between readings) have passed since the last reading
// (as3vm_run_call_returned, as3vm.h): however long one call takes and whatever it counts, the run is not
// held past its bound by more than that call's own duration and a reading's distance. Natives whose
// single call can be long count their work too (as3vm_run_work), so that they stop inside the call.
// Past the bound the run is stopped as a fatal error stops it, in every context: the player becomes
// invalid, the stop is reported (403) and raised to the player's error frame. as3vm_start_run forgets the
// clock of the last run; the first count or call return of the next run reads it.
enum { AS3_RUN_CHECK_INTERVAL_MAX = 4096, AS3_RUN_CHECK_MS = 1 };
uint32_t as3vm_run_time_limit(const Lumo *player);
void as3vm_start_run(As3Vm *vm);
#define AS3_RUN_TICK(vm)                                                                                \
    do {                                                                                                \
        if (LUMO_UNLIKELY(--(vm)->run_countdown == 0)) as3vm_check_run_time(vm);                       \
    } while (0)

// Runs the frame's method to its return or to an exception that leaves it; returns the saved stack
// pointer, which is also the VM's again. With an exception pending on entry it returns at once. Called
// with null (once, at library start-up, by the opcode table's set-up) it only builds its dispatch table.
As3Value *as3vm_interpret(As3Frame *frame);

// Lays out a frame for a body with the receiver and the arguments; 1, or 0 with an exception pending (the
// value stack and the root stack as they were).
int32_t as3vm_setup_frame(As3Vm *vm, As3Frame *frame, As3Value *result, As3Value receiver, As3MethodBody *body,
                          const As3Value *argv, uint32_t argc, As3Value called);
// The part of set-up that may allocate or raise after the frame is carved and the arguments copied:
// parameter coercions that need a conversion, the rest or arguments array. Same result.
int32_t as3vm_setup_frame_finish(As3Vm *vm, As3Frame *frame, const As3Value *argv, uint32_t argc, As3Value called);

// Frame set-up's inline functions are forced inline in optimised builds only: unoptimised ones would
// grow the interpreter loop's frame.
#if (defined(__GNUC__) || defined(__clang__)) && defined(NDEBUG)
#define AS3_FRAME_INLINE static inline __attribute__((always_inline))
#else
#define AS3_FRAME_INLINE static inline
#endif

// Values that a coercion to uint, Number, String or Boolean leaves as they are.
AS3_FRAME_INLINE int32_t as3vm_unchanged_as_uint(As3Value v) { return as3_is_small_int(v) && (int64_t)v >= 0; }
AS3_FRAME_INLINE int32_t as3vm_unchanged_as_number(As3Value v) {
    return as3_is_small_int(v) || (as3_is_object_word(v) && as3_kind_of(v) == AS3_KIND_NUMBER);
}
AS3_FRAME_INLINE int32_t as3vm_unchanged_as_string(As3Value v) {
    return (as3_is_object_word(v) && as3_kind_of(v) == AS3_KIND_STRING) || v == AS3_NULL;
}
AS3_FRAME_INLINE int32_t as3vm_unchanged_as_boolean(As3Value v) { return v == AS3_TRUE || v == AS3_FALSE; }

// Null, or an instance of exactly the class (a class of type code 33, 35, 36, 38 or 42 other than Object).
// A class object is no instance of the class it stands for, though its traits name that class.
AS3_FRAME_INLINE int32_t as3vm_unchanged_as_instance(As3Value v, const As3Class *cls) {
    return v == AS3_NULL || (as3_is_object_word(v) && as3_kind_of(v) >= AS3_KIND_ARRAY &&
                             as3_kind_of(v) != AS3_KIND_CLASS_OBJECT && as3_trait_object(v)->traits &&
                             as3_trait_object(v)->traits->owner == cls);
}

// 1 when coercing the value to the class leaves it as it is and needs no call: the common cases of typed
// code (numbers to int, uint and Number, Strings to String, functions, instances of the class itself, null
// to the object types).
AS3_FRAME_INLINE int32_t as3vm_coerces_unchanged(const As3Vm *vm, As3Value v, const As3Class *cls) {
    // The types of typed code's conversions first (Object: everything but undefined, which becomes null),
    // without the switch's jump.
    uint32_t code = cls->type_code;
    if (code == AS3_KIND_STRING) return as3vm_unchanged_as_string(v);
    if (cls == vm->core_classes[AS3_CORE_OBJECT]) return v != AS3_UNDEFINED;
    if (code == AS3_KIND_INT) return as3_is_int32(v);
    if (code == AS3_KIND_NUMBER) return as3vm_unchanged_as_number(v);
    switch (code) {
    case AS3_KIND_UINT: return as3vm_unchanged_as_uint(v);
    case AS3_KIND_BOOLEAN: return as3vm_unchanged_as_boolean(v);
    case AS3_KIND_METHOD_CLOSURE:
    case AS3_KIND_FUNCTION:
        return v == AS3_NULL || (as3_is_object_word(v) && as3_kind_of(v) >= AS3_KIND_METHOD && as3_kind_of(v) < AS3_KIND_ARRAY);
    case AS3_KIND_ARRAY:
        return v == AS3_NULL ||
               (as3_is_object_word(v) && as3_kind_of(v) == AS3_KIND_ARRAY && as3_trait_object(v)->traits == cls->instance_traits);
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_CLASS_OBJECT:
    case AS3_KIND_INTERFACE: return as3vm_unchanged_as_instance(v, cls);
    default: return 0;
    }
}

// The quick tests of a declared type that frame set-up and returns make before a coercion, worked out
// once per body: each tells, as as3vm_coerces_unchanged does, that the coercion leaves a value as it is.
enum {
    AS3_TYPE_CHECK_NONE = 0,  // untyped
    AS3_TYPE_CHECK_INT,
    AS3_TYPE_CHECK_UINT,
    AS3_TYPE_CHECK_NUMBER,
    AS3_TYPE_CHECK_STRING,
    AS3_TYPE_CHECK_BOOLEAN,
    AS3_TYPE_CHECK_OBJECT,  // the Object class
    AS3_TYPE_CHECK_CLASS,   // any other class: as3vm_coerces_unchanged
    AS3_TYPE_CHECK_INSTANCE,  // a class whose instances are objects: as3vm_unchanged_as_instance
    AS3_PARAM_CHECKS_HELD = 16  // parameters whose tests As3MethodBody.param_checks holds
};
// What frame set-up does beyond carving the frame and copying the arguments.
enum {
    AS3_SETUP_FINISH = 1,       // a rest or arguments array: as3vm_setup_frame_finish runs
    AS3_SETUP_CHECKS = 2,       // declared parameter types, tested through param_checks
    AS3_SETUP_CLASS_CHECKS = 4  // declared types beyond the parameters param_checks holds: tested by class
};

AS3_FRAME_INLINE int32_t as3vm_type_check_passes(const As3Vm *vm, uint32_t check, As3Value v, const As3Class *cls) {
    // The tests of numeric code and of instances first, without the switch's jump.
    if (check == AS3_TYPE_CHECK_INT) return as3_is_int32(v);
    if (check == AS3_TYPE_CHECK_NUMBER) return as3vm_unchanged_as_number(v);
    if (check == AS3_TYPE_CHECK_INSTANCE) return as3vm_unchanged_as_instance(v, cls);
    switch (check) {
    case AS3_TYPE_CHECK_UINT: return as3vm_unchanged_as_uint(v);
    case AS3_TYPE_CHECK_STRING: return as3vm_unchanged_as_string(v);
    case AS3_TYPE_CHECK_BOOLEAN: return as3vm_unchanged_as_boolean(v);
    case AS3_TYPE_CHECK_OBJECT: return v != AS3_UNDEFINED;
    default: return as3vm_coerces_unchanged(vm, v, cls);
    }
}

// Works out the set-up fields of a body (the first time it runs).
void as3vm_prepare_body(As3Vm *vm, As3MethodBody *body);

// Stores the value into the words from p to end. Small runs take one jump into a run of stores; longer
// ones store four words at a time first, out of line (their set-up stays out of the frames that need
// none). A few stores cost less than the call of memset that a compiler makes of a loop of zeroes, so the
// loop's value is one it cannot see through.
void as3vm_fill_long_run(As3Value *p, As3Value *end, As3Value value);
AS3_FRAME_INLINE void as3vm_fill_words(As3Value *p, As3Value *end, As3Value value) {
    size_t n = (size_t)(end - p);
    if (LUMO_UNLIKELY(n > 12)) {
        as3vm_fill_long_run(p, end, value);
        return;
    }
    // The value sits in one register for all the stores (a constant would be made again for each).
    As3Value v = value;
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(v));
#endif
    switch (n) {
    case 12: p[11] = v; [[fallthrough]];
    case 11: p[10] = v; [[fallthrough]];
    case 10: p[9] = v; [[fallthrough]];
    case 9: p[8] = v; [[fallthrough]];
    case 8: p[7] = v; [[fallthrough]];
    case 7: p[6] = v; [[fallthrough]];
    case 6: p[5] = v; [[fallthrough]];
    case 5: p[4] = v; [[fallthrough]];
    case 4: p[3] = v; [[fallthrough]];
    case 3: p[2] = v; [[fallthrough]];
    case 2: p[1] = v; [[fallthrough]];
    case 1: p[0] = v; [[fallthrough]];
    default: break;
    }
}

// Lays out the frame of a body from the value stack's top down (the caller checked the room): the outer
// chain's slot, the scope slots, the registers, the operand area with its scratch slots; this and the first
// copied arguments in their registers. Every carved word holds a value before anything can allocate: 0,
// but undefined when the verifier found that a path may read a register after the parameters before
// writing it (the one fill, inline, for the whole frame: the scope and operand slots are written before
// they are read). The chain is the one a function object captured, else (0) the empty chain.
// Returns the registers.
AS3_FRAME_INLINE As3Value *as3vm_carve_frame(As3Vm *vm, As3Frame *f, As3Value *top, As3Value *result, As3Value receiver,
                                             As3MethodBody *body, const As3Value *argv, uint32_t copied, As3Value chain) {
    As3Value *operand_base = top - ((uint32_t)body->max_stack + AS3_FRAME_SCRATCH_SLOTS);
    As3Value *locals = operand_base - body->local_count;
    As3Value *outer = top - body->frame_words;
    As3Value *scope_base = outer + 1;
    as3vm_fill_words(scope_base, top, body->frame_fill);
    *outer = chain ? chain : vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
    f->vm = vm;
    f->saved_stack = top;
    f->operand_base = operand_base;
    f->locals = locals;
    f->scope_base = scope_base;
    f->scope_top = scope_base;
    f->with_marker = nullptr;
    f->result = result;
    f->body = body;
    f->code = body->code;
    f->constants = body->constants;
    f->caller = nullptr;
    vm->stack_top = outer;
    locals[0] = receiver;
    for (uint32_t i = 0; i < copied; i++) locals[1 + i] = argv[1 + i];
    return locals;
}

// as3vm_setup_frame, for the interpreter's calls in place to inline (optimised builds: unoptimised ones
// would grow the loop's frame): carving the frame, copying the arguments and the defaults, and the
// coercions that leave the values as they are; the rest is as3vm_setup_frame_finish's. chain: the outer
// scope chain a function object captured (0: the receiver's, for methods).
AS3_FRAME_INLINE int32_t as3vm_setup_frame_inline(As3Vm *vm, As3Frame *f, As3Value *result, As3Value receiver,
                                               As3MethodBody *body, const As3Value *argv, uint32_t argc,
                                               As3Value called, As3Value chain = 0) {
    if (vm->pending_exception) return 0;
    AS3_RUN_TICK(vm);  // calls count towards the bound on the run, as loops do
    if (LUMO_UNLIKELY(!body->prepared)) as3vm_prepare_body(vm, body);
    size_t total = body->frame_words;
    As3Value *top = vm->stack_top;
    // The limits are checked before anything is written, so a deep call never writes past the stack.
    if ((size_t)(top - vm->stack_limit) < total || vm->root_end - vm->root_top <= AS3_ROOT_STACK_RESERVE) {
        as3vm_throw_error(vm, AS3_STACK_OVERFLOW_ERROR);
        return 0;
    }
    As3MethodInfo *info = body->info;
    uint32_t p = info->param_count;
    uint32_t copied = argc < p ? argc : p;
    As3Value *locals = as3vm_carve_frame(vm, f, top, result, receiver, body, argv, copied, chain);
    if (!chain && as3_is_object_word(receiver) && as3_kind_of(receiver) >= AS3_KIND_ARRAY) {
        As3Traits *t = as3_trait_object(receiver)->traits;
        if (t) {
            if (!t->scope_chain && t->owner && t->owner->instance_traits && t->owner->instance_traits->scope_chain) {
                t->scope_chain = t->owner->instance_traits->scope_chain;
                as3vm_class_roots_changed(vm);
            }
            if (t->scope_chain) f->scope_base[-1] = t->scope_chain;
        }
    }
    if (LUMO_UNLIKELY(copied < p)) {
        // Missing required parameters are undefined, missing optional ones take their defaults.
        uint32_t required = p - info->optional_count;
        for (uint32_t i = copied; i < p; i++)
            locals[1 + i] = i >= required && info->optional_values ? info->optional_values[i - required] : AS3_UNDEFINED;
    }
    uint32_t flags = body->setup_flags;
    if (LUMO_LIKELY(flags == 0)) return 1;
    if (flags & AS3_SETUP_FINISH) return as3vm_setup_frame_finish(vm, f, argv, argc, called);
    if (flags & AS3_SETUP_CLASS_CHECKS) {
        for (uint32_t i = 0; i < copied; i++)
            if (info->param_types[i] && !as3vm_coerces_unchanged(vm, locals[1 + i], info->param_types[i]))
                return as3vm_setup_frame_finish(vm, f, argv, argc, called);
        return 1;
    }
    uint64_t checks = body->param_checks;
    for (uint32_t i = 0; i < copied; i++, checks >>= 4) {
        uint32_t check = (uint32_t)(checks & 15);
        if (check && !as3vm_type_check_passes(vm, check, locals[1 + i], info->param_types[i]))
            return as3vm_setup_frame_finish(vm, f, argv, argc, called);
    }
    return 1;
}

// The call entry of compiled method records.
As3Value as3vm_call_compiled(As3NativeCall *call);
// The call of a function object whose body is compiled (receiver by mode, its own captured chain).
As3Value as3vm_call_function(As3NativeCall *call, As3Value function);
// Runs a method info's body on the receiver (the global object when it is no object of kind 32 or above),
// the argument array starting at the receiver's slot. callstatic.
int32_t as3vm_call_static(As3Vm *vm, As3Value *result, As3MethodInfo *method, As3Value receiver, As3Value *argv,
                          uint32_t argc);

// Calls a class's or a script's initializer record with argv[0] the receiver, the result into *result; a
// record without a call entry (its block never gave it a body) raises VerifyError and gives 0.
int32_t as3vm_call_initializer(As3Vm *vm, As3Value *result, As3Method *method, As3Value *argv, uint32_t argc);
// Runs a class's native constructor on argv[0] with the arguments after it (the constructsuper of a class
// whose base is native), its return counted as every native's against the run's bound.
void as3vm_run_native_constructor(As3Vm *vm, As3Class *cls, As3Value *result, As3Value *argv, uint32_t argc);
// The new operation: argv[0] is the slot that receives this, the arguments follow. The result slot gets the
// new value, or the none value 7 when the callee cannot be constructed (the caller raises then).
void as3vm_construct(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc);
// The two halves the movie player uses for timeline-placed objects: an instance without its constructor
// run (0 for anything but a class object of type code 35 or 36), and the constructor run on it (an
// exception is reported as uncaught and cleared).
As3Value as3vm_alloc_instance(As3Vm *vm, As3Value class_object);
void as3vm_run_constructor(As3Vm *vm, As3Value *result, As3Value class_object, As3Value *argv, uint32_t argc);

// The frame's outer chain followed by its local scope stack; the second form with the value appended.
As3Value as3vm_capture_scope(As3Vm *vm, const As3Frame *frame);
As3Value as3vm_capture_class_scope(As3Vm *vm, const As3Frame *frame, As3Value value);
As3Value as3vm_clone_value_array(As3Vm *vm, As3Value array);

// The state every entry from the host or the movie player starts from: empty value and root stacks, no
// pending exception, no construction under way.
void as3vm_reset_stacks(As3Vm *vm);

// 1 when a call may nest one level more on the machine stack and the root stack keeps its reserve;
// otherwise raises StackOverflowError and gives 0. The first call after a reset anchors the measure.
int32_t as3vm_machine_stack_check(As3Vm *vm);

// Visits the heap values the interpreter's inline caches hold (the collector's roots).
void as3vm_visit_inline_cache(As3Vm *vm, As3SlotVisitor visitor);
// The same walk without the collector's bookkeeping: every entry, or only those filled with young values
// since the last minor collection when they are all listed.
void as3vm_walk_inline_cache(As3Vm *vm, As3SlotVisitor visitor, int32_t young_only);

#endif
