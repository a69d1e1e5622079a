// Method, class and script records that a block leaves unfinished: a body table that gives one method two
// bodies or leaves an initializer without one is refused when the block loads, and a record without a call
// entry that is reached anyway (an initializer, a super constructor) raises VerifyError instead of being
// called.
#include <cstring>

#include "abc_support.h"
#include "as3vm_interp.h"
#include "player_support.h"
#include "swf_as3vm_registry.h"

using namespace abc;

namespace {

// The methods of a document class block, in the order document_block adds them (each with its own body,
// in the same order): the constructor, the class initializer, the script initializer.
enum { CTOR = 0, CINIT = 1, SCRIPT_INIT = 2 };

// Main over MovieClip, written as a compiler writes a document class; its constructor traces "made".
Block document_block() {
    Block b;
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::findpropstrict, b.public_qname("trace")).op(op::pushstring, b.string("made"));
    ctor.op(op::callpropvoid, b.public_qname("trace"), 1).op(op::returnvoid);
    Instance i;
    i.name = b.public_qname("Main");
    i.super_name = b.package_qname("flash.display", "MovieClip");
    i.iinit = b.method_with_body(ctor, 3, 1, 0, 1);
    b.script_class(i);
    return b;
}

// Main over Base over MovieClip, each with a script of its own (Base first).
Block derived_document_block() {
    Block b;
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    Instance base;
    base.name = b.public_qname("Base");
    base.super_name = b.package_qname("flash.display", "MovieClip");
    base.iinit = b.method_with_body(ctor, 2, 1, 0, 1);
    b.script_class(base);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = base.name;
    main.iinit = b.method_with_body(ctor, 2, 1, 0, 1);
    // Main's script defines it over Base: Base's class object is pushed on the scope chain first.
    Code nothing;
    nothing.op(op::returnvoid);
    uint32_t cls = b.klass(main, {b.method_with_body(nothing, 0, 1, 0, 0), {}});
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getscopeobject, 0).op(op::getlex, base.name);
    init.op(op::newclass, cls).op(op::initproperty, main.name).op(op::returnvoid);
    b.script(b.method_with_body(init, 3, 1, 0, 1), {Trait::klass(main.name, cls)});
    return b;
}

// The block eager (its last script runs at start) or lazy (its scripts run when the document class is made).
swfw::Movie document_movie(const Bytes &block, bool lazy = false) {
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(lazy ? swfw::do_abc2(1, "main", block) : swfw::do_abc(block)).add(swfw::symbol_class({{0, "Main"}})).add(swfw::show_frame());
    return m;
}

std::string traced;
void on_trace(void *, Lumo *, const char *text, int32_t bytes) { traced.append(text, (size_t)bytes).push_back('\n'); }

struct AbcRecords : PlayerFixture {
    void SetUp() override {
        PlayerFixture::SetUp();
        traced.clear();
        LumoSetTraceCallbackUTF8(on_trace, nullptr);
    }
    void TearDown() override {
        LumoSetTraceCallbackUTF8(nullptr, nullptr);
        PlayerFixture::TearDown();
    }
};

}  // namespace

// Every way the body table can leave a document class's initializers without a body, or with two, refuses
// the block with one report; a well-formed table, and an interface's bodiless initializer, play.
TEST_F(AbcRecords, ABodyTableThatLeavesAnInitializerWithoutOneBodyIsRefusedAtLoad) {
    struct Case {
        const char *what;
        void (*mend)(Block &b);
        const char *report;  // a piece of the one 406 report, or null: the movie plays
    } cases[] = {
        {"well-formed", [](Block &) {}, nullptr},
        {"the constructor's body given again", [](Block &b) { b.bodies.push_back(b.bodies[CTOR]); },
         "Verification error: Method 0 has a duplicate method body"},
        {"the constructor's body given to the class initializer",
         [](Block &b) { b.bodies[CTOR].method = CINIT; }, "Verification error: Method 1 has a duplicate method body"},
        {"the class initializer's body given to the constructor",
         [](Block &b) { b.bodies[CINIT].method = CTOR; }, "Verification error: Method 0 has a duplicate method body"},
        {"the script's body given to the constructor", [](Block &b) { b.bodies[SCRIPT_INIT].method = CTOR; },
         "Verification error: Method 0 has a duplicate method body"},
        {"the constructor without a body", [](Block &b) { b.bodies.erase(b.bodies.begin() + CTOR); },
         "Verification error: Instance initializer has no body"},
        {"the class initializer without a body", [](Block &b) { b.bodies.erase(b.bodies.begin() + CINIT); },
         "Verification error: Class initializer has no body"},
        {"the script initializer without a body", [](Block &b) { b.bodies.erase(b.bodies.begin() + SCRIPT_INIT); },
         "Verification error: Script initializer has no body"},
        {"an interface beside it with a bodiless initializer",
         [](Block &b) {
             Code nothing;
             nothing.op(op::returnvoid);
             Instance i;
             i.name = b.public_qname("IThing");
             i.flags = ClassInterface;
             i.iinit = b.method(MethodInfo{});
             b.klass(i, {b.method_with_body(nothing, 0, 1, 0, 0), {}});
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        traced.clear();
        Block b = document_block();
        c.mend(b);
        Lumo *player = create(document_movie(b.bytes()));
        if (c.report == nullptr) {
            ASSERT_NE(player, nullptr) << (errors().empty() ? "" : errors()[0]);
            EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), 0);
            EXPECT_EQ(traced, "made\n");
            EXPECT_TRUE(errors().empty()) << errors()[0];
            continue;
        }
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(errors(), std::vector<std::string>{std::string("406 Lumo Error: ") + c.report});
    }
}

// An initializer record without a call entry, wherever construction reaches it, raises VerifyError: the
// movie stops with a script error and the player stays usable.
TEST_F(AbcRecords, AnInitializerWithoutACallEntryRaisesVerifyErrorWhereverItIsReached) {
    struct Case {
        const char *what;
        Block (*block)();
        const char *cls;
        int initializer;  // 0 the instance initializer, 1 the class initializer
    } cases[] = {
        {"the document class's constructor", document_block, "Main", 0},
        {"the document class's class initializer (newclass)", document_block, "Main", 1},
        {"the base's constructor (constructsuper)", derived_document_block, "Base", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        Lumo *player = create(document_movie(c.block().bytes(), true));
        ASSERT_NE(player, nullptr);
        As3Class *cls = nullptr;
        for (As3AbcFile *f = player->abc_files; f && !cls; f = f->next)
            for (uint32_t i = 0; i < f->class_count; i++)
                if (abc_text(f->classes[i]->qname->name) == c.cls) cls = f->classes[i];
        ASSERT_NE(cls, nullptr);
        As3MethodInfo *m = c.initializer ? cls->class_initializer : cls->instance_initializer;
        ASSERT_NE(m, nullptr);
        m->method.entry = nullptr;
        EXPECT_NE(LumoPlayerInitializeAndTickRS(player), 0);
        std::string reported;
        for (const CapturedReport &r : log->reports) reported += std::to_string(r.code) + " " + r.text + "\n";
        EXPECT_NE(reported.find("VerifyError"), std::string::npos) << reported;
        LumoPlayerTickRS(player);
        destroy(player);
    }
}

namespace {

class AbcLeftovers : public AbcTest {};

// A block whose class X is entered in the class map and whose body then fails verification.
Bytes refused_block() {
    Block b;
    Code bad;
    bad.op(op::pop).op(op::returnvoid);  // pops an empty stack
    Instance i;
    i.name = b.public_qname("X");
    i.iinit = b.method_with_body(bad, 1, 1, 0, 0);
    Code ret;
    ret.op(op::returnvoid);
    b.klass(i, {b.method_with_body(ret, 0, 1, 0, 0), {}});
    return b.bytes();
}

}  // namespace

// The classes of a refused block stay in the class map unfinished: a later block that names one as its
// base is refused with a report, one that names it as a type finds no class, and one that defines it again
// builds a class of its own in its place.
TEST_F(AbcLeftovers, ALaterBlockCannotBuildOnTheClassesOfARefusedOne) {
    Code ret;
    ret.op(op::returnvoid);
    Block over;
    Instance y;
    y.name = over.public_qname("Y");
    y.super_name = over.public_qname("X");
    y.iinit = over.method_with_body(ret, 0, 1, 0, 0);
    over.klass(y, {over.method_with_body(ret, 0, 1, 0, 0), {}});
    Block again;
    Instance x;
    x.name = again.public_qname("X");
    x.iinit = again.method_with_body(ret, 0, 1, 0, 0);
    again.klass(x, {again.method_with_body(ret, 0, 1, 0, 0), {}});
    Block typed;
    uint32_t type = typed.public_qname("X");
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::pushnull).op(op::coerce, type).op(op::pop).op(op::returnvoid);
    typed.script(typed.method_with_body(init, 2, 1, 0, 1), {});
    struct Case {
        const char *what;
        Bytes block;
        const char *report;  // or null: loads
        bool defines;        // the later block's X is the class map's, built; else X names no class
    } cases[] = {
        {"a class over X", over.bytes(), "Lumo Error: Verification error: Class extends undefined class X", false},
        {"X as a coercion type", typed.bytes(), nullptr, false},
        {"X defined again", again.bytes(), nullptr, true},  // last: X is then a built class
    };
    std::vector<AbcLoad> loads;  // the classes keep pointing at their file contexts
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loads.push_back(load(refused_block()));
        ASSERT_EQ(loads.back().ok, 0);
        loads.push_back(load(c.block));
        const AbcLoad &later = loads.back();
        if (c.report) {
            EXPECT_EQ(later.ok, 0);
            EXPECT_EQ(later.errors, std::vector<std::string>{c.report});
            continue;
        }
        ASSERT_EQ(later.ok, 1) << later.errors[0];
        if (c.defines) {
            const As3Class *cls = later.file->classes[0];
            EXPECT_TRUE(cls->built);
            EXPECT_EQ(as3vm_classmap_find(vm, cls->qname), cls);
            continue;
        }
        EXPECT_EQ(as3vm_abc_class_of_name(later.file.get(), type), nullptr);
    }
}
