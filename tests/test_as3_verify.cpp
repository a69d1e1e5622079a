// The verifier and converter: the accepted opcodes, the stack and scope effect of each, the depth walks,
// every limit and refusal, and the converted form checked unit by unit on assembled bodies.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "abc_support.h"
#include "as3vm_opcodes.h"
#include "as3vm_verify.h"
#include "swf_writer.h"

using namespace abc;

namespace {

// Pool entries every body of these tests may name.
struct Pools {
    // Each field is an index into one of the block's tables: constants and names first, then
    // callee and bodiless in the method table and klass in the class table. rtq, rtql and mnl are
    // names with a part that is taken from the stack at run time.
    uint32_t str, big_int, big_uint, dbl, ns, qn, type, rtq, rtql, mnl, callee, bodiless, klass;
};

// Fills the block and returns the indices. They stay good in the copies that block_with makes,
// because a copy gains its method and body after these entries.
Pools add_pools(Block &b) {
    Pools p;
    p.str = b.string("s");
    p.big_int = b.int_(100000000);
    // 4000000000 is above 2^31 - 1, so it fits an unsigned entry but not a signed one.
    p.big_uint = b.uint_(4000000000u);
    p.dbl = b.double_(1.5);
    p.ns = b.ns(NsPackage, "");
    p.qn = b.public_qname("x");
    // No class has this name, so a type operand that uses it stays a name in the converted code
    // instead of becoming a class pointer.
    p.type = b.public_qname("NoSuchType");
    // These three kinds change how much an instruction pops. rtq takes a namespace from the stack,
    // rtql a namespace and a name, and mnl a name, so the same opcode needs one or two values more
    // than with qn.
    Multiname rt;
    rt.kind = MnRTQName;
    rt.name = b.string("r");
    p.rtq = b.multiname(rt);
    Multiname rtl;
    rtl.kind = MnRTQNameL;
    p.rtql = b.multiname(rtl);
    p.mnl = b.multiname_of("", b.ns_set({p.ns}), MnMultinameL);
    Code ret;
    ret.op(op::returnvoid);
    // The smallest body that is accepted: no stack, no scopes and one local, which holds this.
    p.callee = b.method_with_body(ret, 0, 1, 0, 0);
    // A method entry with no body, for the opcodes that must refuse to name one.
    p.bodiless = b.method(MethodInfo{});
    Instance i;
    i.name = b.public_qname("C");
    i.iinit = p.callee;
    // The class reuses callee as both its instance and its static initializer, and has no traits.
    p.klass = b.klass(i, {p.callee, {}});
    return p;
}

// One body in a block with the common pools; its method takes params parameters.
struct BodySpec {
    // The defaults are roomy enough for the short bodies below: registers 0 to 3, eight stack
    // values and four scopes, starting from depth 0. A test changes just the limit it is about.
    uint32_t max_stack = 8, locals = 4, init_scope = 0, max_scope = 4, params = 0;
    uint8_t flags = 0;
    std::vector<Exception> exceptions;
};

// Runs one body at a time: block_with puts it into a copy of the common block, run loads the
// bytes, and the helpers below judge the outcome by the ok flag, the reported errors or the
// converted units.
class Verify : public AbcTest {
protected:
    Block block;
    Pools pools;

    void SetUp() override {
        // The base fixture is set up first. gtest builds a new fixture for each test, so names
        // that one test adds to block do not reach the next.
        AbcTest::SetUp();
        pools = add_pools(block);
    }

    // The common block with the body added as the last one.
    Block block_with(const Code &code, const BodySpec &spec) {
        // Works on a copy, so a test can try many bodies on the same pools and none of them sees
        // an earlier one.
        Block b = block;
        MethodInfo m;
        // One entry for each parameter with type name 0, which means any type.
        m.params.assign(spec.params, 0);
        m.flags = spec.flags;
        // The method comes first because the body is tied to it by index. Nothing is added after
        // the body, and last_body depends on that.
        uint32_t index = b.method(m);
        b.body(index, code, spec.max_stack, spec.locals, spec.init_scope, spec.max_scope, spec.exceptions);
        return b;
    }
    AbcLoad run(const Code &code, const BodySpec &spec = BodySpec()) { return load(block_with(code, spec).bytes()); }

    // Good only for a load that succeeded. The pointer leads into the file that r holds, so r has
    // to be kept for as long as the body is read.
    const As3MethodBody *last_body(const AbcLoad &r) { return &r.file->bodies[r.file->body_count - 1]; }

    // Keeps the first report of a failed load in last_error, which the callers stream into their
    // message. It is not cleared on success, so it means something only right after a false
    // answer.
    bool accepted(const Code &code, const BodySpec &spec = BodySpec()) {
        AbcLoad r = run(code, spec);
        if (r.ok != 1 && !r.errors.empty()) last_error = r.errors[0];
        return r.ok == 1;
    }

    // Refused with exactly one report of this text.
    void expect_refused(const Code &code, const BodySpec &spec = BodySpec(),
                        const std::string &text = "Verification error") {
        AbcLoad r = run(code, spec);
        // The refusal must be a plain failure with one report and nothing raised. Comparing the
        // whole list also catches a second report for the same body.
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.raised, 0);
        EXPECT_EQ(r.errors, std::vector<std::string>{"Lumo Error: " + text});
        // The same bytes then go through a player, so that the loader alone and the whole player
        // have to agree on the refusal and its text.
        expect_player_refused(block_with(code, spec).bytes(), text);
    }

    std::vector<uint16_t> units_of(const Code &code, const BodySpec &spec = BodySpec()) {
        AbcLoad r = run(code, spec);
        EXPECT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
        // On a failed load there is no converted body to read. The empty list makes the caller's
        // comparison fail instead of crashing the test.
        if (r.ok != 1) return {};
        return abc_units(last_body(r));
    }

    std::string last_error;
};

// The empty classes add no behaviour. TEST_F uses the fixture's name as the suite name, so each
// one groups its tests and lets them be run by themselves.
class VerifyOpcodes : public Verify {};
class VerifyWalks : public Verify {};
class VerifyLimits : public Verify {};
class VerifyConversion : public Verify {};
class VerifyListing : public Verify {};

// The 144 accepted opcodes.
const std::set<int> k_accepted = {
    0x02, 0x09, 0x82, 0xef, 0xf0, 0xf1, 0x07, 0x29, 0xd4, 0xd5, 0xd6, 0xd7, 0x03, 0x48, 0x47, 0x10, 0x11, 0x12,
    0x0c, 0x0d, 0x0e, 0x0f, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x30, 0x1d, 0x20, 0x21,
    0xd0, 0xd1, 0xd2, 0xd3, 0x26, 0x27, 0x28, 0x64, 0x24, 0x25, 0x2c, 0x2d, 0x2e, 0x2f, 0x31, 0x06, 0x2a, 0x2b,
    0x08, 0x62, 0x63, 0x92, 0x94, 0xc2, 0xc3, 0x32, 0x1f, 0x1e, 0x23, 0x40, 0x41, 0x42, 0x53, 0x43, 0x44, 0x45,
    0x46, 0x4a, 0x4c, 0x4e, 0x4f, 0x49, 0x55, 0x56, 0x57, 0x58, 0x5a, 0x5d, 0x5e, 0x60, 0x04, 0x66, 0x59, 0x05,
    0x61, 0x68, 0x6a, 0x65, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72, 0x95, 0x73, 0x97, 0xc0, 0xc4, 0xc1, 0x74,
    0x75, 0x93, 0x76, 0x96, 0x77, 0x78, 0x80, 0x85, 0x90, 0x91, 0x86, 0x87, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xab,
    0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xc5, 0xc6, 0xc7, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xb1, 0xb2, 0xb3, 0xb4};

// Leaves exactly n values on the stack and needs n of max stack. For n of 0 the code is empty.
Code pushes(int n) {
    Code c;
    for (int i = 0; i < n; i++) c.op(op::pushnull);
    return c;
}

}  // namespace

// ---- the opcode table ----

TEST_F(VerifyOpcodes, ExactlyThe144OpcodesOfTheTableAreAccepted) {
    ASSERT_EQ(k_accepted.size(), 144u);
    // Comparing sets checks both directions at once: an opcode missing from the table and one too
    // many both fail. An opcode listed twice in the table would not show here.
    std::set<int> in_table;
    for (const As3OpcodeInfo &info : as3_opcode_table) in_table.insert(info.opcode);
    EXPECT_EQ(in_table, k_accepted);
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(b);
        // The lookup must give null for exactly the bytes that are not accepted, because a null
        // result is how an unknown opcode is told apart.
        EXPECT_EQ(as3vm_opcode_kinds((uint32_t)b) != nullptr, k_accepted.count(b) == 1);
        if (k_accepted.count(b)) {
            // "?" is the name of an opcode that the table lacks, so no accepted one may have it.
            EXPECT_STRNE(as3vm_opcode_name((uint32_t)b), "?");
            continue;
        }
        // Any other byte is refused wherever it stands, even followed by operand-like bytes.
        Code c;
        c.op(op::pushnull).op((uint8_t)b).u8(0).u8(0).u8(0).u8(0).op(op::returnvoid);
        expect_refused(c);
    }
}

// Each instruction's pops and pushes: accepted with exactly its pops before it and as many pops after it
// as it pushes, with the max stack at the peak; refused with one value fewer before it, with one pop
// more after it, and with a max stack one lower.
TEST_F(VerifyOpcodes, EachInstructionPopsAndPushesWhatItsKindsSay) {
    // emit writes just the instruction under test. pops and pushes are its whole effect on the
    // stack, with the arguments and run-time name parts included.
    struct Case {
        const char *name;
        std::function<void(Code &, const Pools &)> emit;
        int pops, pushes;
    };
    // The helpers return functions that capture by value, since those run long after the helper's
    // own parameters are gone.
    auto simple = [](uint8_t opcode) { return [opcode](Code &c, const Pools &) { c.op(opcode); }; };
    // Takes a pointer to a member of Pools, so the table names an operand by field and the index
    // is looked up when the instruction is written.
    auto with = [](uint8_t opcode, uint32_t Pools::*field) {
        return [opcode, field](Code &c, const Pools &p) { c.op(opcode, p.*field); };
    };
    auto with_n = [](uint8_t opcode, uint32_t n) { return [opcode, n](Code &c, const Pools &) { c.op(opcode, n); }; };
    // For the opcodes with two operands, a name and then an argument count.
    auto name_args = [](uint8_t opcode, uint32_t Pools::*field, uint32_t argc) {
        return [opcode, field, argc](Code &c, const Pools &p) { c.op(opcode, p.*field, argc); };
    };
    // The counts follow from the operands. call with 2 arguments pops 4: the function, the
    // receiver and both arguments. callproperty with 2 arguments pops 3, but 5 with rtql, which
    // adds a namespace and a name. newobject with 2 pops 4, as each property is a name and a
    // value.
    std::vector<Case> cases = {
        {"nop", simple(op::nop), 0, 0},
        {"label", simple(op::label), 0, 0},
        {"coerce_a", simple(op::coerce_a), 1, 1},
        {"debug", [](Code &c, const Pools &p) { c.debug(1, p.str, 2, 0); }, 0, 0},
        {"debugline", with_n(op::debugline, 12), 0, 0},
        {"debugfile", with(op::debugfile, &Pools::str), 0, 0},
        {"dxnslate", simple(op::dxnslate), 1, 0},
        {"pop", simple(op::pop), 1, 0},
        {"setlocal_3", simple(op::setlocal_3), 1, 0},
        {"pushnull", simple(op::pushnull), 0, 1},
        {"pushundefined", simple(op::pushundefined), 0, 1},
        {"getlocal_2", simple(op::getlocal_2), 0, 1},
        {"pushtrue", simple(op::pushtrue), 0, 1},
        {"pushfalse", simple(op::pushfalse), 0, 1},
        {"pushnan", simple(op::pushnan), 0, 1},
        {"getglobalscope", simple(op::getglobalscope), 0, 1},
        {"pushbyte", with_n(op::pushbyte, 7), 0, 1},
        {"pushshort", with_n(op::pushshort, 700), 0, 1},
        {"pushstring", with(op::pushstring, &Pools::str), 0, 1},
        {"pushint", with(op::pushint, &Pools::big_int), 0, 1},
        {"pushuint", with(op::pushuint, &Pools::big_uint), 0, 1},
        {"pushdouble", with(op::pushdouble, &Pools::dbl), 0, 1},
        {"pushnamespace", with(op::pushnamespace, &Pools::ns), 0, 1},
        {"dxns", with(op::dxns, &Pools::str), 0, 0},
        {"dup", simple(op::dup), 1, 2},
        {"swap", simple(op::swap), 2, 2},
        {"kill", with_n(op::kill, 3), 0, 0},
        {"getlocal", with_n(op::getlocal, 3), 0, 1},
        {"setlocal", with_n(op::setlocal, 3), 1, 0},
        {"inclocal", with_n(op::inclocal, 1), 0, 0},
        {"declocal", with_n(op::declocal, 1), 0, 0},
        {"inclocal_i", with_n(op::inclocal_i, 1), 0, 0},
        {"declocal_i", with_n(op::declocal_i, 1), 0, 0},
        {"hasnext2", [](Code &c, const Pools &) { c.op(op::hasnext2, 1, 2); }, 0, 1},
        {"hasnext", simple(op::hasnext), 2, 1},
        {"nextname", simple(op::nextname), 2, 1},
        {"nextvalue", simple(op::nextvalue), 2, 1},
        {"newfunction", with(op::newfunction, &Pools::callee), 0, 1},
        {"call", with_n(op::call, 2), 4, 1},
        {"construct", with_n(op::construct, 2), 3, 1},
        {"applytype", with_n(op::applytype, 1), 2, 1},
        {"callmethod", [](Code &c, const Pools &) { c.op(op::callmethod, 1, 2); }, 3, 1},
        {"callstatic", [](Code &c, const Pools &p) { c.op(op::callstatic, p.callee, 2); }, 3, 1},
        {"callsuper", name_args(op::callsuper, &Pools::qn, 2), 3, 1},
        {"callproperty", name_args(op::callproperty, &Pools::qn, 2), 3, 1},
        {"callproperty, run-time name and namespace", name_args(op::callproperty, &Pools::rtql, 2), 5, 1},
        {"constructprop", name_args(op::constructprop, &Pools::qn, 0), 1, 1},
        {"callproplex, run-time namespace", name_args(op::callproplex, &Pools::rtq, 1), 3, 1},
        {"callsupervoid", name_args(op::callsupervoid, &Pools::qn, 2), 3, 0},
        {"callpropvoid, run-time name", name_args(op::callpropvoid, &Pools::mnl, 1), 3, 0},
        {"constructsuper", with_n(op::constructsuper, 2), 3, 0},
        {"newobject", with_n(op::newobject, 2), 4, 1},
        {"newarray", with_n(op::newarray, 3), 3, 1},
        {"newactivation", simple(op::newactivation), 0, 1},
        {"newclass", with(op::newclass, &Pools::klass), 1, 1},
        {"findpropstrict", with(op::findpropstrict, &Pools::qn), 0, 1},
        {"findproperty, run-time name and namespace", with(op::findproperty, &Pools::rtql), 2, 1},
        {"getlex", with(op::getlex, &Pools::qn), 0, 1},
        {"getsuper", with(op::getsuper, &Pools::qn), 1, 1},
        {"getproperty", with(op::getproperty, &Pools::qn), 1, 1},
        {"getproperty, run-time name", with(op::getproperty, &Pools::mnl), 2, 1},
        {"getdescendants", with(op::getdescendants, &Pools::qn), 1, 1},
        {"setsuper", with(op::setsuper, &Pools::qn), 2, 0},
        {"setproperty", with(op::setproperty, &Pools::qn), 2, 0},
        {"setproperty, run-time namespace", with(op::setproperty, &Pools::rtq), 3, 0},
        {"initproperty", with(op::initproperty, &Pools::qn), 2, 0},
        {"deleteproperty", with(op::deleteproperty, &Pools::qn), 1, 1},
        {"getslot", with_n(op::getslot, 1), 1, 1},
        {"setslot", with_n(op::setslot, 2), 2, 0},
        {"getglobalslot", with_n(op::getglobalslot, 1), 0, 1},
        {"setglobalslot", with_n(op::setglobalslot, 1), 1, 0},
        {"convert_s", simple(op::convert_s), 1, 1},
        {"esc_xelem", simple(op::esc_xelem), 1, 1},
        {"esc_xattr", simple(op::esc_xattr), 1, 1},
        {"typeof", simple(op::typeof_), 1, 1},
        {"convert_i", simple(op::convert_i), 1, 1},
        {"bitnot", simple(op::bitnot), 1, 1},
        {"increment_i", simple(op::increment_i), 1, 1},
        {"negate_i", simple(op::negate_i), 1, 1},
        {"decrement_i", simple(op::decrement_i), 1, 1},
        {"convert_u", simple(op::convert_u), 1, 1},
        {"convert_d", simple(op::convert_d), 1, 1},
        {"decrement", simple(op::decrement), 1, 1},
        {"convert_b", simple(op::convert_b), 1, 1},
        {"not", simple(op::not_), 1, 1},
        {"convert_o", simple(op::convert_o), 1, 1},
        {"checkfilter", simple(op::checkfilter), 1, 1},
        {"coerce", with(op::coerce, &Pools::type), 1, 1},
        {"coerce_s", simple(op::coerce_s), 1, 1},
        {"negate", simple(op::negate), 1, 1},
        {"increment", simple(op::increment), 1, 1},
        {"astype", with(op::astype, &Pools::type), 1, 1},
        {"astypelate", simple(op::astypelate), 2, 1},
        {"add", simple(op::add), 2, 1},
        {"subtract", simple(op::subtract), 2, 1},
        {"multiply", simple(op::multiply), 2, 1},
        {"divide", simple(op::divide), 2, 1},
        {"modulo", simple(op::modulo), 2, 1},
        {"equals", simple(op::equals), 2, 1},
        {"lshift", simple(op::lshift), 2, 1},
        {"rshift", simple(op::rshift), 2, 1},
        {"urshift", simple(op::urshift), 2, 1},
        {"bitand", simple(op::bitand_), 2, 1},
        {"bitor", simple(op::bitor_), 2, 1},
        {"bitxor", simple(op::bitxor), 2, 1},
        {"add_i", simple(op::add_i), 2, 1},
        {"subtract_i", simple(op::subtract_i), 2, 1},
        {"multiply_i", simple(op::multiply_i), 2, 1},
        {"strictequals", simple(op::strictequals), 2, 1},
        {"lessthan", simple(op::lessthan), 2, 1},
        {"lessequals", simple(op::lessequals), 2, 1},
        {"greaterthan", simple(op::greaterthan), 2, 1},
        {"greaterequals", simple(op::greaterequals), 2, 1},
        {"instanceof", simple(op::instanceof), 2, 1},
        {"istype", with(op::istype, &Pools::type), 1, 1},
        {"istypelate", simple(op::istypelate), 2, 1},
        {"in", simple(op::in), 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // before is the number of values pushed ahead of the instruction and after the number of
        // pops that follow it. The closing returnvoid ends the walk without needing a value.
        auto body = [&](int before, int after) {
            Code code = pushes(before);
            c.emit(code, pools);
            for (int i = 0; i < after; i++) code.op(op::pop);
            return code.op(op::returnvoid);
        };
        BodySpec spec;
        // An instruction pops before it pushes, so the deepest point is the larger of the two
        // counts: 2 for dup, which goes from 1 to 2, and 2 for add, which goes from 2 to 1.
        spec.max_stack = (uint32_t)std::max(c.pops, c.pushes);
        EXPECT_TRUE(accepted(body(c.pops, c.pushes), spec)) << last_error;
        // An instruction that pops nothing cannot underflow, and pushes(-1) would be the same as
        // pushes(0), so this check is skipped for it.
        if (c.pops > 0) expect_refused(body(c.pops - 1, 0), spec);
        expect_refused(body(c.pops, c.pushes + 1), spec);
        // max_stack is unsigned: lowering it from 0 would wrap to a huge limit and the body would
        // be accepted.
        if (spec.max_stack > 0) {
            BodySpec lower = spec;
            lower.max_stack--;
            // Just the refusal is checked here, through run, and not the text of the report.
            AbcLoad r = run(body(c.pops, c.pushes), lower);
            EXPECT_EQ(r.ok, 0);
        }
    }
}

TEST_F(VerifyOpcodes, ScopesArePushedUpToTheMaxAndPoppedDownToTheInitialDepth) {
    BodySpec spec;
    // Starting at depth 2 with a maximum of 4 leaves room for two scopes of the method's own.
    spec.init_scope = 2;
    spec.max_scope = 4;
    for (uint8_t push : {op::pushscope, op::pushwith}) {
        SCOPED_TRACE((int)push);
        Code two;
        two.op(op::pushnull).op(push).op(op::pushnull).op(push).op(op::popscope).op(op::popscope).op(op::returnvoid);
        EXPECT_TRUE(accepted(two, spec)) << last_error;
        Code three;
        // The third push would make the depth 5, one over the maximum. Each scope push is given
        // its own pushnull, so the stack is not what fails.
        three.op(op::pushnull).op(push).op(op::pushnull).op(push).op(op::pushnull).op(push).op(op::returnvoid);
        expect_refused(three, spec);
    }
    Code below;
    // One push and two pops would go from 3 to 1, below the initial depth of 2.
    below.op(op::pushnull).op(op::pushscope).op(op::popscope).op(op::popscope).op(op::returnvoid);
    expect_refused(below, spec);
    // getscopeobject reaches only the scopes the method pushed itself.
    Code reach;
    // Index 1 needs two scopes that the method pushed. The scopes it started with do not count,
    // which is why index 0 is refused further down although the initial depth is 2.
    reach.op(op::pushnull).op(op::pushscope).op(op::pushnull).op(op::pushscope).op(op::getscopeobject, 1).op(op::returnvalue);
    EXPECT_TRUE(accepted(reach, spec)) << last_error;
    Code beyond;
    beyond.op(op::pushnull).op(op::pushscope).op(op::getscopeobject, 1).op(op::returnvalue);
    expect_refused(beyond, spec);
    Code none;
    none.op(op::getscopeobject, 0).op(op::returnvalue);
    expect_refused(none, spec);
}

TEST_F(VerifyOpcodes, FlowEndsStopTheWalkAndBranchesPopBeforeTheyJump) {
    // After a flow end nothing is walked: the underflowing pop there is never checked.
    for (uint8_t end : {op::returnvalue, op::throw_}) {
        Code c;
        // The end instruction takes the one value there is, so either pop behind it would
        // underflow if the walk went on.
        c.op(op::pushnull).op(end).op(op::pop).op(op::pop);
        EXPECT_TRUE(accepted(c)) << last_error;
    }
    Code after_void;
    after_void.op(op::returnvoid).op(op::pop);
    EXPECT_TRUE(accepted(after_void));
    // Two-operand conditional branches pop two values, one-operand ones pop one, on both paths.
    for (uint8_t branch : {op::ifnlt, op::ifnle, op::ifngt, op::ifnge, op::ifeq, op::ifne, op::iflt, op::ifle,
                           op::ifgt, op::ifge, op::ifstricteq, op::ifstrictne, op::iftrue, op::iffalse}) {
        SCOPED_TRACE((int)branch);
        // iftrue and iffalse test one value; the other branches compare two.
        int pops = branch == op::iftrue || branch == op::iffalse ? 1 : 2;
        Code ok = pushes(pops);
        ok.branch(branch, "t").op(op::returnvoid).label("t").op(op::returnvoid);
        BodySpec spec;
        // The maximum is exactly what the branch pops, so it passes only if nothing more is
        // counted on either path.
        spec.max_stack = (uint32_t)pops;
        EXPECT_TRUE(accepted(ok, spec)) << last_error;
        Code short_one = pushes(pops - 1);
        short_one.branch(branch, "t").op(op::returnvoid).label("t").op(op::returnvoid);
        expect_refused(short_one, spec);
        Code extra = pushes(pops);
        // The extra pop stands on the taken path alone. Its refusal shows that the target is
        // walked with the depth after the branch has popped, not before.
        extra.branch(branch, "t").op(op::returnvoid).label("t").op(op::pop).op(op::returnvoid);
        expect_refused(extra, spec);
    }
}

// ---- depth walks ----

TEST_F(VerifyWalks, PathsThatJoinWithDifferentStackDepthsAreRefused) {
    Code stack;
    // iftrue takes the boolean, so the branch reaches the join with 0 values while the path that
    // falls through brings 1.
    stack.op(op::pushtrue).branch(op::iftrue, "join").op(op::pushnull).label("join").op(op::returnvoid);
    expect_refused(stack);
    Code same;
    same.op(op::pushtrue).branch(op::iftrue, "join").op(op::pushnull).op(op::pop).label("join").op(op::returnvoid);
    EXPECT_TRUE(accepted(same)) << last_error;
}

// Where paths with different scope depths join, the code after goes on with the smaller depth: the
// scopes the deeper path pushed are out of reach there, so reading or popping one is refused as any
// scope underflow is, whichever path the walks see first; a push must still fit the deeper path's depth.
TEST_F(VerifyWalks, AJoinOfDifferentScopeDepthsGoesOnWithTheSmaller) {
    // Builds the same join for any tail, with scope depth 1 on the path that falls into it and 0
    // on the one that jumps there. The tail must end the flow itself, because the code for the
    // other path follows it.
    auto deeper_first = [](const std::function<void(Code &)> &tail) {
        Code c;  // the fallthrough pushes a scope; the branch around it reaches the join later
        c.op(op::pushtrue).branch(op::iftrue, "around").op(op::pushnull).op(op::pushscope).label("join");
        tail(c);
        c.label("around").branch(op::jump, "join");
        return c;
    };
    // The mirror image: depth 0 falls into the join, and the jump from the end brings depth 1. A
    // verifier that kept the depth it saw first would judge the two orders differently.
    auto shallower_first = [](const std::function<void(Code &)> &tail) {
        Code c;  // the fallthrough reaches the join first; the branch pushes a scope on its way there
        c.op(op::pushtrue).branch(op::iftrue, "deeper").label("join");
        tail(c);
        c.label("deeper").op(op::pushnull).op(op::pushscope).branch(op::jump, "join");
        return c;
    };
    // accepted is the answer expected for both orders of the same tail.
    struct {
        const char *what;
        std::function<void(Code &)> tail;
        bool accepted;
    } tails[] = {
        {"a tail that leaves the scopes alone", [](Code &c) { c.op(op::returnvoid); }, true},
        {"a read of a scope out of reach", [](Code &c) { c.op(op::getscopeobject, 0).op(op::returnvalue); }, false},
        {"a pop of a scope out of reach", [](Code &c) { c.op(op::popscope).op(op::returnvoid); }, false},
        {"a push and a read of it", [](Code &c) {
             c.op(op::pushnull).op(op::pushscope).op(op::getscopeobject, 0).op(op::returnvalue);
         }, true},
        // The out-of-reach read sits behind a branch of the tail: its target is checked again with the
        // smaller depth.
        {"a read behind a branch", [](Code &c) {
             c.op(op::pushfalse).branch(op::iftrue, "read").op(op::returnvoid).label("read").op(op::getscopeobject, 0)
                 .op(op::returnvalue);
         }, false},
    };
    for (auto &t : tails) {
        // Order 0 is the deeper path first and order 1 the shallower. The tail is the same, so a
        // difference between them points at the walk and not at the tail.
        for (int order = 0; order < 2; order++) {
            SCOPED_TRACE(std::string(t.what) + (order ? ", shallower path first" : ", deeper path first"));
            Code c = order ? shallower_first(t.tail) : deeper_first(t.tail);
            if (t.accepted) {
                EXPECT_TRUE(accepted(c)) << last_error;
            } else {
                expect_refused(c);
            }
        }
    }
    // A push after the join counts the deeper path's scopes against the max: with room for one scope, the
    // path that already holds one may not push another.
    BodySpec one;
    // The deeper path arrives with one scope and the tail pushes another, which makes 2 against a
    // maximum of 1. The shallower path alone would have fitted.
    one.max_scope = 1;
    Code push = deeper_first([](Code &c) { c.op(op::pushnull).op(op::pushscope).op(op::returnvoid); });
    expect_refused(push, one);
    BodySpec two;
    // With a maximum of 2 the same bytes pass, so the join itself was not the reason for the
    // refusal.
    two.max_scope = 2;
    EXPECT_TRUE(accepted(push, two)) << last_error;
}

namespace {

// Shared with the callback below and not reset by it: a test has to clear it before it sets the
// callback.
std::string g_handler_traced;
void on_handler_trace(void *, Lumo *, const char *text, int32_t bytes) {
    // The length comes with the text, so the text is not taken to end in a zero. Each trace gets
    // its own newline, which keeps two calls apart in the comparison.
    g_handler_traced.append(text, (size_t)bytes).push_back('\n');
}

// A start-up script that throws inside a try range; its handler, as a compiler emits one, restores the
// method's scope, pushes one more scope than the normal path holds and falls into the tail that the
// normal path reaches by a branch, which traces "ok". keep_value leaves the caught value on the stack
// (a stack depth that differs at the join); read_above makes the tail read a scope above the joined depth.
Bytes handler_join_block(bool keep_value, bool read_above) {
    // The four start-up bodies this can build differ by one instruction at most for each flag, so
    // a refusal can be put down to the flag that was set.
    Block b;
    uint32_t trace = b.public_qname("trace"), error = b.public_qname("Error");
    Code c;
    // The normal path's single scope. It is pushed ahead of "from", so the throw happens with it
    // in place, and the handler has to push it again.
    c.op(op::getlocal_0).op(op::pushscope);
    // pushfalse means that the branch is not taken when the script runs, so it goes on to the
    // throw. The verifier still follows the branch, and that gives "tail" its normal depth of one
    // scope and no values.
    c.label("from").op(op::pushfalse).branch(op::iftrue, "tail");
    c.op(op::findpropstrict, error).op(op::constructprop, error, 0).op(op::throw_);
    // The range ends where the handler begins: "to" is the first place no longer covered, so the
    // handler's own code is outside its try range.
    c.label("to").label("catch");
    // Without this pop the handler brings one value to a tail that the branch reached with none.
    // The stack has no smaller-depth rule as scopes do, so the body must be refused.
    if (!keep_value) c.op(op::pop);
    // The handler starts again from scope depth 0 and holds two scopes when it falls into the
    // tail, against one on the normal path.
    c.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::pushscope);
    c.label("tail");
    // Index 1 exists on the handler's path, but the joined depth is 1, so just index 0 is within
    // reach.
    if (read_above) c.op(op::getscopeobject, 1).op(op::pop);
    c.op(op::findpropstrict, trace).op(op::pushstring, b.string("ok")).op(op::callpropvoid, trace, 1).op(op::returnvoid);
    uint32_t init = b.method(MethodInfo{});
    Exception any;
    any.from = "from";
    any.to = "to";
    any.target = "catch";
    // A maximum stack of 4 is more than the tail needs: two values for the trace call, three with
    // the kept one. The keep_value body is therefore refused for the join and not for a full
    // stack. Two scopes are exactly what the handler uses.
    b.body(init, c, 4, 1, 0, 2, {any});
    // Makes the method the script's initializer, so the player runs it at start-up.
    b.script(init, {});
    return b.bytes();
}

}  // namespace

TEST_F(VerifyWalks, AHandlerThatRejoinsOneScopeDeeperRuns) {
    swfw::Movie movie;
    movie.add(swfw::file_attributes()).add(swfw::do_abc(handler_join_block(false, false))).add(swfw::show_frame());
    swfw::Bytes file = movie.bytes();
    // The text is global, so what an earlier run left there is dropped before the callback is set.
    g_handler_traced.clear();
    // Set before the player is made, so that no trace can be missed.
    LumoSetTraceCallbackUTF8(on_handler_trace, nullptr);
    Lumo *made = LumoPlayerCreateFromMemory(file.data(), file.size(), nullptr);
    ASSERT_NE(made, nullptr);
    LumoPlayerInitializeAndTickRS(made);
    // One "ok" shows that the handler ran and went on through the tail, since the throw leaves no
    // other way to reach it.
    EXPECT_EQ(g_handler_traced, "ok\n");
    EXPECT_NE(LumoPlayerGetValid(made), 0);
    LumoPlayerDestroy(made);
    // The callback is taken off again so that later tests do not write into the global text.
    LumoSetTraceCallbackUTF8(nullptr, nullptr);

    // The qualified name is needed: Verify declares an expect_refused of its own for Code, which
    // hides the base one that takes the bytes of a finished block.
    AbcTest::expect_refused(handler_join_block(true, false), "Verification error");
    AbcTest::expect_refused(handler_join_block(false, true), "Verification error");
}

// A loop whose back edge comes with another depth than its head was first reached with: every reached
// branch is checked, also when the walks have already reached every instruction.
TEST_F(VerifyWalks, ABackwardBranchWithAnotherDepthIsRefusedEvenWhenAllCodeIsReached) {
    Code grows;
    // The head is first reached with depth 0. Each round pushes two values and the branch takes
    // one, so the way back arrives with depth 1.
    grows.label("head").op(op::pushtrue).op(op::pushtrue).branch(op::iftrue, "head").op(op::returnvoid);
    expect_refused(grows);
    Code loop;
    // With one push the branch takes it again, and the head sees depth 0 both times.
    loop.label("head").op(op::pushtrue).branch(op::iftrue, "head").op(op::returnvoid);
    EXPECT_TRUE(accepted(loop)) << last_error;
}

TEST_F(VerifyWalks, HandlersAreWalkedWithTheCaughtValueAndTheInitialScopeDepth) {
    BodySpec spec;
    // A nonzero initial depth tells the handler's start apart from depth 0: it must begin at 1.
    spec.init_scope = 1;
    spec.max_scope = 3;
    spec.exceptions = {{"from", "to", "catch"}};
    Code c;
    c.label("from").op(op::pushnull).op(op::pushscope).op(op::popscope).label("to").op(op::returnvoid);
    // pushscope takes the caught value from the stack, so this passes only if the handler starts
    // with one value. The popscope goes back to depth 1 and not below.
    c.label("catch").op(op::pushscope).op(op::popscope).op(op::returnvoid);
    EXPECT_TRUE(accepted(c, spec)) << last_error;
    // The handler starts at the initial scope depth: popping below it is refused; with one value.
    Code below = c;
    below.label("catch2").op(op::pop).op(op::popscope).op(op::returnvoid);
    BodySpec spec2 = spec;
    spec2.exceptions = {{"from", "to", "catch2"}};
    expect_refused(below, spec2);
    Code two;
    // The first pop takes the caught value and the second finds nothing.
    two.label("from").op(op::returnvoid).label("to").label("catch").op(op::pop).op(op::pop).op(op::returnvoid);
    BodySpec spec3;
    spec3.exceptions = {{"from", "to", "catch"}};
    expect_refused(two, spec3);
    // A handler reached by the normal flow as well must agree with its depth there.
    Code joined;
    // The pushnull brings one value to "catch" by falling through, the same as the caught value
    // brings, so the two ways in agree.
    joined.label("from").op(op::pushnull).label("to").label("catch").op(op::pop).op(op::returnvoid);
    EXPECT_TRUE(accepted(joined, spec3)) << last_error;
}

TEST_F(VerifyWalks, AHandlerInABodyWithoutStackRoomIsRefused) {
    BodySpec spec;
    // The normal flow pushes nothing and would pass with a maximum of 0. The caught value needs
    // one place, so the entry alone makes the body invalid.
    spec.max_stack = 0;
    spec.exceptions = {{"a", "b", "b"}};
    Code c;
    c.label("a").op(op::nop).label("b").op(op::returnvoid);
    expect_refused(c, spec);
}

TEST_F(VerifyWalks, UnreachedCodeIsKeptWithoutDepthChecksAndItsBranchesPointAtThemselves) {
    Code c;
    c.op(op::returnvoid);                 // unit 0
    c.op(op::pop).op(op::pop);            // units 1, 2: would underflow
    // The offset of 1 lands on the operand of the next jump, which is no instruction start.
    // Nothing reaches this code, so the converter does not refuse it.
    c.branch(op::jump, "nowhere", 1);     // units 3, 4: into the middle of the jump below
    c.label("nowhere").branch(op::jump, "@0");  // units 5, 6
    std::vector<uint16_t> units = units_of(c);
    // Both jumps become -4: a branch is two units, four bytes, and distances count from its end,
    // so -4 leads back to the branch itself. The second jump gets it too, although its target,
    // byte 0, is an instruction start. The last 0x47 is the returnvoid added after each body.
    std::vector<uint16_t> expected = {0x47, 0x29, 0x29, 0x10, (uint16_t)-4, 0x10, (uint16_t)-4, 0x47};
    EXPECT_EQ(units, expected);
    // The same bad branch reached by the flow is refused.
    Code reached;
    // The first jump is now the first instruction, so the walk follows it and finds the bad
    // target.
    reached.branch(op::jump, "nowhere", 1).label("nowhere").branch(op::jump, "@0");
    expect_refused(reached);
}

TEST_F(VerifyWalks, BranchTargetsMustBeInstructionStartsInsideTheBodyOrItsEnd) {
    struct Case {
        const char *what;
        int32_t adjust;
        bool ok;
    } cases[] = {{"the end", 0, true}, {"past the end", 1, false}, {"inside the last instruction", -1, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Code c;
        // kill takes two bytes, so one byte before "end" is its operand.
        c.op(op::pushtrue).branch(op::iftrue, "end", k.adjust).op(op::pushnull).op(op::pop).op(op::kill, 1).label("end");
        if (k.ok) EXPECT_TRUE(accepted(c)) << last_error;
        else expect_refused(c);
    }
    Code before;
    // Byte 0 with an adjustment of -1 is a target in front of the body.
    before.branch(op::jump, "@0", -1);
    expect_refused(before);
    Code far_away;
    // The largest positive 24-bit offset, 8388607, far outside a body of four bytes.
    far_away.op(op::jump).s24(0x7FFFFF);
    expect_refused(far_away);
}

TEST_F(VerifyWalks, SwitchTargetsMustBeInstructionStartsBeforeTheEnd) {
    auto make = [](const std::string &default_target) {
        Code c;
        // pushbyte takes bytes 0 and 1, so the switch starts at byte 2 and "@3" is the first byte
        // of its operands.
        c.op(op::pushbyte, 0).lookupswitch(default_target, {"a", "b"});
        c.label("a").op(op::returnvoid).label("b").op(op::pushnull).op(op::returnvalue).label("end");
        return c;
    };
    EXPECT_TRUE(accepted(make("a"))) << last_error;
    // A branch may aim at the end, but a switch may not, neither as its default nor as a case.
    expect_refused(make("end"));
    expect_refused(make("@3"));  // inside the switch itself
    // Every case is walked with the depth after the switch's pop.
    Code depths;
    // Two values are on the stack and the switch takes the index, which leaves one for each case.
    // Case "a" returns it, while "b" pops twice and underflows.
    depths.op(op::pushnull).op(op::pushbyte, 0).lookupswitch("a", {"a", "b"});
    depths.label("a").op(op::returnvalue).label("b").op(op::pop).op(op::pop).op(op::returnvoid);
    expect_refused(depths);
}

TEST_F(VerifyWalks, ExceptionEntriesOutsideTheBodyOrInsideAnInstructionAreRefused) {
    Code c;
    // The labels stand at bytes 0 for "a", 3 for "b", 4 for "h" and 6 for "end". pushbyte covers
    // bytes 0 and 1, so "a" plus 1 is inside an instruction.
    c.label("a").op(op::pushbyte, 1).op(op::pop).label("b").op(op::returnvoid).label("h").op(op::pop).op(op::returnvoid).label("end");
    // In an entry the two numbers after the labels are the type and the variable name. The next
    // three shift from, to and target by that many bytes: {"a", "b", "b"-style labels, 0, 0, 1}
    // would move from alone.
    struct Case {
        const char *what;
        Exception e;
        bool ok;
    } cases[] = {
        {"well formed", {"a", "b", "h"}, true},
        {"to at the end", {"a", "end", "h"}, true},
        {"from inside an instruction", {"a", "b", "h", 0, 0, 1}, false},
        {"to inside an instruction", {"a", "a", "h", 0, 0, 0, 1}, false},
        {"target inside an instruction", {"a", "b", "a", 0, 0, 0, 0, 1}, false},
        {"from after to", {"b", "a", "h"}, false},
        {"to past the end", {"a", "end", "h", 0, 0, 0, 1}, false},
        {"target past the end", {"a", "b", "end", 0, 0, 0, 0, 5}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        BodySpec spec;
        spec.exceptions = {k.e};
        if (k.ok) EXPECT_TRUE(accepted(c, spec)) << last_error;
        else expect_refused(c, spec);
    }
}

// ---- limits and refusals ----

TEST_F(VerifyLimits, BodiesUpTo40000BytesAreAccepted) {
    Code fits;
    // nop is one byte and gives no unit, so a body of 39999 of them shows that the limit counts
    // the bytes read and not the units made.
    for (int i = 0; i < 39999; i++) fits.op(op::nop);
    fits.op(op::returnvoid);
    ASSERT_EQ(fits.size(), 40000u);
    EXPECT_TRUE(accepted(fits)) << last_error;
    Code over = fits;
    // One byte more, behind the returnvoid: unreached bytes count as well, and the message names
    // the size of 40001.
    over.op(op::nop);
    expect_refused(over, BodySpec(), "Verification error: Function bytecode of size 40001 exceeds Lumo limit of 40000");
}

TEST_F(VerifyLimits, ABranchFurtherThanSixteenBitsOfBytesIsRefused) {
    // 2 x 8192 units between the branch and its target (pushnull and pop are one unit each).
    for (int gap : {8191, 8193}) {
        SCOPED_TRACE(gap);
        Code c;
        c.branch(op::jump, "t");
        for (int i = 0; i < gap; i++) c.op(op::pushnull).op(op::pop);
        c.label("t").op(op::returnvoid);
        if (gap == 8191) {
            std::vector<uint16_t> units = units_of(c);
            ASSERT_GE(units.size(), 2u);
            // Unit 0 is the jump and unit 1 its distance. The units are unsigned, so it is read
            // back as a signed value.
            EXPECT_EQ((int16_t)units[1], 2 * 2 * 8191);
        } else {
            expect_refused(c, BodySpec(), "Verification error: branch distance 32772 too long (limit is -32768..32767)");
        }
    }
}

TEST_F(VerifyLimits, CountsAbove65535AreRefusedWithTheirMessages) {
    // In unreached code, where only the encoding looks at them.
    Code args;
    args.op(op::returnvoid).op(op::callproperty, pools.qn, 70000).op(op::returnvoid);
    expect_refused(args, BodySpec(), "Verification error: more than 65535 function arguments");
    // 65536 is the first count that a 16-bit unit cannot hold.
    for (uint8_t opcode : {op::newarray, op::newobject, op::call, op::construct}) {
        Code c;
        // Reached by the flow, this body would be refused for popping thousands of missing values,
        // with another text. Behind the returnvoid, the size of the count is what is left to
        // refuse.
        c.op(op::returnvoid).op(opcode, 65536).op(op::returnvoid);
        expect_refused(c, BodySpec(), "Verification error: number of unique parameters/variables in function body exceeds 65535");
    }
    Code slot;
    slot.op(op::returnvoid).op(op::pushnull).op(op::getslot, 70000).op(op::returnvoid);
    expect_refused(slot, BodySpec(), "Verification error: number of unique parameters/variables in function body exceeds 65535");
    Code fits;
    // The largest count that fits is accepted, so the limit is inclusive.
    fits.op(op::returnvoid).op(op::callproperty, pools.qn, 65535).op(op::returnvoid);
    EXPECT_TRUE(accepted(fits)) << last_error;
}

TEST_F(VerifyLimits, OperandsOutsideTheirTablesAreRefused) {
    struct Case {
        const char *what;
        std::function<void(Code &, const Pools &)> emit;
    };
    // Each case breaks one rule. All of them give the same text, so an instruction that takes
    // values has its pushnull in front: an underflow would otherwise pass for the refusal that is
    // meant.
    std::vector<Case> cases = {
        {"register at the local count", [](Code &c, const Pools &) { c.op(op::getlocal, 3).op(op::pop); }},
        {"fixed register at the local count", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::setlocal_3); }},
        {"kill at the local count", [](Code &c, const Pools &) { c.op(op::kill, 3); }},
        {"hasnext2's second register", [](Code &c, const Pools &) { c.op(op::hasnext2, 1, 3).op(op::pop); }},
        {"multiname past the pool", [](Code &c, const Pools &) { c.op(op::findpropstrict, 99).op(op::pop); }},
        {"multiname of a call past the pool", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::callpropvoid, 99, 0); }},
        {"run-time name for getlex", [](Code &c, const Pools &p) { c.op(op::pushnull).op(op::getlex, p.rtq).op(op::pop); }},
        {"type name 0", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::coerce, 0).op(op::pop); }},
        {"type name past the pool", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::istype, 99).op(op::pop); }},
        {"slot id 0", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::getslot, 0).op(op::pop); }},
        {"method past the methods", [](Code &c, const Pools &) { c.op(op::newfunction, 99).op(op::pop); }},
        {"function of a method without a body", [](Code &c, const Pools &p) { c.op(op::newfunction, p.bodiless).op(op::pop); }},
        {"static call of a method without a body",
         [](Code &c, const Pools &p) { c.op(op::pushnull).op(op::callstatic, p.bodiless, 0).op(op::pop); }},
        {"string past the pool", [](Code &c, const Pools &) { c.op(op::pushstring, 99).op(op::pop); }},
        {"double past the pool", [](Code &c, const Pools &) { c.op(op::pushdouble, 99).op(op::pop); }},
        {"int past the pool", [](Code &c, const Pools &) { c.op(op::pushint, 99).op(op::pop); }},
        {"uint past the pool", [](Code &c, const Pools &) { c.op(op::pushuint, 99).op(op::pop); }},
        {"namespace past the pool", [](Code &c, const Pools &) { c.op(op::pushnamespace, 99).op(op::pop); }},
        {"class past the classes", [](Code &c, const Pools &) { c.op(op::pushnull).op(op::newclass, 9).op(op::pop); }},
        {"debugfile's string past the pool", [](Code &c, const Pools &) { c.op(op::debugfile, 99); }},
        {"newcatch without that handler", [](Code &c, const Pools &) { c.op(op::newcatch, 0).op(op::pop); }},
    };
    BodySpec three_locals;
    // Three locals are registers 0 to 2, which makes 3 the first register out of range.
    three_locals.locals = 3;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Code c;
        k.emit(c, pools);
        c.op(op::returnvoid);
        expect_refused(c, three_locals);
    }
}

TEST_F(VerifyLimits, FramesTooSmallForTheParametersOrScopesAreRefused) {
    Code c;
    c.op(op::returnvoid);
    // A frame needs 1 local for this, one for each parameter and one more for a rest or arguments
    // array: two parameters fit in 3 locals, but need 4 with NeedRest. The initial scope depth may
    // equal the maximum and may not exceed it.
    struct Case {
        uint32_t params, locals, init_scope, max_scope;
        uint8_t flags;
        bool ok;
    } cases[] = {
        {2, 3, 0, 0, 0, true},
        {2, 2, 0, 0, 0, false},
        {2, 3, 0, 0, NeedRest, false},
        {2, 4, 0, 0, NeedRest, true},
        {0, 1, 0, 0, NeedArguments, false},
        {0, 0, 0, 0, 0, false},
        {0, 1, 3, 3, 0, true},
        {0, 1, 3, 2, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.params) + " " + std::to_string(k.locals) + " " + std::to_string(k.max_scope));
        BodySpec spec;
        spec.params = k.params;
        spec.locals = k.locals;
        spec.init_scope = k.init_scope;
        spec.max_scope = k.max_scope;
        spec.flags = k.flags;
        if (k.ok) EXPECT_TRUE(accepted(c, spec)) << last_error;
        else expect_refused(c, spec);
    }
}

// Operands that do not fit in the body are refused there, never read past it.
TEST_F(VerifyLimits, InstructionsCutByTheEndOfTheBodyAreRefused) {
    // A byte with its top bit set announces another byte of the number, so 0x81 or 0x80 at the end
    // is a number cut short. A switch holds one offset more than its count, three bytes each: a
    // count of 2 needs 9 bytes and finds 5. For 2^32 - 1, adding that one in 32 bits would wrap to
    // 0 and make a cut switch look complete.
    std::vector<std::pair<const char *, Bytes>> cases = {
        {"u30 cut", {op::pushstring, 0x81}},
        {"second u30 cut", {op::pushnull, op::callpropvoid, 0x01, 0x80}},
        {"u8 missing", {op::pushbyte}},
        {"s24 cut", {op::jump, 0x00, 0x00}},
        {"switch default cut", {op::pushbyte, 0, op::lookupswitch, 0x00}},
        {"switch count cut", {op::pushbyte, 0, op::lookupswitch, 0, 0, 0, 0x80}},
        {"switch cases cut", {op::pushbyte, 0, op::lookupswitch, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"switch count near 2^30", {op::pushbyte, 0, op::lookupswitch, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0}},
        {"switch count of 2^32 - 1", {op::pushbyte, 0, op::lookupswitch, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0}},
        {"debug cut", {op::debug, 1, 0x80}},
        {"debug register missing", {op::debug, 1, 0}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.first);
        Code c;
        // The bytes go in as they are, with no returnvoid behind them that a cut operand could
        // swallow.
        c.raw(k.second);
        expect_refused(c);
    }
}

// ---- the converted form ----

TEST_F(VerifyConversion, StraightLineCodeBecomesUnitsWithADeduplicatedConstantTable) {
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);                                           // 0, 1
    // The second pushstring names constant 0 again, since a value already in the table is reused.
    c.op(op::pushstring, pools.str).op(op::pushstring, pools.str).op(op::pop).op(op::pop);  // 2-3, 4-5, 6, 7
    c.op(op::nop).op(op::label).debug(1, pools.str, 0, 0).op(op::debugline, 5);       // dropped
    c.op(op::pushstring, pools.str).op(op::pop);                                      // 8-9, 10
    // A byte operand is widened to a unit without its sign: 0xFF becomes 0x00FF and not 0xFFFF, so
    // the sign has to be applied by whoever reads the unit.
    c.op(op::pushshort, 0xFFFF).op(op::pushbyte, 0xFF).op(op::pop).op(op::pop);       // 11-12, 13-14, 15, 16
    c.op(op::findpropstrict, pools.qn);                                               // 17-18
    c.op(op::pushint, pools.big_int).op(op::pushdouble, pools.dbl);                   // 19-20, 21-22
    c.op(op::coerce_a);                                                               // dropped
    // In the units the argument count comes before the constant, giving 0x46, 2, 1, the reverse of
    // the order in the bytecode.
    c.op(op::callproperty, pools.qn, 2);                                              // 23-25
    // A type operand takes two units, a flag and a constant index. The flag says whether the
    // constant is a name, as here, or a class.
    c.op(op::coerce, pools.type);                                                     // 26-28
    // Slot ids start at 1 in the bytecode and at 0 in the units, so 3 becomes 2.
    c.op(op::getslot, 3);                                                             // 29-30
    c.op(op::newfunction, pools.callee).op(op::pop);                                  // 31-32, 33
    c.op(op::pushnamespace, pools.ns).op(op::pop);                                    // 34-35, 36
    c.op(op::pushuint, pools.big_uint).op(op::pop);                                   // 37-38, 39
    c.op(op::getscopeobject, 0).op(op::pop);                                          // 40-41, 42
    c.op(op::returnvalue);                                                            // 43
    // Constants are numbered in the order of their first use: the string is 0, the name x 1, the
    // int 2, the double 3, the type 4, the method 5, the namespace 6 and the uint 7. The 0x47 at
    // the end is the added returnvoid.
    std::vector<uint16_t> expected = {
        0xd0, 0x30, 0x2c, 0, 0x2c, 0, 0x29, 0x29, 0x2c, 0, 0x29, 0x25, 0xFFFF, 0x24, 0x00FF, 0x29, 0x29,
        0x5d, 1, 0x2d, 2, 0x2f, 3, 0x46, 2, 1, 0x80, AS3_TYPE_FLAG_NAME, 4, 0x6c, 2, 0x40, 5, 0x29,
        0x31, 6, 0x29, 0x2e, 7, 0x29, 0x65, 0, 0x29, 0x48, 0x47};
    AbcLoad r = run(c);
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3MethodBody *body = last_body(r);
    EXPECT_EQ(abc_units(body), expected);
    const As3AbcFile *f = r.file.get();
    // The entries are not of one kind: strings, names and numbers are script values, while
    // newfunction's entry is the bare address of its method. The instruction that uses an entry
    // decides how it has to be read.
    std::vector<As3Value> constants = {
        as3_interned_value(f->strings[pools.str]), f->multinames[pools.qn], f->ints[pools.big_int],
        f->doubles[pools.dbl], f->multinames[pools.type], (As3Value)(uintptr_t)&f->methods[pools.callee],
        as3_from_object(f->namespaces[pools.ns]), f->uints[pools.big_uint]};
    EXPECT_EQ(abc_constants(body), constants);
}

TEST_F(VerifyConversion, BranchesBecomeByteDistancesFromTheEndOfTheBranchToTheTargetsFirstUnit) {
    Code c;
    c.label("top").op(op::pushtrue);           // unit 0
    c.branch(op::iffalse, "skip");             // units 1-2: forward over pushnull/pop onto a dropped nop
    c.op(op::pushnull).op(op::pop);            // units 3, 4
    c.label("skip").op(op::nop).op(op::label); // dropped: the target is the next instruction, unit 5
    c.op(op::pushfalse);                       // unit 5
    c.branch(op::iftrue, "top");               // units 6-7: backward to unit 0
    c.branch(op::jump, "end");                 // units 8-9: to the appended returnvoid, unit 10
    c.label("end");
    // Distances are in bytes, two to a unit. iffalse ends at unit 3 and aims at 5, so 4; iftrue
    // ends at 8 and aims at 0, so -16; the jump ends at 10, where its target is, so 0.
    std::vector<uint16_t> expected = {0x26, 0x12, 4, 0x20, 0x29, 0x27, 0x11, (uint16_t)-16, 0x10, 0, 0x47};
    EXPECT_EQ(units_of(c), expected);
}

TEST_F(VerifyConversion, ASwitchHoldsItsCountAndDistancesFromItsOwnOpcodeUnit) {
    Code c;
    c.op(op::pushbyte, 1);                                   // units 0-1
    c.lookupswitch("d", {"c0", "c1"});                       // units 2-6
    c.label("c0").op(op::pushnull).op(op::returnvalue);      // units 7, 8
    c.label("c1").op(op::pushundefined).op(op::returnvalue); // units 9, 10
    c.label("d").op(op::returnvoid);                         // unit 11
    // The switch opcode is unit 2, followed by the count, the default and the two cases. The
    // default is (11 - 2) * 2 = 18, and the cases are (7 - 2) * 2 = 10 and (9 - 2) * 2 = 14.
    // Branches count from their end instead, so the two forms must not be mixed.
    std::vector<uint16_t> expected = {0x24, 1, 0x1b, 2, 18, 10, 14, 0x20, 0x48, 0x21, 0x48, 0x47, 0x47};
    EXPECT_EQ(units_of(c), expected);
}

TEST_F(VerifyConversion, ExceptionEntriesAreRewrittenToUnitIndices) {
    BodySpec spec;
    // The first entry carries a type and a variable name; the second leaves both at their
    // defaults. Both cover code from the same start, and the second also covers the first one's
    // handler.
    spec.exceptions = {{"from", "to", "catch", pools.type, pools.qn}, {"from", "end", "catch2"}};
    Code c;
    // The nop in front is dropped, so "from" is byte 1 in the bytecode but unit 0 after
    // conversion.
    c.op(op::nop).label("from").op(op::pushstring, pools.str).op(op::pop).label("to").op(op::returnvoid);
    // The caught value and the object that newcatch makes are both on the stack, hence two pops.
    c.label("catch").op(op::newcatch, 0).op(op::pop).op(op::pop).op(op::returnvoid);
    c.label("catch2").op(op::returnvalue).label("end");
    AbcLoad r = run(c, spec);
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3MethodBody *body = last_body(r);
    std::vector<uint16_t> expected = {0x2c, 0, 0x29, 0x47, 0x5a, 1, 0x29, 0x29, 0x47, 0x48, 0x47};
    EXPECT_EQ(abc_units(body), expected);
    ASSERT_EQ(body->exception_count, 2);
    EXPECT_EQ(body->exceptions[0].from, 0u);
    // The entries are unit indices and not byte distances: pushstring is units 0 and 1, pop 2 and
    // returnvoid 3, which is where "to" points.
    EXPECT_EQ(body->exceptions[0].to, 3u);
    EXPECT_EQ(body->exceptions[0].target, 4u);
    // A "to" at the end of the body maps to unit 10, the added returnvoid.
    EXPECT_EQ(body->exceptions[1].to, 10u);
    EXPECT_EQ(body->exceptions[1].target, 9u);
    EXPECT_EQ(abc_constants(body)[1], 0u);  // newcatch's exception index, as a raw number
}

TEST_F(VerifyConversion, TheSameConstantInThreePlacesIsOneEntry) {
    Code c;
    // Each use names constant 0, so the table does not grow with the number of uses.
    for (int i = 0; i < 3; i++) c.op(op::pushstring, pools.str).op(op::pop);
    c.op(op::returnvoid);
    AbcLoad r = run(c);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(abc_constants(last_body(r)).size(), 1u);
}

TEST_F(VerifyConversion, AnEmptyBodyIsOneReturnvoid) {
    // Even an empty body gets the added returnvoid, so running off the end of the code always
    // meets a return.
    EXPECT_EQ(units_of(Code()), std::vector<uint16_t>{0x47});
}

// ---- the listing ----

TEST_F(VerifyListing, APushBeyondTheMaxStackWritesTheListingOnlyWhereTheHostAsked) {
    // The random number keeps two runs at the same time from sharing a directory.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("lumo_listing_" + std::to_string(std::random_device{}()))).string();
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    char here[4096];
    // The old directory is remembered because the working directory belongs to the whole process,
    // and other tests depend on it.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A file written under a relative name would now land in the new, empty directory, where the
    // access checks below can find it.
    ASSERT_EQ(chdir(dir.c_str()), 0);

    BodySpec spec;
    spec.max_stack = 1;
    Code c;
    // pushbyte fills the single place, so pushnull is the push that goes too far. The two
    // instructions behind it are there to be listed without having been walked.
    c.op(op::pushbyte, 3).op(op::pushnull).op(op::returnvoid).op(op::pop);

    // Off by default: nothing is written, in the working directory or anywhere.
    expect_refused(c, spec);
    EXPECT_NE(access("verifier.txt", F_OK), 0);

    std::string path = dir + "/listing.txt";
    // The setting holds for each load from here on, so it is taken back right after the one
    // refusal that is to be listed.
    LumoDebugSetVerifierListingPath(path.c_str());
    expect_refused(c, spec);
    LumoDebugSetVerifierListingPath(nullptr);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // A line has the byte offset, the bytes in hex, the stack and scope depth before the
    // instruction, and its name. pushnull shows a stack of 1, the value of pushbyte. The walk
    // stopped there, so the last two lines have no depths. expect_refused loads the body twice,
    // yet the file holds one listing.
    EXPECT_EQ(text.str(),
              "   0     24 03         [ 0] [ 0]  pushbyte\n"
              "   2     20            [ 1] [ 0]  pushnull\n"
              "   3     47                       returnvoid\n"
              "   4     29                       pop\n");
    // Asking for a path of its own does not also bring back a file in the working directory.
    EXPECT_NE(access("verifier.txt", F_OK), 0);

    // The process has to leave the directory before it is removed, and the file goes first because
    // rmdir takes an empty directory only.
    ASSERT_EQ(chdir(here), 0);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(VerifyConversion, TypeNamesOfKnownClassesAreResolvedAtLoadTime) {
    // Adds the name to the fixture's block before run copies it, so the index is valid in the
    // loaded file.
    uint32_t string_type = block.public_qname("String");
    uint32_t unknown = pools.type;
    Code c;
    c.op(op::pushnull).op(op::coerce, string_type).op(op::astype, unknown).op(op::istype, string_type).op(op::returnvalue);
    AbcLoad r = run(c);
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    const As3MethodBody *body = last_body(r);
    // The String type is found and becomes a class constant, which coerce and istype share as
    // entry 0. The unknown name is kept as a name in entry 1, with the other flag.
    std::vector<uint16_t> expected = {0x20, 0x80, AS3_TYPE_FLAG_CLASS, 0, 0x86, AS3_TYPE_FLAG_NAME, 1, 0xb2, AS3_TYPE_FLAG_CLASS, 0, 0x48, 0x47};
    EXPECT_EQ(abc_units(body), expected);
    // A class entry is the bare address of the class, the name entry the file's own multiname
    // value.
    std::vector<As3Value> constants = {(As3Value)(uintptr_t)vm->core_classes[AS3_CORE_STRING], r.file->multinames[unknown]};
    EXPECT_EQ(abc_constants(body), constants);
}

// ---- registers read before they are written ----

class VerifyRegisters : public Verify {};

// The registers after this and the parameters that some path may read before writing them: a register
// the code from the entry to its first branch writes before reading it is written on every path; every
// other register some instruction reads counts (written only after a branch, only in a try range, read
// only by unreached code or by a handler). Read-modify-writes read, kill writes, enumeration reads its
// register pair, the rest array is written on entry, and the registers from 63 on share one bit.
TEST_F(VerifyRegisters, TheRegistersAPathMayReadBeforeWritingThemAreFound) {
    // spec comes last, so a case could leave it out and get the defaults. expected has one bit for
    // each register that must be reported.
    struct Case {
        const char *name;
        std::function<void(Code &)> emit;
        uint64_t expected;
        BodySpec spec;
    };
    // The 1 is widened before the shift; as an int, a shift by 63 would be undefined.
    auto bit = [](int r) { return (uint64_t)1 << r; };
    BodySpec two_params;
    two_params.params = 2;
    // Registers 0 to 2 are this and the two parameters, so 3, 4 and 5 are the ones that can be
    // reported.
    two_params.locals = 6;
    BodySpec rest = two_params;
    // The rest array takes register 3, the first one after the parameters, so 4 is the first that
    // starts unwritten.
    rest.flags = NeedRest;
    BodySpec many;
    many.locals = 80;
    BodySpec handler;
    // There are no parameters here, so register 2 is an ordinary local for the handler cases.
    handler.locals = 6;
    handler.exceptions = {Exception{"from", "to", "catch"}};
    std::vector<Case> cases = {
        {"this and the parameters", [](Code &c) { c.op(op::getlocal_0).op(op::getlocal_1).op(op::add).op(op::getlocal_2).op(op::add).op(op::returnvalue); }, 0, two_params},
        {"a read before any write", [](Code &c) { c.op(op::getlocal_3).op(op::returnvalue); }, bit(3), two_params},
        {"written first", [](Code &c) { c.op(op::pushbyte, 1).op(op::setlocal_3).op(op::getlocal_3).op(op::returnvalue); }, 0, two_params},
        {"written on one side of a join",
         [](Code &c) {
             // When the branch is taken, register 4 reaches the join unwritten.
             c.op(op::getlocal_1).branch(op::iffalse, "join").op(op::pushbyte, 1).op(op::setlocal, 4);
             c.label("join").op(op::getlocal, 4).op(op::returnvalue);
         },
         bit(4), two_params},
        {"written on both sides of a join, after the branch",
         [](Code &c) {
             // Both paths do write register 4, yet it is reported: writes behind the first branch
             // are not credited. The answer may name a register too many but must not leave one
             // out.
             c.op(op::getlocal_1).branch(op::iffalse, "other").op(op::pushbyte, 1).op(op::setlocal, 4).branch(op::jump, "join");
             c.label("other").op(op::pushbyte, 2).op(op::setlocal, 4);
             c.label("join").op(op::getlocal, 4).op(op::returnvalue);
         },
         bit(4), two_params},
        {"written before the first branch",
         [](Code &c) {
             // The write stands ahead of the branch, so it holds for either path, and the second
             // write changes nothing.
             c.op(op::pushbyte, 1).op(op::setlocal, 4).op(op::getlocal_1).branch(op::iffalse, "join").op(op::pushbyte, 2)
                 .op(op::setlocal, 4);
             c.label("join").op(op::getlocal, 4).op(op::returnvalue);
         },
         0, two_params},
        {"written in a loop after its first read",
         [](Code &c) {
             // In the first round the read comes before the write, and that one read is enough.
             c.label("top").op(op::getlocal, 4).op(op::pop).op(op::pushbyte, 1).op(op::setlocal, 4).op(op::getlocal_1)
                 .branch(op::iftrue, "top").op(op::returnvoid);
         },
         bit(4), two_params},
        {"written before a loop that reads it",
         [](Code &c) {
             // The write runs once before the loop is entered, so the read at the head finds it in
             // each round.
             c.op(op::pushbyte, 0).op(op::setlocal, 4);
             c.label("top").op(op::getlocal, 4).op(op::pop).op(op::getlocal_1).branch(op::iftrue, "top").op(op::returnvoid);
         },
         0, two_params},
        {"a switch case that skips the write",
         [](Code &c) {
             c.op(op::getlocal_1).lookupswitch("dflt", {"one"});
             // Each case writes one of the two registers and both are read at "end", so 3 and 4
             // are both reported.
             c.label("one").op(op::pushbyte, 1).op(op::setlocal_3).branch(op::jump, "end");
             c.label("dflt").op(op::pushbyte, 2).op(op::setlocal, 4);
             c.label("end").op(op::getlocal_3).op(op::getlocal, 4).op(op::add).op(op::returnvalue);
         },
         bit(3) | bit(4), two_params},
        {"read-modify-writes read",
         [](Code &c) { c.op(op::inclocal, 3).op(op::declocal_i, 4).op(op::inclocal_i, 3).op(op::returnvoid); }, bit(3) | bit(4), two_params},
        {"kill writes", [](Code &c) { c.op(op::kill, 3).op(op::getlocal_3).op(op::returnvalue); }, 0, two_params},
        {"enumeration reads its pair",
         [](Code &c) { c.op(op::pushbyte, 0).op(op::setlocal, 4).op(op::hasnext2, 3, 4).op(op::returnvalue); }, bit(3), two_params},
        {"unreached code's reads count",
         [](Code &c) { c.op(op::returnvoid).op(op::getlocal_3).op(op::returnvalue); }, bit(3), two_params},
        {"a register never read",
         [](Code &c) { c.op(op::getlocal_1).branch(op::iffalse, "end").op(op::pushbyte, 1).op(op::setlocal_3).label("end").op(op::returnvoid); },
         0, two_params},
        {"the rest array is written on entry", [](Code &c) { c.op(op::getlocal_3).op(op::getlocal, 4).op(op::add).op(op::returnvalue); }, bit(4), rest},
        {"registers from 63 on share a bit",
         [](Code &c) { c.op(op::pushbyte, 1).op(op::setlocal, 63).op(op::getlocal, 63).op(op::getlocal, 70).op(op::add).op(op::returnvalue); },
         bit(63), many},
        {"a register written only by the code a handler covers",
         [](Code &c) {
             // The write is inside the range that the handler covers. A throw can come before it,
             // so the handler may not count on it, even though in this body it does run first.
             c.label("from").op(op::pushbyte, 1).op(op::setlocal_2).op(op::pushnull).op(op::throw_);
             c.label("to").label("catch").op(op::pop).op(op::getlocal_2).op(op::returnvalue);
         },
         bit(2), handler},
        {"a register written before the code a handler covers",
         [](Code &c) {
             // Here the write is complete before the range begins, so it holds wherever a throw
             // inside the range comes from.
             c.op(op::pushbyte, 1).op(op::setlocal_2);
             c.label("from").op(op::pushnull).op(op::throw_);
             c.label("to").label("catch").op(op::pop).op(op::getlocal_2).op(op::returnvalue);
         },
         0, handler},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Code c;
        k.emit(c);
        // Each case must load before its bits mean anything, so the next check stops the test when
        // one does not.
        AbcLoad r = run(c, k.spec);
        ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
        EXPECT_EQ(last_body(r)->unwritten_reads, k.expected);
    }
}
