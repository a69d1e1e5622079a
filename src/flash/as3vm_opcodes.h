// The opcode table of the bytecode verifier and converter.
#ifndef AS3VM_OPCODES_H
#define AS3VM_OPCODES_H

// Builds the process-wide opcode table; once, at library start-up.
void as3vm_init_opcode_table(void);

#endif
