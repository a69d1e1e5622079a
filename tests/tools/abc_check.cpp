/*
 * Steps through converted code one instruction at a time, letting the kinds table of each opcode
 * say how many units its operands take. The walk marks where instructions start and gathers the
 * jump targets, and the two entry points then judge those lists. Targets can be judged only after
 * the whole walk, because a forward jump points at units not yet marked. A fault in the walk ends
 * either check at once.
 */
#include "abc_check.h"

#include <vector>

#include "as3vm_opcodes.h"
#include "as3vm_verify.h"

namespace {

std::string at(const char *what, uint32_t unit) { return std::string(what) + " at unit " + std::to_string(unit); }

// Relies on the numeric order of the kinds: everything from METHOD to NUMBER counts as one
// constant index.
bool is_constant_kind(uint32_t k) {
    return k == AS3_OPK_MULTINAME || k == AS3_OPK_MULTINAME_STATIC || (k >= AS3_OPK_METHOD && k <= AS3_OPK_NUMBER);
}

// The target is signed and 64 bits wide, so a distance that reaches before unit 0 stays negative
// and can be refused.
struct Jump {
    uint32_t from;
    int64_t target;
};

// Walks the converted code once: marks the instruction starts and lists every branch and switch target.
// "" when every instruction is well formed, else the first fault.
std::string walk(const As3MethodBody *body, std::vector<uint8_t> &start, std::vector<Jump> &jumps) {
    if (!body->has_code || body->code == nullptr) return "no converted code";
    const uint16_t *code = body->code;
    uint32_t length = body->code_length;
    // The zero length test comes first because code[length - 1] would otherwise read before the
    // array.
    if (length == 0 || code[length - 1] != AS3_OP_returnvoid) return "the code does not end with returnvoid";
    start.assign(length + 1, 0);
    uint32_t pos = 0;
    while (pos < length) {
        start[pos] = 1;
        uint32_t opcode = code[pos];
        const uint8_t *kinds = as3vm_opcode_kinds(opcode);
        if (opcode > 0xFF || kinds == nullptr) return at("unknown opcode unit", pos);
        if (kinds[0] == AS3_OPK_NO_OUTPUT) return at("a dropped instruction left in", pos);
        uint32_t p = pos + 1;
        for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
            uint32_t kind = kinds[k];
            // Reaching length exactly is allowed here, since a kind that matches no case below
            // takes no unit; kinds that read a unit test for room themselves.
            if (p > length) return at("instruction runs past the end", pos);
            // pushshort holds its number in the unit itself, so this must come before the constant
            // test, which would take the number for a table index.
            if (opcode == AS3_OP_pushshort && kind == AS3_OPK_NUMBER) {
                p++;
            } else if (kind == AS3_OPK_BRANCH) {
                if (p >= length) return at("branch runs past the end", pos);
                // Distances are in bytes and count from the unit after the operand: a branch at
                // unit 4 whose operand at unit 5 holds 6 goes to 5 + 1 + 3 = 9.
                jumps.push_back({pos, (int64_t)p + 1 + (int16_t)code[p] / 2});
                if ((int16_t)code[p] % 2 != 0) return at("odd branch distance", pos);
                p++;
            } else if (kind == AS3_OPK_SWITCH) {
                if (p >= length) return at("switch runs past the end", pos);
                uint32_t cases = code[p++];
                if (p + cases + 1 > length) return at("switch table runs past the end", pos);
                // One more entry than the case count is read, and distances count from the switch
                // opcode itself, not from the end of the operand as for a branch.
                for (uint32_t c = 0; c <= cases; c++, p++) jumps.push_back({pos, (int64_t)pos + (int16_t)code[p] / 2});
            } else if (kind == AS3_OPK_TYPE_NAME) {
                if (p + 2 > length) return at("type name runs past the end", pos);
                if (code[p] != AS3_TYPE_FLAG_CLASS && code[p] != AS3_TYPE_FLAG_NAME) return at("bad type flag", pos);
                if (code[p + 1] >= body->constant_count) return at("constant index past the table", pos);
                p += 2;
            } else if (kind == AS3_OPK_MULTINAME_ARGS) {
                if (p + 2 > length) return at("call runs past the end", pos);
                if (code[p + 1] >= body->constant_count) return at("constant index past the table", pos);
                p += 2;
            } else if (is_constant_kind(kind)) {
                if (p >= length) return at("operand runs past the end", pos);
                if (code[p] >= body->constant_count) return at("constant index past the table", pos);
                p++;
            } else if (kind == AS3_OPK_SCOPE_INDEX || kind == AS3_OPK_BYTE || (kind >= AS3_OPK_LOCAL_READ && kind <= AS3_OPK_LOCAL_INT) ||
                       kind == AS3_OPK_ARG_COUNT || kind == AS3_OPK_PAIR_COUNT || kind == AS3_OPK_SLOT_ID) {
                // The p < length test guards the read; an operand missing at the end is reported
                // by the length test after the loop.
                if (kind >= AS3_OPK_LOCAL_READ && kind <= AS3_OPK_LOCAL_INT && p < length && code[p] >= body->local_count)
                    return at("register past the locals", pos);
                p++;
            }
        }
        if (p > length) return at("instruction runs past the end", pos);
        pos = p;
    }
    start[length] = 0;
    return "";
}

}  // namespace

std::string abc_check_converted(const As3MethodBody *body) {
    std::vector<uint8_t> start;
    std::vector<Jump> jumps;
    std::string fault = walk(body, start, jumps);
    if (!fault.empty()) return fault;
    uint32_t length = body->code_length;
    for (const Jump &j : jumps)
        if (j.target < 0 || j.target >= (int64_t)length || !start[j.target]) return at("branch target off an instruction", j.from);
    for (uint32_t i = 0; i < body->exception_count; i++) {
        const As3ExceptionEntry &e = body->exceptions[i];
        // The end of the range must itself be an instruction start inside the code, while an empty
        // range with from equal to to is accepted.
        if (e.from > e.to || e.to >= length || e.target >= length) return "exception entry outside the code";
        if (!start[e.from] || !start[e.to] || !start[e.target]) return "exception entry off an instruction";
    }
    return "";
}

bool abc_runs_forward(const As3MethodBody *body) {
    std::vector<uint8_t> start;
    std::vector<Jump> jumps;
    if (!walk(body, start, jumps).empty()) return false;
    // A jump to its own instruction counts as backward. A handler may begin exactly where its
    // range ends: for a range ending at unit 7, target 7 passes and 6 does not.
    for (const Jump &j : jumps)
        if (j.target <= (int64_t)j.from) return false;
    for (uint32_t i = 0; i < body->exception_count; i++)
        if (body->exceptions[i].target < body->exceptions[i].to) return false;
    return true;
}
