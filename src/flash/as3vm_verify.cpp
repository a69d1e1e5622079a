// The verifier and converter (see as3vm_verify.h for the converted form).
//
// One body goes through four steps: a size pass that finds every instruction start, decodes every operand
// inside the body and counts the converted units; a target pass that checks each branch and switch
// target; depth walks from position 0 and from every exception handler, with every reached branch and
// switch checked from a work list until no new code is reached; and the encoding. Code that no walk
// reaches is converted without depth checks (its branches point at themselves).
//
// Paths that join must bring the same stack depth. Their scope depths may differ (a compiler's catch
// handler rejoins the code after the try one scope deeper): the code after a join goes on with the
// smallest depth for reads and pops, since the deeper scopes are out of reach there, and with the deepest
// for pushes, since the scope stack really holds them on that path. A join that lowers the one or raises
// the other walks the code after it again.
#include <stdio.h>

#include "as3vm_opcodes.h"
#include "as3vm_verify.h"
#include "lumo_alloc.h"

static const char k_verification_error[] = "Verification error";

enum { LISTING_PATH_CAPACITY = 1024, DISTANCE_MIN = -32768, DISTANCE_MAX = 32767, COUNT_LIMIT = 65535 };

// ---------------------------------------------------------------------------------------------------------
// The listing

static char listing_path[LISTING_PATH_CAPACITY];

LUMO_EXPORT void LumoDebugSetVerifierListingPath(const char *path) {
    listing_path[0] = 0;
    if (path == nullptr) return;
    size_t n = strlen(path);
    if (n >= sizeof listing_path) return;  // a path that does not fit writes nothing rather than elsewhere
    memcpy(listing_path, path, n + 1);
}

void as3vm_verifier_dump(const uint8_t *code, uint32_t length, const As3VerifyMark *marks) {
    if (listing_path[0] == 0) return;
    FILE *out = fopen(listing_path, "w");
    if (out == nullptr) return;
    for (uint32_t p = 0; p < length; p++) {
        if (!(marks[p].flags & AS3_MARK_START)) continue;
        fprintf(out, "%4d     ", (int)p);
        uint32_t end = p + 1;
        while (end < length && !(marks[end].flags & AS3_MARK_START)) end++;
        for (uint32_t b = p; b < end; b++) fprintf(out, "%02x ", code[b]);
        for (uint32_t b = end - p; b < 4; b++) fputs("   ", out);
        const char *name = as3vm_opcode_name(code[p]);
        if (marks[p].flags & AS3_MARK_WALKED)
            fprintf(out, "  [%2d] [%2d]  %s\n", (int)marks[p].stack, (int)marks[p].scope, name);
        else
            fprintf(out, "             %s\n", name);
    }
    fclose(out);
}

// ---------------------------------------------------------------------------------------------------------
// Working state

typedef struct Verifier {
    As3AbcFile *file;
    As3MethodBody *body;
    const uint8_t *code;
    uint32_t length;
    As3VerifyMark *marks;    // length + 1
    uint32_t *work;          // reached branches and switches whose targets wait to be walked
    uint32_t work_count;
    uint32_t instructions;
    uint32_t units;
    uint32_t constant_operands;
    uint64_t registers_read;   // the register bits of every register an instruction reads
} Verifier;

static int32_t fail(Verifier *v) { return as3vm_verify_error(v->file, k_verification_error); }

static int32_t fail_with_listing(Verifier *v) {
    as3vm_verifier_dump(v->code, v->length, v->marks);
    return fail(v);
}

static inline int32_t is_pop(uint32_t kind) { return kind >= AS3_OPK_POP && kind <= AS3_OPK_POP_LAST; }
static inline int32_t is_push(uint32_t kind) { return kind >= AS3_OPK_PUSH && kind <= AS3_OPK_PUSH_LAST; }

static inline int32_t read_s24(const uint8_t *code, uint32_t p) {
    uint32_t u = code[p] | ((uint32_t)code[p + 1] << 8) | ((uint32_t)code[p + 2] << 16);
    return (int32_t)(u << 8) >> 8;
}

// The u30 at *p inside the body; 0 (after no report) when it runs past the end.
static inline int32_t take_u30(const Verifier *v, uint32_t *p, uint32_t *out) {
    uint32_t next = as3vm_abc_read_u30(v->code, *p, v->length, out);
    if (next == 0) return 0;
    *p = next;
    return 1;
}

// Reads one operand of the given form at *p, inside the body: the (first) number in *value, a second one
// (two-number form) in *second; for a switch, *value is the case count n and *p ends after the n + 1
// distances. 0 when the operand does not fit in the body.
static int32_t read_operand(const Verifier *v, uint32_t form, uint32_t *p, uint32_t *value, uint32_t *second) {
    uint32_t left = v->length - *p;
    switch (form) {
    case AS3_FORM_NONE: return 1;
    case AS3_FORM_U8:
        if (left < 1) return 0;
        *value = v->code[(*p)++];
        return 1;
    case AS3_FORM_U30: return take_u30(v, p, value);
    case AS3_FORM_TWO_U30: return take_u30(v, p, value) && take_u30(v, p, second);
    case AS3_FORM_S24:
        if (left < 3) return 0;
        *p += 3;
        return 1;
    case AS3_FORM_SWITCH:
        if (left < 3) return 0;
        *p += 3;
        if (!take_u30(v, p, value)) return 0;
        // n + 1 case distances of three bytes each must lie inside the body.
        if (((uint64_t)*value + 1) * 3 > v->length - *p) return 0;
        *p += 3 * (*value + 1);
        return 1;
    default:  // AS3_FORM_DEBUG
        if (left < 1) return 0;
        (*p)++;
        if (!take_u30(v, p, value) || *p >= v->length) return 0;
        (*p)++;
        return take_u30(v, p, second);
    }
}

// Makes sure the working memory holds bytes; it is kept in the file context for the next body.
static void *work_memory(As3AbcFile *file, size_t bytes) {
    if (file->verify_work_bytes < bytes) {
        Lumo *player = file->vm->player;
        if (file->verify_work) lumo_free(player, file->verify_work);
        file->verify_work = nullptr;
        size_t size = LUMO_MAX(bytes, (size_t)4096);
        file->verify_work = lumo_alloc(player, player, size, LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
        file->verify_work_bytes = size;
    }
    return file->verify_work;
}

void as3vm_verify_release(As3AbcFile *file) {
    if (file->verify_work) lumo_free(file->vm->player, file->verify_work);
    file->verify_work = nullptr;
    file->verify_work_bytes = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Size pass

static int32_t is_fixed_register(uint32_t opcode) {
    return (opcode >= AS3_OP_getlocal_0 && opcode <= AS3_OP_getlocal_3) ||
           (opcode >= AS3_OP_setlocal_0 && opcode <= AS3_OP_setlocal_3);
}

// Decodes the instruction at pos: its end in *next, its units added to v->units.
static int32_t size_instruction(Verifier *v, uint32_t pos, uint32_t *next) {
    uint32_t opcode = v->code[pos];
    const uint8_t *kinds = as3vm_opcode_kinds(opcode);
    if (kinds == nullptr) return fail(v);
    if (is_fixed_register(opcode) && (opcode & 3) >= v->body->local_count) return fail(v);
    if (opcode >= AS3_OP_getlocal_0 && opcode <= AS3_OP_getlocal_3) v->registers_read |= (uint64_t)1 << (opcode & 3);
    const As3OpcodeShape *shape = &as3_opcode_shapes[opcode];
    if (!(shape->flags & AS3_SHAPE_OPERANDS)) {
        if (!(shape->flags & AS3_SHAPE_DROPPED)) v->units++;
        if (opcode == AS3_OP_newactivation) v->body->needs_activation = 1;
        *next = pos + 1;
        return 1;
    }
    uint32_t start_units = v->units;
    uint32_t p = pos + 1;
    uint32_t value = 0, second = 0;
    v->units++;
    for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
        uint32_t kind = kinds[k];
        const As3OperandKindInfo *info = &as3_operand_kinds[kind];
        if (!read_operand(v, info->form, &p, &value, &second)) return fail(v);
        v->units += info->units;
        v->constant_operands += info->constant;
        switch (kind) {
        case AS3_OPK_NO_OUTPUT:
        case AS3_OPK_DEBUG:
            v->units = start_units;
            break;
        case AS3_OPK_SWITCH:
            v->units += value;  // n + 3 units for n + 1 cases
            [[fallthrough]];
        case AS3_OPK_BRANCH:
            v->marks[pos].flags = (uint8_t)((v->marks[pos].flags | AS3_MARK_PENDING) & ~AS3_MARK_CHECKED);
            break;
        case AS3_OPK_LOCAL_READ:
        case AS3_OPK_LOCAL_WRITE:
        case AS3_OPK_LOCAL_NUMBER:
        case AS3_OPK_LOCAL_INT:
            if (value >= v->body->local_count) return fail(v);
            if (kind != AS3_OPK_LOCAL_WRITE) v->registers_read |= (uint64_t)1 << LUMO_MIN(value, 63u);
            break;
        case AS3_OPK_ACTIVATION:
            v->body->needs_activation = 1;
            break;
        default:
            break;
        }
    }
    *next = p;
    return 1;
}

// Also lists the branches and switches in the work list, for the target pass.
static int32_t size_pass(Verifier *v) {
    uint32_t pos = 0;
    while (pos < v->length) {
        As3VerifyMark *m = &v->marks[pos];
        m->flags |= AS3_MARK_START;
        m->unit = (uint16_t)v->units;
        v->instructions++;
        uint32_t at = pos;
        if (!size_instruction(v, pos, &pos)) return 0;
        if (v->marks[at].flags & AS3_MARK_BAD) v->work[v->work_count++] = at;
        if (v->units >= AS3_VERIFY_UNIT_LIMIT)
            return as3vm_verify_error(v->file,
                                      "Verification error: Function is too large; Lumo-format bytecode for function is %d "
                                      "bytes, limit is 128KB",
                                      (int32_t)(2 * v->units));
    }
    v->marks[v->length].flags |= AS3_MARK_START;
    v->marks[v->length].unit = (uint16_t)v->units;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Target pass

// The target of the branch at pos (its distance follows the opcode); -1 when outside the body.
static int64_t branch_target(const Verifier *v, uint32_t pos) {
    return (int64_t)pos + 4 + read_s24(v->code, pos + 1);
}

static int32_t is_switch(const Verifier *v, uint32_t pos) { return v->code[pos] == AS3_OP_lookupswitch; }

static int32_t good_branch_target(const Verifier *v, int64_t target) {
    return target >= 0 && target <= v->length && (v->marks[target].flags & AS3_MARK_START);
}

static int32_t good_switch_target(const Verifier *v, int64_t target) {
    return target >= 0 && target < v->length && (v->marks[target].flags & AS3_MARK_START);
}

// The switch's case count n at pos: the n + 1 case distances start at pos + 4 + the count's size.
static uint32_t switch_cases(const Verifier *v, uint32_t pos, uint32_t *cases_at) {
    uint32_t n = 0;
    *cases_at = as3vm_abc_read_u30(v->code, pos + 4, v->length, &n);
    return n;
}

static void target_pass(Verifier *v) {
    for (uint32_t i = 0; i < v->work_count; i++) {
        uint32_t p = v->work[i];
        As3VerifyMark *m = &v->marks[p];
        m->flags = (uint8_t)((m->flags | AS3_MARK_CHECKED) & ~AS3_MARK_PENDING);
        int32_t good = 1;
        if (is_switch(v, p)) {
            uint32_t at = 0;
            uint32_t n = switch_cases(v, p, &at);
            good = good_switch_target(v, (int64_t)p + read_s24(v->code, p + 1));
            for (uint32_t c = 0; good && c <= n; c++) good = good_switch_target(v, (int64_t)p + read_s24(v->code, at + 3 * c));
        } else {
            good = good_branch_target(v, branch_target(v, p));
        }
        if (!good) m->flags |= AS3_MARK_BAD;
    }
    v->work_count = 0;  // the list serves the depth walks next
}

// ---------------------------------------------------------------------------------------------------------
// Depth walks

// Values a multiname operand takes from the stack: its run-time name and its run-time namespace.
static uint32_t runtime_parts(const As3AbcFile *file, uint32_t index) {
    if (index == 0) return 0;
    As3Value word = file->multinames[index];
    if (!as3_is_runtime_name(word)) return 0;
    const As3RuntimeName *rt = as3_runtime_name(word);
    return (rt->name == nullptr ? 1u : 0u) + (rt->ns == AS3_RUNTIME_NS_FROM_STACK ? 1u : 0u);
}

// 1 for a branch or a switch: an instruction whose targets the work list checks.
static int32_t has_targets(uint32_t opcode) {
    const uint8_t *kinds = as3vm_opcode_kinds(opcode);
    for (uint32_t k = 0; kinds && k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++)
        if (kinds[k] == AS3_OPK_BRANCH || kinds[k] == AS3_OPK_SWITCH) return 1;
    return 0;
}

// Walks from start with the stack depth and the scope depths: scope, the smallest a path brings (for reads
// and pops), and deepest, the largest (for pushes).
static int32_t as3vm_verify_walk(Verifier *v, uint32_t start, uint32_t stack, uint32_t scope, uint32_t deepest) {
    const As3MethodBody *body = v->body;
    const As3AbcFile *file = v->file;
    uint32_t pos = start;
    while (pos < v->length) {
        As3VerifyMark *m = &v->marks[pos];
        if (m->flags & AS3_MARK_REACHED) {
            if (m->stack != stack) return fail(v);
            if (m->scope <= scope && m->deepest >= deepest) return 1;  // walked with these depths already
            // A join that widens the scope depths: the code from here is walked again with the wider ones,
            // and a branch whose targets were checked already goes back on the work list.
            scope = LUMO_MIN(scope, (uint32_t)m->scope);
            deepest = LUMO_MAX(deepest, (uint32_t)m->deepest);
            if (!(m->flags & AS3_MARK_BAD) && has_targets(v->code[pos])) {
                m->flags |= AS3_MARK_CHECKED;
                v->work[v->work_count++] = pos;
            }
        } else {
            m->flags |= AS3_MARK_REACHED | AS3_MARK_WALKED;
            if (m->flags & AS3_MARK_BAD) v->work[v->work_count++] = pos;
        }
        m->stack = (uint16_t)stack;
        m->scope = (uint16_t)scope;
        m->deepest = (uint8_t)deepest;
        const As3OpcodeShape *shape = &as3_opcode_shapes[v->code[pos]];
        if (!(shape->flags & AS3_SHAPE_OPERANDS)) {
            // The same checks as the kinds below make one by one: pops first, then pushes.
            if (stack < (uint32_t)shape->pops + shape->needs) return fail(v);
            stack -= shape->pops;
            if (stack + shape->pushes > body->max_stack) return fail_with_listing(v);
            stack += shape->pushes;
            if (shape->scope > 0 && deepest >= body->max_scope) return fail(v);
            if (shape->scope < 0 && scope <= body->init_scope) return fail(v);
            scope = (uint32_t)((int32_t)scope + shape->scope);
            deepest = (uint32_t)((int32_t)deepest + shape->scope);
            if (shape->flags & AS3_SHAPE_END_FLOW) return 1;
            pos++;
            continue;
        }
        const uint8_t *kinds = as3vm_opcode_kinds(v->code[pos]);
        uint32_t p = pos + 1;
        uint32_t value = 0, count = 0;
        for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
            uint32_t kind = kinds[k];
            if (is_pop(kind)) {
                if (stack == 0) return fail(v);
                stack--;
                continue;
            }
            if (is_push(kind)) {
                if (stack >= body->max_stack) return fail_with_listing(v);
                stack++;
                continue;
            }
            uint32_t form = as3_operand_kinds[kind].form;
            if (form != AS3_FORM_NONE) read_operand(v, form, &p, &value, &count);  // it fits: the size pass saw it
            switch (kind) {
            case AS3_OPK_REPLACE:
                if (stack == 0) return fail(v);
                break;
            case AS3_OPK_PUSH_SCOPE:
                if (deepest >= body->max_scope) return fail(v);
                scope++;
                deepest++;
                break;
            case AS3_OPK_POP_SCOPE:
                if (scope <= body->init_scope) return fail(v);
                scope--;
                deepest--;
                break;
            case AS3_OPK_END_FLOW:
                return 1;
            case AS3_OPK_SCOPE_INDEX:
                if (value >= scope - body->init_scope) return fail(v);
                break;
            case AS3_OPK_MULTINAME:
            case AS3_OPK_MULTINAME_ARGS:
                if (value >= file->multiname_count) return fail(v);
                // Arguments first, then the name's run-time parts.
                if (kind == AS3_OPK_MULTINAME_ARGS) {
                    if (stack < count) return fail(v);
                    stack -= count;
                }
                count = runtime_parts(file, value);
                if (stack < count) return fail(v);
                stack -= count;
                break;
            case AS3_OPK_ARG_COUNT:
                if (stack < value) return fail(v);
                stack -= value;
                break;
            case AS3_OPK_PAIR_COUNT:
                if ((uint64_t)stack < 2 * (uint64_t)value) return fail(v);
                stack -= 2 * value;
                break;
            case AS3_OPK_SLOT_ID:
                if (value < 1) return fail(v);
                break;
            default:  // operands whose walk reads nothing more
                break;
            }
        }
        pos = p;
    }
    return 1;
}

// One branch edge from a reached instruction: walked when its target is new or the edge widens its scope
// depths, else compared.
static int32_t follow(Verifier *v, int64_t target, uint32_t stack, uint32_t scope, uint32_t deepest, int32_t listing) {
    const As3VerifyMark *t = &v->marks[target];
    if ((t->flags & AS3_MARK_REACHED) && t->stack != stack) return listing ? fail_with_listing(v) : fail(v);
    if (as3vm_verify_walk(v, (uint32_t)target, stack, scope, deepest)) return 1;
    if (listing) as3vm_verifier_dump(v->code, v->length, v->marks);
    return 0;
}

// Checks the targets of a reached branch or switch against the depths after its pops.
static int32_t check_targets(Verifier *v, uint32_t pos) {
    As3VerifyMark *m = &v->marks[pos];
    if ((m->flags & AS3_MARK_BAD) == AS3_MARK_BAD) return fail(v);
    m->flags &= (uint8_t)~AS3_MARK_BAD;
    uint32_t stack = m->stack;
    const uint8_t *kinds = as3vm_opcode_kinds(v->code[pos]);
    for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
        if (is_pop(kinds[k])) {
            stack--;
        } else if (kinds[k] == AS3_OPK_BRANCH) {
            if (!follow(v, branch_target(v, pos), stack, m->scope, m->deepest, 1)) return 0;
        } else if (kinds[k] == AS3_OPK_SWITCH) {
            uint32_t at = 0;
            uint32_t n = switch_cases(v, pos, &at);
            if (!follow(v, (int64_t)pos + read_s24(v->code, pos + 1), stack, m->scope, m->deepest, 0)) return 0;
            for (uint32_t c = 0; c <= n; c++)
                if (!follow(v, (int64_t)pos + read_s24(v->code, at + 3 * c), stack, m->scope, m->deepest, 0))
                    return 0;
        }
    }
    return 1;
}

// Exception entries must cover instruction starts inside the body and lead to one.
static int32_t check_exception_entries(Verifier *v) {
    const As3MethodBody *body = v->body;
    for (uint32_t i = 0; i < body->exception_count; i++) {
        const As3ExceptionEntry *e = &body->exceptions[i];
        if (e->from > e->to || e->to > v->length || e->target > v->length) return fail(v);
        if (!(v->marks[e->from].flags & AS3_MARK_START) || !(v->marks[e->to].flags & AS3_MARK_START) ||
            !(v->marks[e->target].flags & AS3_MARK_START))
            return fail(v);
    }
    return 1;
}

static int32_t depth_walks(Verifier *v) {
    const As3MethodBody *body = v->body;
    if (!as3vm_verify_walk(v, 0, 0, body->init_scope, body->init_scope)) return 0;
    for (uint32_t i = 0; i < body->exception_count; i++) {
        // A handler starts with the caught value on the stack, which needs room for one value.
        if (body->max_stack < 1) return fail_with_listing(v);
        if (!follow(v, body->exceptions[i].target, 1, body->init_scope, body->init_scope, 0)) return 0;
    }
    while (v->work_count > 0)
        if (!check_targets(v, v->work[--v->work_count])) return 0;
    // Code no walk reached stays in the converted code, without depth checks.
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Registers read before they are written

// The register bit of register r (bit 63 stands for every register from 63 on).
static inline uint64_t register_bit(uint32_t r) { return (uint64_t)1 << (r < 63 ? r : 63); }

static_assert(AS3_OP_lookupswitch - AS3_OP_ifnlt == 15, "the branches and the switch are the opcodes 0x0c to 0x1b");

// 1 for the opcodes that name registers: the fixed-register reads and writes, and those with a register
// operand.
static int32_t uses_registers(uint32_t opcode) {
    switch (opcode) {
    case AS3_OP_getlocal_0: case AS3_OP_getlocal_1: case AS3_OP_getlocal_2: case AS3_OP_getlocal_3:
    case AS3_OP_setlocal_0: case AS3_OP_setlocal_1: case AS3_OP_setlocal_2: case AS3_OP_setlocal_3:
    case AS3_OP_getlocal: case AS3_OP_setlocal: case AS3_OP_kill: case AS3_OP_inclocal: case AS3_OP_declocal:
    case AS3_OP_inclocal_i: case AS3_OP_declocal_i: case AS3_OP_hasnext2: return 1;
    default: return 0;
    }
}

// The registers an instruction reads and writes, packed: two reads in the low bytes, two writes in the high
// ones, each a register number (63 for every one from 63 on) or NO_REGISTER.
enum : uint32_t { NO_REGISTER = 0xFF, NO_REGISTERS = 0xFFFFFFFFu };

static inline uint64_t bits_of(uint32_t a, uint32_t b) {
    return (a != NO_REGISTER ? (uint64_t)1 << a : 0) | (b != NO_REGISTER ? (uint64_t)1 << b : 0);
}
static inline uint64_t reads_of(uint32_t use) { return bits_of(use & 0xFF, (use >> 8) & 0xFF); }
static inline uint64_t writes_of(uint32_t use) { return bits_of((use >> 16) & 0xFF, use >> 24); }

// The registers the instruction at pos reads and writes (read-modify-writes do both), packed.
static uint32_t register_use(const Verifier *v, uint32_t pos) {
    uint32_t opcode = v->code[pos];
    if (!uses_registers(opcode)) return NO_REGISTERS;
    if (opcode >= AS3_OP_getlocal_0 && opcode <= AS3_OP_getlocal_3) return 0xFFFFFF00u | (opcode - AS3_OP_getlocal_0);
    if (opcode >= AS3_OP_setlocal_0 && opcode <= AS3_OP_setlocal_3) return 0xFF00FFFFu | (opcode - AS3_OP_setlocal_0) << 16;
    uint32_t reads[2] = {NO_REGISTER, NO_REGISTER}, writes[2] = {NO_REGISTER, NO_REGISTER}, nr = 0, nw = 0;
    const uint8_t *kinds = as3vm_opcode_kinds(opcode);
    uint32_t p = pos + 1;
    for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
        uint32_t kind = kinds[k], value = 0, second = 0;
        uint32_t form = as3_operand_kinds[kind].form;
        if (form != AS3_FORM_NONE) read_operand(v, form, &p, &value, &second);  // it fits: the size pass saw it
        uint32_t r = value < 63 ? value : 63;
        if ((kind == AS3_OPK_LOCAL_READ || kind == AS3_OPK_LOCAL_NUMBER || kind == AS3_OPK_LOCAL_INT) && nr < 2) reads[nr++] = r;
        if ((kind == AS3_OPK_LOCAL_WRITE || kind == AS3_OPK_LOCAL_NUMBER || kind == AS3_OPK_LOCAL_INT) && nw < 2) writes[nw++] = r;
    }
    return reads[0] | reads[1] << 8 | writes[0] << 16 | writes[1] << 24;
}

// Works out which registers after this and the parameters some path may read before writing them. A
// register that the code from the entry up to its first branch, switch, end of flow or exception range
// writes before reading it is written on every path from there on: that code runs first on every path
// (a branch back into it comes after it ran), nothing makes a register unwritten again, and no handler
// can be entered before it. Every other register that an instruction reads counts as possibly unwritten,
// so a handler, entered with only this and the parameters written, is covered too.
static uint64_t unwritten_reads(const Verifier *v) {
    const As3MethodBody *body = v->body;
    const As3MethodInfo *info = body->info;
    uint32_t on_entry = 1u + info->param_count + ((info->flags & (AS3_METHOD_NEED_ARGUMENTS | AS3_METHOD_NEED_REST)) ? 1u : 0u);
    uint64_t entry = on_entry >= 63 ? ~(uint64_t)0 >> 1 : ((uint64_t)1 << on_entry) - 1;
    uint64_t unwritten = v->registers_read & ~entry;
    if (!unwritten) return 0;
    uint32_t end = v->length;
    for (uint32_t i = 0; i < body->exception_count; i++) end = LUMO_MIN(end, body->exceptions[i].from);
    uint64_t written = entry, read_first = 0;
    for (uint32_t pos = 0; pos < end && (v->marks[pos].flags & AS3_MARK_REACHED);) {
        uint32_t use = register_use(v, pos);
        if (use != NO_REGISTERS) {
            read_first |= reads_of(use) & ~written;
            written |= writes_of(use) & ~register_bit(63);
        }
        uint32_t opcode = v->code[pos];
        if ((opcode >= AS3_OP_ifnlt && opcode <= AS3_OP_lookupswitch) || (as3_opcode_shapes[opcode].flags & AS3_SHAPE_END_FLOW))
            break;
        do pos++;
        while (pos < v->length && !(v->marks[pos].flags & AS3_MARK_START));
    }
    return (unwritten & ~written) | (read_first & ~entry);
}

// ---------------------------------------------------------------------------------------------------------
// Encoding

// Where the constants start in the working memory: after the marks and the work list, 8-byte aligned.
static size_t constants_offset(uint32_t length) {
    size_t bytes = 12 * ((size_t)length + 1);
    return (bytes + 7) & ~(size_t)7;
}

typedef struct Encoder {
    Verifier *v;
    uint16_t *units;
    As3Value *constants;
    uint32_t constant_count;
    uint32_t constant_capacity;
    uint32_t *hash;  // constant index + 1 per slot, 0 empty
    uint32_t hash_mask;
} Encoder;

static inline uint32_t word_hash(As3Value word) {
    uint64_t h = word * 0x9E3779B97F4A7C15ull;
    return (uint32_t)(h >> 32);
}

// The index of an 8-byte constant: the first equal entry, or a new one.
static uint32_t constant_index(Encoder *e, As3Value word) {
    uint32_t slot = word_hash(word) & e->hash_mask;
    while (e->hash[slot] != 0) {
        uint32_t index = e->hash[slot] - 1;
        if (e->constants[index] == word) return index;
        slot = (slot + 1) & e->hash_mask;
    }
    uint32_t index = e->constant_count++;
    e->constants[index] = word;
    e->hash[slot] = index + 1;
    return index;
}

// The constant of an operand of the given kind and index; 0 when the index is outside its table.
static int32_t operand_constant(Encoder *e, uint32_t kind, uint32_t index, As3Value *out) {
    const As3AbcFile *file = e->v->file;
    switch (kind) {
    case AS3_OPK_MULTINAME:
    case AS3_OPK_MULTINAME_ARGS: return as3vm_abc_pool_value(file, AS3_POOL_MULTINAME, index, out);
    case AS3_OPK_MULTINAME_STATIC:
        return as3vm_abc_pool_value(file, AS3_POOL_MULTINAME, index, out) && !as3_is_runtime_name(*out);
    case AS3_OPK_METHOD:
        // newfunction and callstatic run the method's body: a method without one is refused.
        if (index >= file->method_count || file->methods[index].body == nullptr) return 0;
        *out = (As3Value)(uintptr_t)&file->methods[index];
        return 1;
    case AS3_OPK_STRING: return as3vm_abc_pool_value(file, AS3_POOL_STRING, index, out);
    case AS3_OPK_DOUBLE: return as3vm_abc_pool_value(file, AS3_POOL_DOUBLE, index, out);
    case AS3_OPK_INT: return as3vm_abc_pool_value(file, AS3_POOL_INT, index, out);
    case AS3_OPK_UINT: return as3vm_abc_pool_value(file, AS3_POOL_UINT, index, out);
    case AS3_OPK_NAMESPACE: return as3vm_abc_pool_value(file, AS3_POOL_NAMESPACE, index, out);
    case AS3_OPK_CLASS:
        if (index >= file->class_count) return 0;
        *out = (As3Value)(uintptr_t)file->classes[index];
        return 1;
    default:  // AS3_OPK_NUMBER: the number itself
        *out = index;
        return 1;
    }
}

static int32_t encode_instruction(Encoder *e, uint32_t pos, uint32_t *next) {
    Verifier *v = e->v;
    const uint8_t *code = v->code;
    As3VerifyMark *m = &v->marks[pos];
    uint32_t opcode = code[pos];
    const As3OpcodeShape *shape = &as3_opcode_shapes[opcode];
    uint32_t out = m->unit;
    int32_t dropped = (shape->flags & AS3_SHAPE_DROPPED) != 0;
    if (!dropped) e->units[out++] = (uint16_t)opcode;
    if (!(shape->flags & AS3_SHAPE_OPERANDS)) {
        *next = pos + 1;  // no operand bytes
        return 1;
    }
    const uint8_t *kinds = as3vm_opcode_kinds(opcode);
    uint32_t p = pos + 1;
    uint32_t value = 0, count = 0;
    As3Value word = 0;
    for (uint32_t k = 0; k < AS3_OPCODE_KINDS && kinds[k] != AS3_OPK_END; k++) {
        uint32_t kind = kinds[k];
        uint32_t form = as3_operand_kinds[kind].form;
        if (form != AS3_FORM_NONE) read_operand(v, form, &p, &value, &count);  // it fits: the size pass saw it
        switch (kind) {
        case AS3_OPK_NO_OUTPUT:
            out = m->unit;
            break;
        case AS3_OPK_BRANCH: {
            int64_t target = (m->flags & AS3_MARK_WALKED) ? branch_target(v, pos) : (int64_t)pos;
            int64_t distance = 2 * ((int64_t)v->marks[target].unit - (int64_t)out) - 2;
            if (distance < DISTANCE_MIN || distance > DISTANCE_MAX)
                return as3vm_verify_error(v->file, "Verification error: branch distance %d too long (limit is -32768..32767)",
                                          (int32_t)distance);
            e->units[out++] = (uint16_t)(int16_t)distance;
            break;
        }
        case AS3_OPK_SWITCH: {
            uint32_t at = 0;
            uint32_t n = switch_cases(v, pos, &at);
            if (n + 1 > COUNT_LIMIT) return fail(v);
            e->units[out++] = (uint16_t)(n + 1);
            for (uint32_t c = 0; c <= n + 1; c++) {
                // The default first, then the n + 1 cases.
                int64_t target = (int64_t)pos + read_s24(code, c == 0 ? pos + 1 : at + 3 * (c - 1));
                // A walked switch has walked its targets; an unreached one is converted unchecked.
                if (!good_switch_target(v, target)) return fail(v);
                if ((m->flags & AS3_MARK_WALKED) && !(v->marks[target].flags & AS3_MARK_REACHED)) return fail(v);
                int64_t distance = 2 * ((int64_t)v->marks[target].unit - (int64_t)m->unit);
                if (distance < DISTANCE_MIN || distance > DISTANCE_MAX) return fail(v);
                e->units[out++] = (uint16_t)(int16_t)distance;
            }
            break;
        }
        case AS3_OPK_SCOPE_INDEX:
        case AS3_OPK_BYTE:
            e->units[out++] = (uint16_t)value;
            break;
        case AS3_OPK_LOCAL_READ:
        case AS3_OPK_LOCAL_WRITE:
        case AS3_OPK_LOCAL_NUMBER:
        case AS3_OPK_LOCAL_INT:
            if (value > 0xFFFF) return fail(v);
            e->units[out++] = (uint16_t)value;
            break;
        case AS3_OPK_ARG_COUNT:
        case AS3_OPK_PAIR_COUNT:
        case AS3_OPK_SLOT_ID:
            if (value > COUNT_LIMIT)
                return as3vm_verify_error(v->file,
                                          "Verification error: number of unique parameters/variables in function body exceeds 65535");
            if (kind == AS3_OPK_SLOT_ID) {
                if (value == 0) return fail(v);  // unreached code was not walked: its ids are checked here
                value--;
            }
            e->units[out++] = (uint16_t)value;
            break;
        case AS3_OPK_TYPE_NAME: {
            if (value >= v->file->multiname_count) return fail(v);
            As3Class *cls = as3vm_abc_class_of_name(v->file, value);
            if (value == 0 && cls == nullptr) return fail(v);
            e->units[out++] = cls ? AS3_TYPE_FLAG_CLASS : AS3_TYPE_FLAG_NAME;
            word = cls ? (As3Value)(uintptr_t)cls : v->file->multinames[value];
            e->units[out++] = (uint16_t)constant_index(e, word);
            break;
        }
        case AS3_OPK_MULTINAME_ARGS:
            if (!operand_constant(e, kind, value, &word)) return fail(v);
            if (count > COUNT_LIMIT) return as3vm_verify_error(v->file, "Verification error: more than 65535 function arguments");
            e->units[out++] = (uint16_t)count;
            e->units[out++] = (uint16_t)constant_index(e, word);
            break;
        default:
            if (!as3_operand_kinds[kind].constant) break;  // pops, pushes, scopes, ends, debug records
            if (!operand_constant(e, kind, value, &word)) return fail(v);
            if (dropped) break;
            // newcatch's number selects an entry of the body's exception table.
            if (opcode == AS3_OP_newcatch && value >= v->body->exception_count) return fail(v);
            if (opcode == AS3_OP_pushshort) e->units[out++] = (uint16_t)value;
            else e->units[out++] = (uint16_t)constant_index(e, word);
            break;
        }
    }
    *next = p;
    return 1;
}

static int32_t as3vm_encode_method(Verifier *v) {
    As3AbcFile *file = v->file;
    As3MethodBody *body = v->body;
    Lumo *player = file->vm->player;
    Encoder e;
    memset(&e, 0, sizeof e);
    e.v = v;
    e.constant_capacity = v->constant_operands + (v->constant_operands & 1);
    uint32_t hash_size = 16;
    while (hash_size < 2 * e.constant_capacity) hash_size *= 2;
    e.hash_mask = hash_size - 1;
    // The constants and their hash follow the marks and the work list in the working memory.
    uint8_t *work = (uint8_t *)file->verify_work + constants_offset(v->length);
    e.constants = (As3Value *)(void *)work;
    e.hash = (uint32_t *)(void *)(work + 8 * (size_t)LUMO_MAX(e.constant_capacity, 1u));
    memset(e.hash, 0, 4 * (size_t)hash_size);
    e.units = (uint16_t *)lumo_arena_alloc_aligned_tagged(player, player, 2 * ((size_t)v->units + 1), 8,
                                                          LUMO_MEM_AS3_FILE_METHOD_BYTECODE);
    uint32_t pos = 0;
    while (pos < v->length)
        if (!encode_instruction(&e, pos, &pos)) return 0;
    e.units[v->units] = AS3_OP_returnvoid;

    for (uint32_t i = 0; i < body->exception_count; i++) {
        As3ExceptionEntry *x = &body->exceptions[i];
        x->from = v->marks[x->from].unit;
        x->to = v->marks[x->to].unit;
        x->target = v->marks[x->target].unit;
    }
    As3Value *constants = (As3Value *)lumo_arena_alloc_aligned_tagged(player, player, 8 * (size_t)LUMO_MAX(e.constant_count, 1u), 8,
                                                                      LUMO_MEM_AS3_FILE_METHOD_CONSTPOOL);
    memcpy(constants, e.constants, 8 * (size_t)e.constant_count);
    lumo_free(player, body->abc_code);
    body->abc_code = nullptr;
    body->code = e.units;
    body->constants = constants;
    body->constant_count = (uint16_t)e.constant_count;
    body->code_length = (uint16_t)(v->units + 1);
    body->has_code = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// A body

// The frame of a call carves registers for this and the parameters (and the rest or arguments array),
// and a scope stack of max minus initial depth: a body that leaves less room is refused.
static int32_t frame_fits(const As3MethodBody *body) {
    const As3MethodInfo *info = body->info;
    uint32_t registers = 1u + info->param_count;
    if (info->flags & (AS3_METHOD_NEED_ARGUMENTS | AS3_METHOD_NEED_REST)) registers++;
    return body->local_count >= registers && body->max_scope >= body->init_scope;
}

int32_t as3vm_verify_method(As3AbcFile *file, As3MethodBody *body) {
    uint32_t length = body->code_length;
    if (length > AS3_VERIFY_CODE_LIMIT)
        return as3vm_verify_error(file, "Verification error: Function bytecode of size %d exceeds Lumo limit of 40000", (int32_t)length);
    if (!frame_fits(body)) return as3vm_verify_error(file, k_verification_error);

    Verifier v;
    memset(&v, 0, sizeof v);
    v.file = file;
    v.body = body;
    v.code = body->abc_code;
    v.length = length;
    // Marks and the work list, then room for the constants and their hash (at most one constant per
    // two bytes of code: every constant operand follows an opcode byte).
    size_t marks_bytes = 8 * ((size_t)length + 1);
    size_t constants = (size_t)length / 2 + 2;
    size_t hash = 16;
    while (hash < 2 * constants) hash *= 2;
    size_t room = 8 * constants + 4 * hash;
    uint8_t *memory = (uint8_t *)work_memory(file, constants_offset(length) + room);
    v.marks = (As3VerifyMark *)(void *)memory;
    v.work = (uint32_t *)(void *)(memory + marks_bytes);
    memset(v.marks, 0, marks_bytes);

    if (!size_pass(&v)) return 0;
    target_pass(&v);
    if (!check_exception_entries(&v)) return 0;
    if (!depth_walks(&v)) return 0;
    body->unwritten_reads = unwritten_reads(&v);
    return as3vm_encode_method(&v);
}
