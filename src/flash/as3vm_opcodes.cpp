// The opcode table of the bytecode verifier and converter.
#include "as3vm_opcodes.h"

// The table is filled here once the verifier lands; until then there is nothing to build.
void as3vm_init_opcode_table(void) {}
