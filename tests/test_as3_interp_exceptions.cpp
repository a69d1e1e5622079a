// Exceptions: throw and catch across frames, handler choice by type and table order, the bounds of a
// handler's range, the state a handler starts from, finally as compilers emit it, exceptions raised by
// natives, the method named in the error context, and the uncaught report of a player, which goes on
// running its frames.
#include "as3_interp_support.h"
#include "player_support.h"

using namespace abc;

namespace {

class InterpExceptions : public As3InterpTest {
protected:
    uint32_t error_class(Block &b, const char *name) { return b.public_qname(name); }
};

}  // namespace

TEST_F(InterpExceptions, AThrowInACalleeIsCaughtByTheCaller) {
    Block b;
    Code thrower;
    thrower.op(op::pushstring, b.string("x")).op(op::throw_);
    uint32_t t = fn(b, thrower);
    uint32_t name_t = b.public_qname("thrower");
    // try { thrower() } catch (e) { return "caught " + e }
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.label("from").op(op::findpropstrict, name_t).op(op::callproperty, name_t, 0).op(op::returnvalue);
    c.label("to").label("catch").op(op::setlocal_1).op(op::pushstring, b.string("caught ")).op(op::getlocal_1)
        .op(op::add).op(op::returnvalue);
    Exception any;
    any.from = "from";
    any.to = "to";
    any.target = "catch";
    uint32_t m = b.method(MethodInfo{});
    b.body(m, c, 4, 2, 0, 2, {any});
    Code init;
    init.op(op::returnvoid);
    b.script(b.method_with_body(init, 1, 1, 0, 0), {Trait::method(name_t, t)});
    load_ok(b);
    EXPECT_EQ(call(m).value, "caught x");
    EXPECT_EQ(call(t).error, "x");  // uncaught: the String itself
}

TEST_F(InterpExceptions, HandlersAreChosenByTypeInTableOrder) {
    Block b;
    uint32_t type_error = error_class(b, "TypeError"), error = error_class(b, "Error");
    // kind 0: throw "s"; 1: null.x (a TypeError); 2: throw 7
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.label("from");
    c.op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifne, "not0").op(op::pushstring, b.string("s")).op(op::throw_);
    c.label("not0").op(op::getlocal_1).op(op::pushbyte, 1).branch(op::ifne, "not1").op(op::pushnull)
        .op(op::getproperty, b.public_qname("x")).op(op::returnvalue);
    c.label("not1").op(op::pushbyte, 7).op(op::throw_);
    c.label("to");
    c.label("h_type").op(op::pop).op(op::pushstring, b.string("type")).op(op::returnvalue);
    c.label("h_error").op(op::pop).op(op::pushstring, b.string("error")).op(op::returnvalue);
    c.label("h_any").op(op::pop).op(op::pushstring, b.string("any")).op(op::returnvalue);
    std::vector<Exception> table(3);
    for (Exception &e : table) {
        e.from = "from";
        e.to = "to";
    }
    table[0].target = "h_type";
    table[0].type = type_error;
    table[1].target = "h_error";
    table[1].type = error;
    table[2].target = "h_any";
    uint32_t m = fnp(b, c, 1, 0, 4, 2, table);
    // A second method lists the general Error handler first: it wins for a TypeError.
    std::vector<Exception> reversed = {table[1], table[0], table[2]};
    uint32_t r = fnp(b, c, 1, 0, 4, 2, reversed);
    load_ok(b);
    EXPECT_EQ(call(m, {num(0)}).value, "any");  // only untyped handlers catch what is no object
    EXPECT_EQ(call(m, {num(1)}).value, "type");
    EXPECT_EQ(call(m, {num(2)}).value, "any");
    EXPECT_EQ(call(r, {num(1)}).value, "error");
}

TEST_F(InterpExceptions, ARangeCoversTheInstructionsThatStartInsideIt) {
    Block b;
    // [pushbyte; throw] covered with the range ending right after the throw; a throw just after the range
    // escapes.
    auto body = [&](bool covered) {
        Code c;
        c.label("from").op(op::pushbyte, 1).op(op::pop);
        if (covered) c.op(op::pushstring, b.string("in")).op(op::throw_).label("to");
        else c.label("to").op(op::pushstring, b.string("after")).op(op::throw_);
        c.label("catch").op(op::pop).op(op::pushstring, b.string("caught")).op(op::returnvalue);
        Exception e;
        e.from = "from";
        e.to = "to";
        e.target = "catch";
        uint32_t m = b.method(MethodInfo{});
        b.body(m, c, 2, 1, 0, 0, {e});
        return m;
    };
    uint32_t inside = body(true), after = body(false);
    // A range whose first instruction raises catches it; the instruction just before it does not.
    Code first;
    first.op(op::pushstring, b.string("before")).label("from").op(op::throw_).label("to").label("catch").op(op::pop)
        .op(op::pushstring, b.string("caught")).op(op::returnvalue);
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    uint32_t at_start = b.method(MethodInfo{});
    b.body(at_start, first, 2, 1, 0, 0, {e});
    Code before;
    before.op(op::pushstring, b.string("before")).op(op::throw_).label("from").op(op::pushbyte, 1).label("to")
        .label("catch").op(op::pop).op(op::pushstring, b.string("caught")).op(op::returnvalue);
    uint32_t just_before = b.method(MethodInfo{});
    b.body(just_before, before, 2, 1, 0, 0, {e});
    load_ok(b);
    EXPECT_EQ(call(inside).value, "caught");
    EXPECT_EQ(call(after).error, "after");
    EXPECT_EQ(call(at_start).value, "caught");
    EXPECT_EQ(call(just_before).error, "before");
}

TEST_F(InterpExceptions, AHandlerStartsWithOnlyTheExceptionAndNoScopes) {
    Block b;
    uint32_t x = b.public_qname("x");
    // try { push 1, 2, 3; with ({x: 5}) { throw "e" } } catch: the stack holds the exception alone and the
    // with scope is gone (x is looked up without it).
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.label("from").op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::pushbyte, 3);
    c.op(op::pushstring, b.string("x")).op(op::pushbyte, 5).op(op::newobject, 1).op(op::pushwith);
    c.op(op::pushstring, b.string("e")).op(op::throw_).label("to");
    c.label("catch").op(op::setlocal_1).op(op::findproperty, x).op(op::getproperty, x).op(op::returnvalue);
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    uint32_t m = b.method(MethodInfo{});
    b.body(m, c, 8, 2, 0, 3, {e});
    load_ok(b);
    As3Outcome o = call(m);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.value, "undefined");
}

TEST_F(InterpExceptions, FinallyRunsOnBothPathsAndRethrows) {
    // The form compilers emit for try { body(kind) } finally { log += "f" }: a catch-all handler keeps the
    // exception in a register, the finally code runs, and a lookupswitch on the path number returns or
    // rethrows. Register 2 is the log, 3 the exception, 4 the path.
    Block b;
    Code c;
    c.op(op::pushstring, b.string("")).op(op::setlocal_2);
    c.label("from").op(op::getlocal_1).branch(op::iffalse, "normal").op(op::pushstring, b.string("boom")).op(op::throw_);
    c.label("normal").op(op::getlocal_2).op(op::pushstring, b.string("b")).op(op::add).op(op::setlocal_2).label("to");
    c.op(op::pushbyte, 0).op(op::setlocal, 4).branch(op::jump, "finally");
    c.label("catch").op(op::setlocal_3).op(op::pushbyte, 1).op(op::setlocal, 4);
    c.label("finally").op(op::getlocal_2).op(op::pushstring, b.string("f")).op(op::add).op(op::setlocal_2);
    c.op(op::getlocal, 4).lookupswitch("rethrow", {"done", "rethrow"});
    c.label("done").op(op::getlocal_2).op(op::returnvalue);
    c.label("rethrow").op(op::getlocal_3).op(op::throw_);
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    uint32_t m = fnp(b, c, 1, 3, 4, 0, {e});
    // The caller sees the rethrown value after the finally code ran: it catches and reads the log through
    // its own register.
    load_ok(b);
    EXPECT_EQ(call(m, {AS3_FALSE}).value, "bf");
    EXPECT_EQ(call(m, {AS3_TRUE}).error, "boom");
}

TEST_F(InterpExceptions, AnErrorFromANativeIsCaughtByItsClass) {
    Block b;
    uint32_t type_error = error_class(b, "TypeError");
    // try { "abc".match() } catch (e:TypeError) { return "native" } - match is a native that refuses.
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.label("from").op(op::pushstring, b.string("abc"))
        .op(op::callproperty, b.multiname_of("match", b.ns_set({b.ns(NsPackage, ""), b.ns(NsNamespace, "http://adobe.com/AS3/2006/builtin")})), 0)
        .op(op::returnvalue).label("to");
    c.label("catch").op(op::pop).op(op::pushstring, b.string("native")).op(op::returnvalue);
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    e.type = type_error;
    uint32_t m = b.method(MethodInfo{});
    b.body(m, c, 3, 1, 0, 2, {e});
    load_ok(b);
    EXPECT_EQ(call(m).value, "native");
}

TEST_F(InterpExceptions, TheContextNamesTheMethodWhereTheErrorArose) {
    Block b;
    uint32_t x = b.public_qname("x");
    // a named method (a script trait), an anonymous one, a class constructor, and a native
    Code null_read;
    null_read.op(op::pushnull).op(op::getproperty, x).op(op::returnvalue);
    uint32_t named = fn(b, null_read), unnamed = fn(b, null_read);
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "Broken";
    Code ctor;
    ctor.op(op::getlocal_0).op(op::constructsuper, 0).op(op::pushnull).op(op::getproperty, x).op(op::returnvoid);
    classes[0].iinit = (int32_t)b.method_with_body(ctor, 2, 1, 0, 0);
    define_classes(b, classes, {Trait::method(b.public_qname("reader"), named)});
    Code make;
    make.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("Broken"))
        .op(op::constructprop, b.public_qname("Broken"), 0).op(op::returnvalue);
    uint32_t construct = fn(b, make);
    Code via_native;
    via_native.op(op::pushstring, b.string("abc"))
        .op(op::callproperty, b.multiname_of("match", b.ns_set({b.ns(NsPackage, ""), b.ns(NsNamespace, "http://adobe.com/AS3/2006/builtin")})), 0)
        .op(op::returnvalue);
    uint32_t native = fn(b, via_native);
    Code anon;
    anon.op(op::newfunction, unnamed).op(op::pushnull).op(op::call, 0).op(op::returnvalue);
    uint32_t anonymous = fn(b, anon);
    load_ok(b);
    EXPECT_EQ(call(named).context, "getting field x in method reader");
    EXPECT_EQ(call(unnamed).context, "getting field x in method ???");
    EXPECT_EQ(call(construct).context, "getting field x in method Broken");
    As3Outcome o = call(native);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_NE(o.context.find("in method match"), std::string::npos) << o.context;
    EXPECT_EQ(call(anonymous).context, "getting field x in method ???");
}

// ---- the player ----

namespace {

struct UncaughtInPlayer : PlayerFixture {
    static std::string traced;
    static void on_trace(void *, Lumo *, const char *text, int32_t bytes) { traced.append(text, (size_t)bytes).push_back('\n'); }
    void SetUp() override {
        PlayerFixture::SetUp();
        traced.clear();
        LumoSetTraceCallbackUTF8(on_trace, nullptr);
    }
};
std::string UncaughtInPlayer::traced;

// A movie of two frames whose document class (over MovieClip) registers two frame scripts: the first
// throws an Error, the second traces.
swfw::Bytes throwing_movie() {
    Block b;
    uint32_t movie_clip = b.package_qname("flash.display", "MovieClip");
    uint32_t main = b.public_qname("Main");
    uint32_t frame1 = b.public_qname("frame1"), frame2 = b.public_qname("frame2");
    Code thrower;
    thrower.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("Error"))
        .op(op::pushstring, b.string("boom")).op(op::constructprop, b.public_qname("Error"), 1).op(op::throw_);
    Code tracer;
    tracer.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("trace"))
        .op(op::pushstring, b.string("frame 2 ran")).op(op::callpropvoid, b.public_qname("trace"), 1).op(op::returnvoid);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::getlocal_0).op(op::pushbyte, 0).op(op::getlocal_0).op(op::getproperty, frame1).op(op::pushbyte, 1)
        .op(op::getlocal_0).op(op::getproperty, frame2)
        .op(op::callpropvoid, b.public_qname("addFrameScript"), 4).op(op::returnvoid);
    Instance i;
    i.name = main;
    i.super_name = movie_clip;
    i.iinit = b.method_with_body(ctor, 6, 1, 0, 0);
    i.traits = {Trait::method(frame1, b.method_with_body(thrower, 3, 1, 0, 1)),
                Trait::method(frame2, b.method_with_body(tracer, 3, 1, 0, 1))};
    b.script_class(i);
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame()).add(swfw::show_frame());
    return m.bytes();
}

}  // namespace

TEST_F(UncaughtInPlayer, AFrameScriptThatThrowsIsReportedOnceAndThePlayerGoesOn) {
    Lumo *player = create(throwing_movie());
    ASSERT_NE(player, nullptr);
    LumoPlayerInitializeAndTickRS(player);
    EXPECT_EQ(log->count(202), 1u);
    ASSERT_GE(log->size(), 1u);
    EXPECT_EQ(log->reports[0].text.rfind("Lumo Warning: Uncaught exception boom", 0), 0u) << log->reports[0].text;
    EXPECT_NE(log->reports[0].text.find("in method frame1"), std::string::npos) << log->reports[0].text;
    log->clear();
    LumoPlayerTickRS(player);  // frame 2
    EXPECT_EQ(traced, "frame 2 ran\n");
    EXPECT_EQ(log->count(202), 0u);
    LumoPlayerTickRS(player);  // frame 1 again
    EXPECT_EQ(log->count(202), 1u);
    EXPECT_NE(LumoPlayerGetValid(player), 0);
}

std::vector<std::string> frame_script_leaks;
void on_frame_script_leak(const LumoLeakResult *leak) {
    frame_script_leaks.push_back(std::string(leak->file != nullptr ? leak->file : "?") + " " +
                                 std::to_string(leak->size));
}

// The root's table of frame scripts goes back with the player.
TEST_F(UncaughtInPlayer, APlayerWithFrameScriptsGivesTheirTableBack) {
    Lumo *player = create(throwing_movie());
    ASSERT_NE(player, nullptr);
    LumoPlayerInitializeAndTickRS(player);
    LumoPlayerTickRS(player);
    EXPECT_EQ(traced, "frame 2 ran\n");
    frame_script_leaks.clear();
    LumoDebugSetLeakResultCallback(on_frame_script_leak);
    players.clear();
    LumoPlayerDestroy(player);
    LumoDebugSetLeakResultCallback(nullptr);
    EXPECT_EQ(frame_script_leaks, std::vector<std::string>{});
}

TEST_F(InterpExceptions, TheCatchScopeAnswersToTheHandlersVariableName) {
    Block b;
    uint32_t e_name = b.public_qname("e");
    // try { throw "boom" } catch (e) { return e } - compilers read the variable through the scope chain.
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.label("from").op(op::pushstring, b.string("boom")).op(op::throw_).label("to");
    c.label("catch").op(op::getlocal_0).op(op::pushscope).op(op::newcatch, 0).op(op::dup).op(op::setlocal_1)
        .op(op::dup).op(op::pushscope).op(op::swap).op(op::setslot, 1);
    c.op(op::getlex, e_name).op(op::pushstring, b.string(" caught")).op(op::add).op(op::returnvalue);
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    e.var_name = e_name;
    uint32_t m = b.method(MethodInfo{});
    b.body(m, c, 4, 2, 0, 3, {e});
    load_ok(b);
    EXPECT_EQ(call(m).value, "boom caught");
    EXPECT_EQ(call(m).value, "boom caught");  // the named traits are made once and reused
}

// Register reads take an internal form in their code the first time they run; the instructions keep
// their places, so that on every later run a raise right after such a read is still inside a range that
// ends after it, and one right after a range that ends with such a read still escapes it.
TEST_F(InterpExceptions, RangesHoldTheSameInstructionsAfterTheirRegisterReadsFirstRan) {
    Block b;
    uint32_t name = b.public_qname("x");
    // r1.x with r1 null raises; before it a fused sum of two register reads and a register read alone.
    enum Read { FIXED, LONG };
    auto body = [&](Read read, bool covered) {
        Code c;
        c.label("from").op(op::getlocal_2).op(op::getlocal_2).op(op::add).op(op::pop);
        if (read == FIXED) c.op(op::getlocal_1);
        else c.op(op::getlocal, 1);
        if (covered) c.op(op::getproperty, name).label("to");
        else c.label("to").op(op::getproperty, name);
        c.op(op::returnvalue);
        c.label("catch").op(op::pop).op(op::pushstring, b.string("caught")).op(op::returnvalue);
        Exception e;
        e.from = "from";
        e.to = "to";
        e.target = "catch";
        return fnp(b, c, 2, 0, 8, 4, {e});
    };
    uint32_t methods[2][2];
    for (int read = FIXED; read <= LONG; read++)
        for (int covered = 0; covered < 2; covered++) methods[read][covered] = body((Read)read, covered);
    load_ok(b);
    for (int run = 0; run < 3; run++)
        for (int read = FIXED; read <= LONG; read++) {
            SCOPED_TRACE("run " + std::to_string(run) + (read == FIXED ? " getlocal_1" : " getlocal 1"));
            EXPECT_EQ(call(methods[read][1], {val("null"), val("1.5")}).value, "caught");
            As3Outcome escaped = call(methods[read][0], {val("null"), val("1.5")});
            EXPECT_EQ(escaped.error, "TypeError");
            EXPECT_EQ(call(methods[read][0], {val("{}"), val("1.5")}).value, "undefined");
        }
}
