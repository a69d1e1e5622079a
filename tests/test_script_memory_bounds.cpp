// What a script can make the player claim is bounded, so that a host that limits its process's memory sees
// the script's error, not an out-of-memory stop or a crash: each movie's start-up runs in a child process
// limited to 512 MB of address space. Nested Function.apply of a long list is bounded by the values its
// argument blocks hold together, a text field doubled by appendText by the bound on Strings, and a loop of
// large Arrays by the bound on the script run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "abc_writer.h"
#include "lumo_asan.h"
#include "player_support.h"

using namespace abc;

namespace {

// A document class over MovieClip whose constructor runs the code, with the script's further traits, and
// a ScriptLimits tag of that timeout when one is given.
swfw::Bytes document_movie(Block &b, const Code &ctor_body, uint32_t locals, const std::vector<Trait> &script_traits,
                           uint16_t timeout_seconds = 0) {
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.raw(ctor_body.bytes());
    ctor.op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 6, locals, 0, 1);
    Code nothing;
    nothing.op(op::returnvoid);
    uint32_t cls = b.klass(main, {b.method_with_body(nothing, 0, 1, 0, 0), {}});
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getscopeobject, 0).op(op::getlex, main.super_name)
        .op(op::newclass, cls).op(op::initproperty, main.name).op(op::returnvoid);
    std::vector<Trait> traits = script_traits;
    traits.push_back(Trait::klass(main.name, cls));
    b.script(b.method_with_body(init, 3, 1, 0, 1), traits);
    swfw::Movie m;
    m.add(swfw::file_attributes());
    if (timeout_seconds) m.add(swfw::script_limits(1000, timeout_seconds));
    m.add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame());
    return m.bytes();
}

uint32_t builtin_method(Block &b, const char *name) {
    uint32_t set = b.ns_set({b.ns(NsPackage, ""), b.ns(NsNamespace, "http://adobe.com/AS3/2006/builtin")});
    return b.multiname_of(name, set);
}

// g() { return g.apply(null, list) } with list = new Array(2^20), called once by the constructor.
swfw::Bytes nested_apply_movie() {
    Block b;
    uint32_t g = b.public_qname("g"), list = b.public_qname("list");
    Code again;
    again.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, g).op(op::getproperty, g).op(op::pushnull)
        .op(op::getlex, list).op(op::callproperty, builtin_method(b, "apply"), 2).op(op::returnvalue);
    uint32_t g_m = b.method_with_body(again, 4, 1, 0, 1);
    Code c;
    c.op(op::findproperty, list).op(op::getlex, b.public_qname("Array")).op(op::pushint, b.int_(1 << 20))
        .op(op::construct, 1).op(op::setproperty, list).op(op::findpropstrict, g).op(op::callpropvoid, g, 0);
    return document_movie(b, c, 1, {Trait::method(g, g_m), Trait::slot(list)});
}

// A field given 2^22 units, then tf.appendText(tf.text) eight times.
swfw::Bytes doubled_text_movie() {
    Block b;
    uint32_t text = b.public_qname("text");
    Code c;
    c.op(op::getlex, b.package_qname("flash.text", "TextField")).op(op::construct, 0).op(op::setlocal_1);
    c.op(op::pushstring, b.string("x")).op(op::setlocal_2);
    for (int32_t i = 0; i < 22; i++) c.op(op::getlocal_2).op(op::dup).op(op::add).op(op::setlocal_2);
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, text);
    for (int32_t i = 0; i < 8; i++)
        c.op(op::getlocal_1).op(op::getlocal_1).op(op::getproperty, text)
            .op(op::callpropvoid, b.public_qname("appendText"), 1);
    return document_movie(b, c, 3, {});
}

// 200,000 quick turns, then `while (true) a = new Array(elements)` (at most two alive at once) under a
// ScriptLimits of 1 s.
swfw::Bytes large_arrays_movie(int32_t elements) {
    Block b;
    Code c;
    c.op(op::pushint, b.int_(200000)).op(op::setlocal_1);
    c.label("warm").op(op::label).op(op::declocal, 1).op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifgt, "warm");
    c.label("loop").op(op::label).op(op::getlex, b.public_qname("Array")).op(op::pushint, b.int_(elements));
    c.op(op::construct, 1).op(op::setlocal_2).branch(op::jump, "loop");
    return document_movie(b, c, 3, {}, 1);
}

struct ChildRun {
    bool exited = false;  // ended by returning, not by a signal
    std::vector<std::string> reports;  // "code text" of each report, the start-up's answer last
};

struct MemoryBounds : PlayerFixture {
    // Creates and starts the movie in a child process whose address space is limited to 512 MB.
    ChildRun start_in_limited_child(const swfw::Bytes &movie) {
        ChildRun run;
#ifndef _WIN32
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return run;
        pid_t child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            struct rlimit limit = {512u << 20, 512u << 20};
            setrlimit(RLIMIT_AS, &limit);
            Lumo *player = create(movie);
            LumoResult answer = player != nullptr ? LumoPlayerInitializeAndTickRS(player) : -1;
            std::string out;
            for (const CapturedReport &r : log->reports) out += std::to_string(r.code) + " " + r.text + "\n";
            out += "answer " + std::to_string(answer) + "\n";
            for (size_t at = 0; at < out.size();) {
                ssize_t n = write(pipe_ends[1], out.data() + at, out.size() - at);
                if (n <= 0) break;
                at += (size_t)n;
            }
            _exit(0);
        }
        close(pipe_ends[1]);
        std::string in;
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) in.append(buffer, (size_t)n);
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        for (size_t at = 0; at < in.size();) {
            size_t end = in.find('\n', at);
            run.reports.push_back(in.substr(at, end - at));
            at = end + 1;
        }
#else
        (void)movie;
#endif
        return run;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "a child process under an address-space limit is a POSIX test";
#endif
        if (LUMO_ASAN) GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit";
    }
};

// Whether some report names the text, and none is out of memory.
void expect_script_error(const ChildRun &run, const std::string &error) {
    std::string all;
    bool named = false;
    for (const std::string &r : run.reports) {
        all += r + "\n";
        if (r.rfind("202 ", 0) == 0 && r.find(error) != std::string::npos) named = true;
        EXPECT_NE(r.rfind("1001 ", 0), 0u) << r;
        EXPECT_NE(r, "answer 1001");
    }
    EXPECT_TRUE(run.exited) << all;
    EXPECT_TRUE(named) << "no uncaught " << error << " in:\n" << all;
}

}  // namespace

TEST_F(MemoryBounds, NestedApplyOfALongListEndsInStackOverflowError) {
    expect_script_error(start_in_limited_child(nested_apply_movie()), "StackOverflowError");
}

TEST_F(MemoryBounds, ATextFieldDoubledByAppendTextEndsInTypeError) {
    expect_script_error(start_in_limited_child(doubled_text_movie()), "TypeError");
}

// Each Array takes 80 MB: the loop runs until the bound stops it, with the dead Arrays' memory collected
// and taken again (or given back) as it goes, never out of memory.
TEST_F(MemoryBounds, ALoopOfLargeArraysRunsUntilTheBoundStopsIt) {
    ChildRun run = start_in_limited_child(large_arrays_movie(10000000));
    std::string all;
    bool stopped = false;
    for (const std::string &r : run.reports) {
        all += r + "\n";
        if (r.rfind("403 ", 0) == 0 && r.find("ran longer than the limit") != std::string::npos) stopped = true;
        EXPECT_NE(r.rfind("1001 ", 0), 0u) << r;
    }
    EXPECT_TRUE(run.exited) << all;
    EXPECT_TRUE(stopped) << all;
    EXPECT_EQ(run.reports.empty() ? "" : run.reports.back(), "answer 403") << all;
}
