// The opcode table of the bytecode verifier and converter, and its 256-entry lookup by opcode.
#include "as3vm_opcodes.h"

#include "as3vm_interp.h"

// The records, the names further down and the AS3_OP_ numbers all expand from AS3_OPCODE_LIST, so
// index i means the same opcode in the table and in the names. The list must hold exactly
// AS3_OPCODE_COUNT entries: one more does not compile, while one fewer leaves a zeroed record that
// as3vm_init_opcode_table would register as opcode 0.
const As3OpcodeInfo as3_opcode_table[AS3_OPCODE_COUNT] = {
#define AS3_OPCODE_RECORD(name, code, k1, k2, k3, k4) {code, {k1, k2, k3, k4}},
    AS3_OPCODE_LIST(AS3_OPCODE_RECORD)
#undef AS3_OPCODE_RECORD
};

// By operand kind, in kind order: 0 end, 1 no output, 2-8 pops, 9-20 pushes, 21 replace, 22-23 scopes,
// 24 end of flow, then the kinds with operands.
const As3OperandKindInfo as3_operand_kinds[AS3_OPK_KIND_COUNT] = {
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},    {AS3_FORM_NONE, 0, 0},   {AS3_FORM_NONE, 0, 0},
    {AS3_FORM_NONE, 0, 0},                                                        // 24 end of flow
    {AS3_FORM_S24, 1, 0},     {AS3_FORM_SWITCH, 3, 0},  {AS3_FORM_U8, 1, 0},     // 25 branch, 26, 27 scope index
    {AS3_FORM_U30, 1, 0},     {AS3_FORM_U30, 1, 0},     {AS3_FORM_U30, 1, 0},    {AS3_FORM_U30, 1, 0},  // 28-31
    {AS3_FORM_U30, 1, 1},     {AS3_FORM_U30, 1, 1},                               // 32, 33 multinames
    {AS3_FORM_U30, 1, 0},     {AS3_FORM_U30, 1, 0},                               // 34, 35 counts
    {AS3_FORM_U30, 2, 1},     {AS3_FORM_U30, 1, 0},                               // 36 type name, 37 slot id
    {AS3_FORM_U30, 1, 1},     {AS3_FORM_U30, 1, 1},     {AS3_FORM_U30, 1, 1},    {AS3_FORM_U30, 1, 1},  // 38-41
    {AS3_FORM_U30, 1, 1},     {AS3_FORM_U30, 1, 1},     {AS3_FORM_U30, 1, 1},    {AS3_FORM_U30, 1, 1},  // 42-45
    {AS3_FORM_U8, 1, 0},      {AS3_FORM_TWO_U30, 2, 1}, {AS3_FORM_DEBUG, 0, 0},  {AS3_FORM_NONE, 0, 0}  // 46-49
};

static const char *const k_opcode_names[AS3_OPCODE_COUNT] = {
#define AS3_OPCODE_NAME(name, code, k1, k2, k3, k4) #name,
    AS3_OPCODE_LIST(AS3_OPCODE_NAME)
#undef AS3_OPCODE_NAME
};

// Entries point at the kinds inside the constant table, so they need no freeing. They are null
// until as3vm_init_opcode_table has run.
const uint8_t *as3_opcode_lookup[256];
// Index + 1 of each opcode's record, 0 for an opcode without one (for the names).
static uint8_t opcode_index[256];

// An opcode without a record keeps an all-zero shape, so acceptance has to be asked of
// as3_opcode_lookup, not of this array.
As3OpcodeShape as3_opcode_shapes[256];

// Folds the kinds into counts. For example swap, {2, 2, 9, 9}, gives two pops and two pushes, and
// hasnext2, {30, 30, 10, 0}, gives one push and AS3_SHAPE_OPERANDS.
static As3OpcodeShape shape_of(const uint8_t *kinds) {
    As3OpcodeShape shape;
    memset(&shape, 0, sizeof shape);
    // Only the leading kind decides this; the closing 1 of coerce_a, {1, 2, 9, 1}, adds nothing.
    if (kinds[0] == AS3_OPK_NO_OUTPUT) shape.flags |= AS3_SHAPE_DROPPED;
    // A record that uses all four kinds has no end mark, so the index is tested before the kind is
    // read.
    for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
        uint32_t kind = kinds[k];
        if (kind >= AS3_OPK_POP && kind <= AS3_OPK_POP_LAST) shape.pops++;
        else if (kind >= AS3_OPK_PUSH && kind <= AS3_OPK_PUSH_LAST) shape.pushes++;
        else if (kind == AS3_OPK_REPLACE) shape.needs++;
        else if (kind == AS3_OPK_PUSH_SCOPE) shape.scope++;
        else if (kind == AS3_OPK_POP_SCOPE) shape.scope--;
        else if (kind == AS3_OPK_END_FLOW) shape.flags |= AS3_SHAPE_END_FLOW;
        else if (kind != AS3_OPK_NO_OUTPUT && kind != AS3_OPK_ACTIVATION) shape.flags |= AS3_SHAPE_OPERANDS;
    }
    return shape;
}

void as3vm_init_opcode_table(void) {
    memset(opcode_index, 0, sizeof opcode_index);
    memset(as3_opcode_shapes, 0, sizeof as3_opcode_shapes);
    for (uint32_t i = 0; i < 256; i++) as3_opcode_lookup[i] = nullptr;
    for (uint32_t i = 0; i < AS3_OPCODE_COUNT; i++) {
        const As3OpcodeInfo *info = &as3_opcode_table[i];
        // The last index stores 144, which still fits the byte, and 0 stays free to mean no
        // record.
        opcode_index[info->opcode] = (uint8_t)(i + 1);
        as3_opcode_lookup[info->opcode] = info->kinds;
        as3_opcode_shapes[info->opcode] = shape_of(info->kinds);
    }
    as3vm_interpret(nullptr);  // the interpreter's dispatch table, built once here
}

// The range test comes first because it guards the array read. For nop, 0x02, the stored 1 leads
// to name 0.
const char *as3vm_opcode_name(uint32_t opcode) {
    if (opcode > 255 || opcode_index[opcode] == 0) return "?";
    return k_opcode_names[opcode_index[opcode] - 1];
}
