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

// A program ends once its work reaches a bound: the elements, units and properties it made and compared (a
// boxed Number's counted GC_FUZZ_NUMBER_WORK times), the blocks its heap checks walk, and GC_FUZZ_MINOR_WORK
// for each minor collection (GC_FUZZ_STRESS_WORK and an eighth of the old heap's words under stress, where
// one comes with a step at every allocation). Replayed, the bound is GC_FUZZ_WORK, so that the seeds' long
// churns run in full as tests; when fuzzing it is GC_FUZZ_SEARCH_WORK, or GC_FUZZ_SEARCH_MS of processor
// time, so that the search runs a hundred programs a second. A fill or a churn stops there.
enum {
    GC_FUZZ_HEADER = 5,
    GC_FUZZ_REGISTERS = 8,
    GC_FUZZ_WORK = 1 << 26,
    GC_FUZZ_SEARCH_WORK = 1 << 17,
    GC_FUZZ_NUMBER_WORK = 16,
    GC_FUZZ_MINOR_WORK = 256,
    GC_FUZZ_STRESS_WORK = 2048,
    GC_FUZZ_SEARCH_MS = 50,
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
    // Names made at run time (below). A holder operand names a register's object, or with bit 3 one of the
    // prototypes of GcFuzzPrototype (bits 0-1); a text operand is a text of the input.
    GCF_TEXT,          // register, text: a new String of the text into the register
    GCF_NAME_STORE,    // holder, key register, source register: holder[the key String's text] = source
    GCF_TEXT_STORE,    // holder, source register, text: the same through a String made for it, dropped after
    GCF_NAME_DELETE,   // holder, text: delete holder[text]
    GCF_NAME_LOOKUP,   // target register, receiver, path, text: target = receiver[text] (below), when present
    GCF_NAME_HIDE,     // holder, text: holder[text] (when present) is no longer enumerable
    GCF_HOLDER,        // kind, register, size: a new holder of GcFuzzHolder into the register
    GCF_NAME_FILL,     // holder, count, seed, mode: count texts of the seed stored into the holder (below)
    GCF_BLACKEN,       // holder, budget u16: marking under way until the holder's table is black (below)
    GCF_TUNE,          // nursery, step u16, heap, allocation, sweep: the collector's tuning, as a host sets it (below)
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

// Names made at run time. A text operand is a length byte L and then 1 + (L & 15) bytes, each a unit
// GC_FUZZ_TEXT_UNIT + (byte & 15); with L's top bit the units repeat four times (texts of more than 50
// units hash only their ends). No name of the VM's own has such units, so every key of those units in a
// table is one that the program stored. A store interns the text as script code does (a run-time name of
// the String, its public QName) and sets the property; a delete and a lookup find the name by the text
// again, so a name that the collector freed while a table held it shows as a property lost.
enum { GC_FUZZ_TEXT_UNIT = 0xE000, GC_FUZZ_TEXT_LONG = 0x80, GC_FUZZ_TEXT_REPEAT = 4 };

// The prototypes a holder operand can name: every table of theirs carries the flags of names that are
// not enumerable, so each copy of it allocates twice.
enum GcFuzzPrototype : uint8_t { GCR_OBJECT, GCR_STRING, GCR_ARRAY, GCR_CLASS, GCR_PROTOTYPE_COUNT };

// The holders HOLDER makes: a plain object (its table its class's shared one until the first store), an
// object literal's (a table of its own made for size % 64 pairs), a Dictionary, a Dictionary of weak keys.
enum GcFuzzHolder : uint8_t { GCH_PLAIN, GCH_LITERAL, GCH_DICTIONARY, GCH_WEAK_DICTIONARY, GCH_HOLDER_COUNT };

// The paths of NAME_LOOKUP: the own property by its QName, by the bare name (the local-name lookup), or
// along the receiver's prototypes (a receiver of any value: an Array, a String, a plain object).
enum GcFuzzLookup : uint8_t { GCL_QNAME, GCL_BARE, GCL_CHAIN, GCL_PATH_COUNT };

// NAME_FILL stores count texts, each through a String that dies with its store: unit (seed & 15), then the
// index's two hexadecimal digits, as units (the four-fold text with seed bit 4). The value is the index,
// or the source register's value (the register is mode >> 4). With mode bit 1 every other text is deleted
// again once all are stored, and with bit 2 then stored again.

// BLACKEN empties the nursery, finishes a sweep under way, starts a cycle if none runs, marks the roots
// and then steps of budget + 1 words until the holder's table is black or the grey list is empty: the
// stores that follow go into a black old table while marking runs.

// TUNE sets the five values of the tuning as LumoPlayerConfigureGCBehavior does: the usable nursery (0 all
// of it, else 256 bytes times the operand, at least the largest young object), the fixed budget of a step,
// budget words per 256 words of the old heap in use and per 16 words allocated, sweep words per 4 budget
// words. A small budget leaves marking to the program's own phases and steps.

// A program is checked cheaply after every operation (what the operation touched, the holders' tables,
// the registers' objects) and wholly (the heap checker, and everything the registers and the prototypes
// reach against the model) every GC_FUZZ_CHECK_EVERY operations, after full collections and at its end.
enum { GC_FUZZ_CHECK_EVERY = 16 };
