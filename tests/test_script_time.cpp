// The bound on one script run: a script that never ends is stopped after the seconds of the movie's
// ScriptLimits tag, else after the default, as a fatal error stops it: reported with 403, the entry that
// ran it returns (start-up answers the code, a tick ends the player's life), and the host thread goes on.
#include <chrono>

#include "abc_writer.h"
#include "as3vm_interp.h"
#include "player_support.h"

using namespace abc;

namespace {

// Where the endless loop of a test movie runs.
enum class Loop { AtStartUp, OnEnterFrame, Nowhere };

// The forms of a loop that never ends: a jump backwards (as compilers write `while (true) {}`), a
// conditional branch backwards, a lookupswitch whose targets lie behind it, and a handler placed before
// the code that throws into it, which loops with no branch at all.
enum class Form { Jump, Conditional, Switch, Handler };

Code endless(Block &b, Form form, std::vector<Exception> *exceptions) {
    Code c;
    switch (form) {
    case Form::Jump: c.label("top").op(op::label).branch(op::jump, "top"); break;
    case Form::Conditional: c.label("top").op(op::label).op(op::pushtrue).branch(op::iftrue, "top"); break;
    case Form::Switch: c.label("top").op(op::label).op(op::pushbyte, 0).lookupswitch("top", {"top"}); break;
    case Form::Handler: {
        c.branch(op::jump, "from").label("catch").op(op::pop);
        c.label("from").op(op::pushstring, b.string("again")).op(op::throw_).label("to");
        Exception e;
        e.from = "from";
        e.to = "to";
        e.target = "catch";
        exceptions->push_back(e);
        break;
    }
    }
    return c;
}

// A document class over MovieClip whose constructor loops, or adds an enterFrame listener that loops; a
// ScriptLimits tag with the given seconds when limit is set.
swfw::Bytes looping_movie(Loop where, std::optional<uint16_t> limit, Form form = Form::Jump) {
    Block b;
    Code ctor;
    std::vector<Exception> handlers;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    if (where == Loop::AtStartUp) {
        Code loop = endless(b, form, &handlers);
        if (handlers.empty()) {
            ctor.raw(loop.bytes());
        } else {
            // A handler's labels are offsets in the body: the loop is the whole body of a method of its own.
            uint32_t looping = b.method(MethodInfo{});
            loop.op(op::returnvoid);
            b.body(looping, loop, 2, 1, 0, 1, handlers);
            ctor.op(op::getlocal_0).op(op::newfunction, looping).op(op::getlocal_0).op(op::call, 0).op(op::pop);
        }
    } else if (where == Loop::OnEnterFrame) {
        MethodInfo listener_info;
        listener_info.params = {0};
        uint32_t listener = b.method(listener_info);
        Code body = endless(b, Form::Jump, &handlers);
        b.body(listener, body, 1, 2, 0, 1);
        ctor.op(op::getlocal_0).op(op::pushstring, b.string("enterFrame")).op(op::newfunction, listener)
            .op(op::callpropvoid, b.public_qname("addEventListener"), 2);
    }
    ctor.op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 4, 1, 0, 1);
    b.script_class(main);
    swfw::Movie m;
    m.add(swfw::file_attributes());
    if (limit) m.add(swfw::script_limits(1000, *limit));
    m.add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame()).add(swfw::show_frame());
    return m.bytes();
}

// A document class whose constructor calls its method f(40), where f(n) = f(n - 1) + f(n - 1) down to
// f(0) = 0: about 2^41 calls, recursion with no branch taken backwards anywhere.
swfw::Bytes recursing_movie(uint16_t limit) {
    Block b;
    uint32_t f = b.public_qname("f");
    MethodInfo info;
    info.params = {0};
    uint32_t method = b.method(info);
    Code body;
    body.op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifgt, "recurse").op(op::pushbyte, 0).op(op::returnvalue);
    body.label("recurse");
    body.op(op::getlocal_0).op(op::getlocal_1).op(op::decrement_i).op(op::callproperty, f, 1);
    body.op(op::getlocal_0).op(op::getlocal_1).op(op::decrement_i).op(op::callproperty, f, 1);
    body.op(op::add).op(op::returnvalue);
    b.body(method, body, 4, 2, 0, 1);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::getlocal_0).op(op::pushbyte, 40).op(op::callpropvoid, f, 1).op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 3, 1, 0, 1);
    main.traits.push_back(Trait::method(f, method));
    b.script_class(main);
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(swfw::script_limits(1000, limit));
    m.add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame());
    return m.bytes();
}

struct ScriptTime : PlayerFixture {
    uint32_t saved_limit = 0, saved_max = 0;
    void SetUp() override {
        PlayerFixture::SetUp();
        saved_limit = lumo_script_time_limit;
        saved_max = lumo_script_time_limit_max;
        lumo_script_time_limit_max = LUMO_SCRIPT_TIME_LIMIT_MAX;
        // Far longer than any case here takes, so that a case stopped at once shows the movie's own limit.
        lumo_script_time_limit = 60;
    }
    void TearDown() override {
        lumo_script_time_limit = saved_limit;
        lumo_script_time_limit_max = saved_max;
        PlayerFixture::TearDown();
    }
    static double seconds_since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

}  // namespace

// The tag's seconds, or the default for none or 0, and never more than the most a movie may ask.
TEST_F(ScriptTime, TheScriptLimitsTagSetsThePlayersBound) {
    struct Case {
        std::optional<uint16_t> tag;
        uint16_t stored;
        uint32_t bound;
    };
    const Case cases[] = {{std::nullopt, 0, 60}, {1, 1, 1}, {0, 0, 60}, {45, 45, 45}, {65535, 65535, 60}};
    lumo_script_time_limit = 70;  // a default above the most is cut too
    for (const Case &c : cases) {
        Lumo *player = create(looping_movie(Loop::Nowhere, c.tag));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->script_time_limit, c.stored);
        EXPECT_EQ(as3vm_run_time_limit(player), c.bound);
        EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_OK);
    }
    // A tag too short for its two fields is dropped, and the movie still plays.
    swfw::Movie m;
    m.add(swfw::Tag(swfw::tagcode::ScriptLimits, {0xE8, 0x03})).add(swfw::show_frame());
    Lumo *player = create(m);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->script_time_limit, 0);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// A loop at start-up, and recursion that never branches backwards (calls count towards the bound as
// loops do), are stopped after the movie's limit.
TEST_F(ScriptTime, AnEndlessLoopOrRecursionAtStartUpIsStoppedAfterTheMoviesLimit) {
    for (const swfw::Bytes &movie : {looping_movie(Loop::AtStartUp, 1), recursing_movie(1)}) {
        log->clear();
        Lumo *player = create(movie);
        ASSERT_NE(player, nullptr) << ::testing::PrintToString(errors());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_ERROR_STARTUP);
        double took = seconds_since(start);
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 30.0);
        EXPECT_EQ(texts(LUMO_ERROR_STARTUP),
                  std::vector<std::string>{"Lumo Error: ActionScript code ran longer than the limit of 1 s and was stopped"});
        EXPECT_EQ(LumoPlayerGetValid(player), 0);
        LumoPlayerTickRS(player);  // a dead player's tick does nothing
        EXPECT_EQ(log->count(LUMO_ERROR_STARTUP), 1u);
    }
}

TEST_F(ScriptTime, EveryFormOfAnEndlessLoopIsStopped) {
    for (Form form : {Form::Conditional, Form::Switch, Form::Handler}) {
        SCOPED_TRACE((int)form);
        log->clear();
        Lumo *player = create(looping_movie(Loop::AtStartUp, 1, form));
        ASSERT_NE(player, nullptr) << ::testing::PrintToString(errors());
        EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_ERROR_STARTUP);
        EXPECT_EQ(texts(LUMO_ERROR_STARTUP),
                  std::vector<std::string>{"Lumo Error: ActionScript code ran longer than the limit of 1 s and was stopped"});
    }
}

TEST_F(ScriptTime, AnEndlessLoopInAFrameListenerEndsTheTickAndThePlayer) {
    Lumo *player = create(looping_movie(Loop::OnEnterFrame, 1));
    ASSERT_NE(player, nullptr);
    // The listener may already run in the first frame; whichever entry runs it returns.
    LumoResult started = LumoPlayerInitializeAndTickRS(player);
    if (started == LUMO_OK) LumoPlayerTickRS(player);
    EXPECT_EQ(texts(LUMO_ERROR_STARTUP),
              std::vector<std::string>{"Lumo Error: ActionScript code ran longer than the limit of 1 s and was stopped"});
    EXPECT_EQ(LumoPlayerGetValid(player), 0);
}

TEST_F(ScriptTime, WithoutAMovieLimitTheDefaultBoundsTheRun) {
    lumo_script_time_limit = 1;
    for (std::optional<uint16_t> tag : {std::optional<uint16_t>{}, std::optional<uint16_t>{0}}) {
        log->clear();
        Lumo *player = create(looping_movie(Loop::AtStartUp, tag));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_ERROR_STARTUP);
        EXPECT_EQ(texts(LUMO_ERROR_STARTUP),
                  std::vector<std::string>{"Lumo Error: ActionScript code ran longer than the limit of 1 s and was stopped"});
    }
}

// The clock of a run starts again with every entry: runs that each stay within the bound are never
// stopped, however many there are.
TEST_F(ScriptTime, EachRunHasABoundOfItsOwn) {
    lumo_script_time_limit = 1;
    Lumo *player = create(looping_movie(Loop::Nowhere, std::nullopt));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(player), LUMO_OK);
    As3Vm *vm = player->vm;
    ASSERT_NE(vm, nullptr);
    // A run whose clock was read long ago (its deadline passed) is not the next run's.
    vm->run_deadline = 1;
    LumoPlayerTickRS(player);
    EXPECT_EQ(vm->run_deadline, 0u);
    EXPECT_EQ(vm->run_countdown, 1u) << "the next run's first count reads the clock";
    EXPECT_NE(LumoPlayerGetValid(player), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

