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
    // machine was entered; deeper calls raise StackOverflowError.
    AS3_MACHINE_STACK_BUDGET = 512 * 1024,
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

// Runs the frame's method to its return or to an exception that leaves it; returns the saved stack
// pointer, which is also the VM's again. With an exception pending on entry it returns at once. Called
// with null (once, at library start-up, by the opcode table's set-up) it only builds its dispatch table.
As3Value *as3vm_interpret(As3Frame *frame);

// Lays out a frame for a body with the receiver and the arguments; 1, or 0 with an exception pending (the
// value stack and the root stack as they were).
int32_t as3vm_setup_frame(As3Vm *vm, As3Frame *frame, As3Value *result, As3Value receiver, As3MethodBody *body,
                          const As3Value *argv, uint32_t argc, As3Value called);

// The call entry of compiled method records.
As3Value as3vm_call_compiled(As3NativeCall *call);
// The call of a function object whose body is compiled (receiver by mode, its own captured chain).
As3Value as3vm_call_function(As3NativeCall *call, As3Value function);
// Runs a method info's body on the receiver (the global object when it is no object of kind 32 or above),
// the argument array starting at the receiver's slot. callstatic.
int32_t as3vm_call_static(As3Vm *vm, As3Value *result, As3MethodInfo *method, As3Value receiver, As3Value *argv,
                          uint32_t argc);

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

// Installs the call entries, the new operation and the VM's reporting hooks (once per process).
void as3vm_install_interpreter(void);

#endif
