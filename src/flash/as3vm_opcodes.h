// The opcode table of the bytecode verifier and converter: the 144 accepted ABC opcodes, each with up to
// four operand kinds that say, in order, what the instruction reads from the ABC code, what it does to the
// operand and scope stacks, and which 16-bit units it becomes in the converted code.
#ifndef AS3VM_OPCODES_H
#define AS3VM_OPCODES_H

#include "lumo_base.h"

// Operand kinds. Pops (2-8) and pushes (9-20) name the value's type for the reader; types are not checked.
enum As3OperandKind {
    AS3_OPK_END = 0,            // end of the list
    AS3_OPK_NO_OUTPUT = 1,      // the instruction is dropped from the converted code
    AS3_OPK_POP = 2,            // pop any value
    AS3_OPK_POP_INT = 3,
    AS3_OPK_POP_UNUSED = 4,
    AS3_OPK_POP_CLASS = 5,
    AS3_OPK_POP_FUNCTION = 6,
    AS3_OPK_POP_XML = 7,
    AS3_OPK_POP_OBJECT = 8,
    AS3_OPK_POP_LAST = 8,
    AS3_OPK_PUSH = 9,           // push any value
    AS3_OPK_PUSH_BOOLEAN = 10,
    AS3_OPK_PUSH_INT = 11,
    AS3_OPK_PUSH_ARRAY = 12,
    AS3_OPK_PUSH_FUNCTION = 13,
    AS3_OPK_PUSH_NUMBER = 14,
    AS3_OPK_PUSH_OBJECT = 15,
    AS3_OPK_PUSH_UINT = 16,
    AS3_OPK_PUSH_STRING = 17,
    AS3_OPK_PUSH_NAMESPACE = 18,
    AS3_OPK_PUSH_NAME = 19,
    AS3_OPK_PUSH_XML = 20,
    AS3_OPK_PUSH_LAST = 20,
    AS3_OPK_REPLACE = 21,       // a value must be present; replaced in place
    AS3_OPK_PUSH_SCOPE = 22,
    AS3_OPK_POP_SCOPE = 23,
    AS3_OPK_END_FLOW = 24,      // return, throw, unconditional jump
    AS3_OPK_BRANCH = 25,        // s24 distance
    AS3_OPK_SWITCH = 26,        // s24 default, u30 case count n, n + 1 s24 distances
    AS3_OPK_SCOPE_INDEX = 27,   // u8
    AS3_OPK_LOCAL_READ = 28,    // u30 register
    AS3_OPK_LOCAL_WRITE = 29,
    AS3_OPK_LOCAL_NUMBER = 30,  // read-modify-write as Number
    AS3_OPK_LOCAL_INT = 31,     // read-modify-write as int
    AS3_OPK_MULTINAME = 32,     // u30, run-time parts allowed (and popped)
    AS3_OPK_MULTINAME_STATIC = 33,  // u30, run-time forms refused
    AS3_OPK_ARG_COUNT = 34,     // u30, pops that many values
    AS3_OPK_PAIR_COUNT = 35,    // u30, pops twice that many
    AS3_OPK_TYPE_NAME = 36,     // u30 multiname resolved to a class at load time when it can be
    AS3_OPK_SLOT_ID = 37,       // u30, 1-based; stored 0-based
    AS3_OPK_METHOD = 38,
    AS3_OPK_STRING = 39,
    AS3_OPK_DOUBLE = 40,
    AS3_OPK_INT = 41,
    AS3_OPK_UINT = 42,
    AS3_OPK_NAMESPACE = 43,
    AS3_OPK_CLASS = 44,
    AS3_OPK_NUMBER = 45,        // u30 immediate number
    AS3_OPK_BYTE = 46,          // u8 immediate
    AS3_OPK_MULTINAME_ARGS = 47,  // u30 multiname, u30 argument count
    AS3_OPK_DEBUG = 48,         // u8, u30, u8, u30 (skipped)
    AS3_OPK_ACTIVATION = 49,    // the method needs an activation object
    AS3_OPK_KIND_COUNT = 50
};

// What each operand kind reads from the ABC code (its form), how many 16-bit units it writes into the
// converted code (a switch writes n + 3 for n + 1 cases) and whether it takes an entry of the constant table.
enum As3OperandForm {
    AS3_FORM_NONE,     // reads nothing
    AS3_FORM_U8,       // one byte
    AS3_FORM_U30,      // one variable-length number
    AS3_FORM_TWO_U30,  // two of them
    AS3_FORM_S24,      // a branch distance
    AS3_FORM_SWITCH,   // s24 default, u30 case count n, n + 1 s24 distances
    AS3_FORM_DEBUG     // u8, u30, u8, u30
};
typedef struct As3OperandKindInfo {
    uint8_t form;      // As3OperandForm
    uint8_t units;
    uint8_t constant;  // 1: one constant-table entry
} As3OperandKindInfo;
extern const As3OperandKindInfo as3_operand_kinds[AS3_OPK_KIND_COUNT];

// The accepted opcodes: X(mnemonic, opcode, kind 1, kind 2, kind 3, kind 4). The order is the table's.
#define AS3_OPCODE_LIST(X)                          \
    X(nop, 0x02, 1, 0, 0, 0)                        \
    X(label, 0x09, 1, 0, 0, 0)                      \
    X(coerce_a, 0x82, 1, 2, 9, 1)                   \
    X(debug, 0xef, 1, 48, 0, 0)                     \
    X(debugline, 0xf0, 1, 45, 1, 0)                 \
    X(debugfile, 0xf1, 1, 39, 1, 0)                 \
    X(dxnslate, 0x07, 2, 0, 0, 0)                   \
    X(pop, 0x29, 2, 0, 0, 0)                        \
    X(setlocal_0, 0xd4, 2, 0, 0, 0)                 \
    X(setlocal_1, 0xd5, 2, 0, 0, 0)                 \
    X(setlocal_2, 0xd6, 2, 0, 0, 0)                 \
    X(setlocal_3, 0xd7, 2, 0, 0, 0)                 \
    X(throw, 0x03, 2, 24, 0, 0)                     \
    X(returnvalue, 0x48, 2, 24, 0, 0)               \
    X(returnvoid, 0x47, 24, 0, 0, 0)                \
    X(jump, 0x10, 25, 24, 0, 0)                     \
    X(iftrue, 0x11, 2, 25, 0, 0)                    \
    X(iffalse, 0x12, 2, 25, 0, 0)                   \
    X(ifnlt, 0x0c, 2, 2, 25, 0)                     \
    X(ifnle, 0x0d, 2, 2, 25, 0)                     \
    X(ifngt, 0x0e, 2, 2, 25, 0)                     \
    X(ifnge, 0x0f, 2, 2, 25, 0)                     \
    X(ifeq, 0x13, 2, 2, 25, 0)                      \
    X(ifne, 0x14, 2, 2, 25, 0)                      \
    X(iflt, 0x15, 2, 2, 25, 0)                      \
    X(ifle, 0x16, 2, 2, 25, 0)                      \
    X(ifgt, 0x17, 2, 2, 25, 0)                      \
    X(ifge, 0x18, 2, 2, 25, 0)                      \
    X(ifstricteq, 0x19, 2, 2, 25, 0)                \
    X(ifstrictne, 0x1a, 2, 2, 25, 0)                \
    X(lookupswitch, 0x1b, 3, 26, 0, 0)              \
    X(pushwith, 0x1c, 2, 22, 0, 0)                  \
    X(pushscope, 0x30, 2, 22, 0, 0)                 \
    X(popscope, 0x1d, 23, 0, 0, 0)                  \
    X(pushnull, 0x20, 9, 0, 0, 0)                   \
    X(pushundefined, 0x21, 9, 0, 0, 0)              \
    X(getlocal_0, 0xd0, 9, 0, 0, 0)                 \
    X(getlocal_1, 0xd1, 9, 0, 0, 0)                 \
    X(getlocal_2, 0xd2, 9, 0, 0, 0)                 \
    X(getlocal_3, 0xd3, 9, 0, 0, 0)                 \
    X(pushtrue, 0x26, 10, 0, 0, 0)                  \
    X(pushfalse, 0x27, 10, 0, 0, 0)                 \
    X(pushnan, 0x28, 14, 0, 0, 0)                   \
    X(getglobalscope, 0x64, 15, 0, 0, 0)            \
    X(pushbyte, 0x24, 46, 11, 0, 0)                 \
    X(pushshort, 0x25, 45, 11, 0, 0)                \
    X(pushstring, 0x2c, 39, 17, 0, 0)               \
    X(pushint, 0x2d, 41, 11, 0, 0)                  \
    X(pushuint, 0x2e, 42, 11, 0, 0)                 \
    X(pushdouble, 0x2f, 40, 14, 0, 0)               \
    X(pushnamespace, 0x31, 43, 18, 0, 0)            \
    X(dxns, 0x06, 39, 0, 0, 0)                      \
    X(dup, 0x2a, 2, 9, 9, 0)                        \
    X(swap, 0x2b, 2, 2, 9, 9)                       \
    X(kill, 0x08, 29, 0, 0, 0)                      \
    X(getlocal, 0x62, 28, 9, 0, 0)                  \
    X(setlocal, 0x63, 2, 29, 0, 0)                  \
    X(inclocal, 0x92, 30, 0, 0, 0)                  \
    X(declocal, 0x94, 30, 0, 0, 0)                  \
    X(inclocal_i, 0xc2, 31, 0, 0, 0)                \
    X(declocal_i, 0xc3, 31, 0, 0, 0)                \
    X(hasnext2, 0x32, 30, 30, 10, 0)                \
    X(hasnext, 0x1f, 2, 2, 11, 0)                   \
    X(nextname, 0x1e, 3, 2, 19, 0)                  \
    X(nextvalue, 0x23, 3, 2, 9, 0)                  \
    X(newfunction, 0x40, 38, 13, 0, 0)              \
    X(call, 0x41, 34, 2, 6, 9)                      \
    X(construct, 0x42, 34, 2, 9, 0)                 \
    X(applytype, 0x53, 34, 2, 9, 0)                 \
    X(callmethod, 0x43, 37, 34, 2, 9)               \
    X(callstatic, 0x44, 38, 34, 2, 9)               \
    X(callsuper, 0x45, 47, 2, 9, 0)                 \
    X(callproperty, 0x46, 47, 2, 9, 0)              \
    X(constructprop, 0x4a, 47, 2, 9, 0)             \
    X(callproplex, 0x4c, 47, 2, 9, 0)               \
    X(callsupervoid, 0x4e, 47, 2, 0, 0)             \
    X(callpropvoid, 0x4f, 47, 2, 0, 0)              \
    X(constructsuper, 0x49, 34, 2, 0, 0)            \
    X(newobject, 0x55, 35, 15, 0, 0)                \
    X(newarray, 0x56, 34, 12, 0, 0)                 \
    X(newactivation, 0x57, 15, 49, 0, 0)            \
    X(newclass, 0x58, 44, 2, 15, 0)                 \
    X(newcatch, 0x5a, 45, 15, 0, 0)                 \
    X(findpropstrict, 0x5d, 32, 9, 0, 0)            \
    X(findproperty, 0x5e, 32, 9, 0, 0)              \
    X(getlex, 0x60, 33, 9, 0, 0)                    \
    X(getsuper, 0x04, 32, 2, 9, 0)                  \
    X(getproperty, 0x66, 32, 2, 9, 0)               \
    X(getdescendants, 0x59, 32, 7, 9, 0)            \
    X(setsuper, 0x05, 2, 32, 2, 0)                  \
    X(setproperty, 0x61, 2, 32, 2, 0)               \
    X(initproperty, 0x68, 2, 32, 2, 0)              \
    X(deleteproperty, 0x6a, 32, 2, 10, 0)           \
    X(getscopeobject, 0x65, 27, 15, 0, 0)           \
    X(getslot, 0x6c, 37, 2, 9, 0)                   \
    X(setslot, 0x6d, 2, 37, 2, 0)                   \
    X(getglobalslot, 0x6e, 37, 9, 0, 0)             \
    X(setglobalslot, 0x6f, 37, 2, 0, 0)             \
    X(convert_s, 0x70, 2, 17, 0, 0)                 \
    X(esc_xelem, 0x71, 2, 17, 0, 0)                 \
    X(esc_xattr, 0x72, 2, 17, 0, 0)                 \
    X(typeof, 0x95, 2, 17, 0, 0)                    \
    X(convert_i, 0x73, 2, 11, 0, 0)                 \
    X(bitnot, 0x97, 2, 11, 0, 0)                    \
    X(increment_i, 0xc0, 2, 11, 0, 0)               \
    X(negate_i, 0xc4, 2, 11, 0, 0)                  \
    X(decrement_i, 0xc1, 3, 11, 0, 0)               \
    X(convert_u, 0x74, 2, 16, 0, 0)                 \
    X(convert_d, 0x75, 2, 14, 0, 0)                 \
    X(decrement, 0x93, 2, 14, 0, 0)                 \
    X(convert_b, 0x76, 2, 10, 0, 0)                 \
    X(not, 0x96, 2, 10, 0, 0)                       \
    X(convert_o, 0x77, 2, 15, 0, 0)                 \
    X(checkfilter, 0x78, 7, 20, 0, 0)               \
    X(coerce, 0x80, 36, 2, 9, 0)                    \
    X(coerce_s, 0x85, 2, 9, 0, 0)                   \
    X(negate, 0x90, 2, 9, 0, 0)                     \
    X(increment, 0x91, 2, 9, 0, 0)                  \
    X(astype, 0x86, 36, 21, 0, 0)                   \
    X(astypelate, 0x87, 5, 21, 0, 0)                \
    X(add, 0xa0, 2, 2, 9, 0)                        \
    X(subtract, 0xa1, 2, 2, 9, 0)                   \
    X(multiply, 0xa2, 2, 2, 9, 0)                   \
    X(divide, 0xa3, 2, 2, 9, 0)                     \
    X(modulo, 0xa4, 2, 2, 9, 0)                     \
    X(equals, 0xab, 2, 2, 9, 0)                     \
    X(lshift, 0xa5, 3, 3, 11, 0)                    \
    X(rshift, 0xa6, 3, 3, 11, 0)                    \
    X(urshift, 0xa7, 3, 3, 11, 0)                   \
    X(bitand, 0xa8, 3, 3, 11, 0)                    \
    X(bitor, 0xa9, 3, 3, 11, 0)                     \
    X(bitxor, 0xaa, 3, 3, 11, 0)                    \
    X(add_i, 0xc5, 3, 3, 11, 0)                     \
    X(subtract_i, 0xc6, 3, 3, 11, 0)                \
    X(multiply_i, 0xc7, 3, 3, 11, 0)                \
    X(strictequals, 0xac, 2, 2, 10, 0)              \
    X(lessthan, 0xad, 2, 2, 10, 0)                  \
    X(lessequals, 0xae, 2, 2, 10, 0)                \
    X(greaterthan, 0xaf, 2, 2, 10, 0)               \
    X(greaterequals, 0xb0, 2, 2, 10, 0)             \
    X(instanceof, 0xb1, 2, 2, 10, 0)                \
    X(istype, 0xb2, 36, 2, 10, 0)                   \
    X(istypelate, 0xb3, 2, 5, 10, 0)                \
    X(in, 0xb4, 2, 8, 10, 0)

// The opcode numbers by mnemonic (AS3_OP_getlocal_0 and so on).
enum As3Opcode {
#define AS3_OPCODE_ENUM(name, code, k1, k2, k3, k4) AS3_OP_##name = code,
    AS3_OPCODE_LIST(AS3_OPCODE_ENUM)
#undef AS3_OPCODE_ENUM
};

enum { AS3_OPCODE_COUNT = 144, AS3_OPCODE_KINDS = 4 };

// One packed record of the table: the opcode, then its four kinds (a kind 0 ends the list early).
typedef struct As3OpcodeInfo {
    uint8_t opcode;
    uint8_t kinds[AS3_OPCODE_KINDS];
} As3OpcodeInfo;
static_assert(sizeof(As3OpcodeInfo) == 5, "opcode records are five packed bytes");

extern const As3OpcodeInfo as3_opcode_table[AS3_OPCODE_COUNT];

// Builds the process-wide lookup of 256 entries from the table; once, at library start-up.
void as3vm_init_opcode_table(void);
// The lookup: per opcode the four kind bytes of its record, or null when the opcode is not accepted.
extern const uint8_t *as3_opcode_lookup[256];
static inline const uint8_t *as3vm_opcode_kinds(uint32_t opcode) { return opcode < 256 ? as3_opcode_lookup[opcode] : nullptr; }
// What an opcode does to the stacks when its effect needs no operand: the values it pops, those it needs
// present without popping (after its pops), those it pushes (always after its pops), its scope change.
// AS3_SHAPE_OPERANDS marks opcodes whose effect or size depends on their operands.
typedef struct As3OpcodeShape {
    uint8_t pops;
    uint8_t needs;
    uint8_t pushes;
    int8_t scope;
    uint8_t flags;  // AS3_SHAPE_*
} As3OpcodeShape;
enum { AS3_SHAPE_OPERANDS = 1, AS3_SHAPE_END_FLOW = 2, AS3_SHAPE_DROPPED = 4 };
extern As3OpcodeShape as3_opcode_shapes[256];

// The mnemonic of an accepted opcode, else "?".
const char *as3vm_opcode_name(uint32_t opcode);

#endif
