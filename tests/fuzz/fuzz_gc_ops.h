// The byte code of the collector fuzzer's programs (fuzz_gc.cpp), shared with its seed writer
// (gc_seeds.cpp).
//
// An input begins with GC_FUZZ_HEADER bytes that choose the virtual machine: the young heap, a growable or a
// fixed old heap, the grey list, the remembered set (each an index into the tables below, taken modulo
// their length) and the interval of the VM's own heap checker around collections. Operations follow, each
// an opcode byte (modulo GCF_OP_COUNT) and its operands; 16-bit operands are little-endian; an input that
// ends within an operation ends there. Registers are taken modulo GC_FUZZ_REGISTERS.
#pragma once

#include <cstdint>

// A program ends once its work reaches GC_FUZZ_WORK: the elements, units and properties it made and
// compared (a boxed Number's counted GC_FUZZ_NUMBER_WORK times), the blocks its heap checks walked, and
// GC_FUZZ_MINOR_WORK for each minor collection (GC_FUZZ_STRESS_WORK under stress, where one comes with a
// step at every allocation); or, when fuzzing, once it has taken GC_FUZZ_SECONDS of processor time. A fill or
// a churn stops there, so that every input runs in seconds.
enum {
    GC_FUZZ_HEADER = 5,
    GC_FUZZ_REGISTERS = 8,
    GC_FUZZ_WORK = 1 << 26,
    GC_FUZZ_NUMBER_WORK = 16,
    GC_FUZZ_MINOR_WORK = 256,
    GC_FUZZ_STRESS_WORK = 2048,
    GC_FUZZ_SECONDS = 4,
    GC_FUZZ_CHECK_STEPS = 1 << 22  // the most that one of the VM's own checks (check mode) may take
};

static const uint32_t k_gc_fuzz_young_sizes[] = {0, 1024, 2048, 4096, 16384, 65536, 0, 262144};
static const uint32_t k_gc_fuzz_old_sizes[] = {0, 0, 0, 0, 0, 0, 1 << 20, 8 << 20};  // 0: growable
static const uint32_t k_gc_fuzz_grey_sizes[] = {0, 0, 64, 512, 4096, 0, 0, 0};
static const uint32_t k_gc_fuzz_remembered_sizes[] = {0, 0, 64, 512, 4096, 0, 0, 0};
static const uint32_t k_gc_fuzz_check_intervals[] = {0, 0, 0, 1, 16, 64, 256, 0};

// The kinds of objects a program makes. Elements of the int and Number arrays (Vectors of int and of
// Number have that shape), the units of a String and the values of a dynamic object's properties follow
// from a seed, so that the model holds them without copies.
enum GcFuzzKind : uint8_t {
    GCK_INTS,     // an Array of small integers: size % 8193 elements
    GCK_NUMBERS,  // an Array of boxed Numbers: size % 8193 elements
    GCK_REFS,     // an Array of size % 8193 elements, all undefined: the containers
    GCK_STRING,   // a String of size % 4097 units
    GCK_RECORD,   // an object of three traced slots (a Number, a String, the next record), all 0
    GCK_DYNAMIC,  // a plain object with size % 33 dynamic properties keyed 0, 1, ...: Numbers and integers
    GCK_NUMBER,   // a boxed Number
    GCK_CHAIN,    // size % 17 + 1 records linked by their third slot, each with a Number and a short String
    GCK_KIND_COUNT
};

enum GcFuzzOp : uint8_t {
    GCF_NEW,           // kind, register, size u16, seed: a new object into the register
    GCF_STORE,         // container register, index u16, source register: container[index] = source
    GCF_STORE_NUMBER,  // container register, index u16, value u16: an integer (value even) or a new Number
    GCF_LOAD,          // target register, container register, index u16: target = container[index]
    GCF_MOVE,          // target register, source register
    GCF_DROP,          // register: undefined
    GCF_MINOR,         // a minor collection
    GCF_STEP,          // budget u16: one incremental step of budget + 1 words (a cycle starts between cycles)
    GCF_PAY,           // the pacing an allocation runs: a cycle or a step when due
    GCF_COLLECT,       // a minor collection and a step, as a host's light request
    GCF_FULL,          // a minor and a full collection; weak handles then hold exactly what is reachable
    GCF_FULL_ONLY,     // a full collection alone (it marks over a sweep under way)
    GCF_SWEEP,         // budget u16: a sweep step of budget + 1 words when a sweep is under way
    GCF_WEAK,          // register: a weak handle to the register's object
    GCF_FILL,          // container register, kind mask, size u16, seed: every element a new object
    GCF_CHURN,         // container register, kind mask, size u16, count u16, check, seed u16, stir: see below
    GCF_STRESS,        // on (odd) or off: a minor collection at every allocation
    GCF_PHASE,         // phase, budget u16: one phase of a cycle on its own, after a minor collection (below)
    GCF_OP_COUNT
};

// The phases PHASE takes one at a time, each only in the state it belongs to: between cycles a cycle's
// start; while marking runs the roots, the stacks, a mark step of budget + 1 words, or the end of marking
// (roots, stacks and a mark step, then, once the grey list is empty, finalization, the start of the sweep
// and its first block).
enum GcFuzzPhase : uint8_t {
    GCP_BEGIN_CYCLE,
    GCP_MARK_ROOTS,
    GCP_MARK_STACKS,
    GCP_MARK_STEP,
    GCP_END_MARKING,
    GCP_PHASE_COUNT
};

// FILL and CHURN make objects of the kinds whose bits the mask sets (all kinds when none), each of a size
// from 1 to the size operand's low 15 bits (at least 1); with its top bit set, every other array or String
// takes a size whose block lies near one of the sizes where the heap changes its ways. CHURN replaces count x 8 random elements of the container in
// turn, checking each element it replaces against the model first, and runs the heap checker every
// 2^(check % 16) replacements and at its end; after each replacement, with a chance of stir in 256, it runs
// a collector operation chosen at random (a minor collection, a step or a sweep step of a random budget,
// or the pacing).
