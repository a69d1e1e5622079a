// The opcode table of the bytecode verifier and converter, and its 256-entry lookup by opcode.
#include "as3vm_opcodes.h"

const As3OpcodeInfo as3_opcode_table[AS3_OPCODE_COUNT] = {
#define AS3_OPCODE_RECORD(name, code, k1, k2, k3, k4) {code, {k1, k2, k3, k4}},
    AS3_OPCODE_LIST(AS3_OPCODE_RECORD)
#undef AS3_OPCODE_RECORD
};

static const char *const k_opcode_names[AS3_OPCODE_COUNT] = {
#define AS3_OPCODE_NAME(name, code, k1, k2, k3, k4) #name,
    AS3_OPCODE_LIST(AS3_OPCODE_NAME)
#undef AS3_OPCODE_NAME
};

// Index + 1 of each opcode's record, 0 for an opcode without one.
static uint8_t opcode_index[256];

void as3vm_init_opcode_table(void) {
    memset(opcode_index, 0, sizeof opcode_index);
    for (uint32_t i = 0; i < AS3_OPCODE_COUNT; i++) opcode_index[as3_opcode_table[i].opcode] = (uint8_t)(i + 1);
}

const uint8_t *as3vm_opcode_kinds(uint32_t opcode) {
    if (opcode > 255 || opcode_index[opcode] == 0) return nullptr;
    return as3_opcode_table[opcode_index[opcode] - 1].kinds;
}

const char *as3vm_opcode_name(uint32_t opcode) {
    if (opcode > 255 || opcode_index[opcode] == 0) return "?";
    return k_opcode_names[opcode_index[opcode] - 1];
}
