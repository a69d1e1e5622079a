// The verifier and converter: checks a method body's control flow, operand-stack and scope-stack depths and
// constant operands, and rewrites it into the internal bytecode, the only form the interpreter runs.
//
// The converted code is a sequence of 16-bit units. Each instruction starts with its opcode unit (the ABC
// opcode in the low byte, 0 in the high byte); its operand units follow in the order of its operand kinds
// (as3vm_opcodes.h), each one unit except the type-name kind (a flag unit, then the constant index) and
// the multiname-and-count kind (the count, then the constant index). Then:
//   - a branch distance is a signed byte distance from the end of the branch instruction to its target;
//   - lookupswitch is [opcode] [n + 1] [default] [n + 1 case distances], each a signed byte distance from
//     the lookupswitch's own opcode unit;
//   - constant indices select 8-byte entries of the method's constant table (body->constants): multiname
//     operands, As3MethodInfo records, interned Strings, Numbers, int and uint values, namespaces, As3Class
//     records, raw numbers (newcatch's exception index);
//   - a type-name flag of 6 means the constant is the As3Class it resolved to at load time, 7 that it is
//     the multiname, to be resolved when the instruction runs;
//   - slot and dispatch ids are 0-based; pushshort holds its number in the unit, pushbyte and
//     getscopeobject their byte zero-extended;
//   - nop, label, coerce_a, debug, debugline and debugfile are dropped;
//   - one returnvoid unit ends the code, so that a branch to the end of the ABC code lands on it.
// Exception entries' from, to and target are rewritten to unit indices.
#ifndef AS3VM_VERIFY_H
#define AS3VM_VERIFY_H

#include "as3vm_abc.h"

enum {
    AS3_VERIFY_CODE_LIMIT = 40000,   // ABC bytes of one body
    AS3_VERIFY_UNIT_LIMIT = 65536,   // converted units of one body (before the final returnvoid)
    AS3_TYPE_FLAG_CLASS = 6,
    AS3_TYPE_FLAG_NAME = 7
};

// The verifier's working record, one per byte of ABC code plus one for the end.
typedef struct As3VerifyMark {
    uint8_t flags;   // AS3_MARK_*
    uint8_t deepest; // the deepest scope-stack depth a path brings here (pushes must fit it)
    uint16_t unit;   // index of the instruction's first unit in the converted code
    uint16_t stack;  // operand-stack depth on entry
    uint16_t scope;  // scope-stack depth on entry: the smallest a path brings (reads and pops must fit it)
} As3VerifyMark;
static_assert(sizeof(As3VerifyMark) == 8, "marks are 8 bytes");

enum {
    AS3_MARK_START = 1,    // an instruction starts here
    AS3_MARK_REACHED = 2,
    AS3_MARK_PENDING = 4,  // branch or switch whose targets are not yet checked
    AS3_MARK_CHECKED = 8,  // targets checked; with PENDING: a target is bad
    AS3_MARK_BAD = 12,
    AS3_MARK_WALKED = 16   // reached by a depth walk
};

// Verifies and converts one body of the file: 1, or 0 after a 406 report (nothing of the conversion is
// installed then).
int32_t as3vm_verify_method(As3AbcFile *file, As3MethodBody *body);

// Frees the verifier's working memory kept in the file context between bodies.
void as3vm_verify_release(As3AbcFile *file);

// Writes the listing of a body that failed to verify ("verifier.txt" format) to the file that
// LumoDebugSetVerifierListingPath named; nothing when no path is set (the default).
void as3vm_verifier_dump(const uint8_t *code, uint32_t length, const As3VerifyMark *marks);

#endif
