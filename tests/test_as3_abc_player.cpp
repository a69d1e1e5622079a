// The player's path to the ABC loader: the blocks of imported libraries load before the movie's own, in
// dependency order, into the player's machine; a block that fails refuses the player with one report.
#include <cstring>

#include "abc_writer.h"
#include "counting_allocator.h"
#include "as3vm_abc.h"
#include "player_support.h"
#include "swf_as3vm_registry.h"

using namespace swfw;

namespace {

struct AbcPlayerTest : PlayerFixture {
    // The strings of the blocks in the order the load-time translation saw them.
    static std::vector<std::string> seen;
    static int32_t record(void *, const LumoTranslationText *in, LumoTranslationText *) {
        seen.push_back(std::string((const char *)in->text, in->length));
        return 0;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        seen.clear();
        LumoSetLoadtimeTranslationFunctionUTF8(record, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        LumoSetLoadtimeTranslationFunctionUTF8(nullptr, nullptr, nullptr, nullptr);
        PlayerFixture::TearDown();
    }
};
std::vector<std::string> AbcPlayerTest::seen;

// A block defining one class over a base (empty: none), with a string constant that marks the block.
abc::Bytes class_block(const std::string &marker, const std::string &name, const std::string &base) {
    abc::Block b;
    b.string(marker);
    abc::Code ret;
    ret.op(abc::op::returnvoid);
    abc::Instance i;
    i.name = b.public_qname(name);
    i.super_name = base.empty() ? 0 : b.public_qname(base);
    i.iinit = b.method_with_body(ret, 0, 1, 0, 0);
    b.klass(i, {b.method_with_body(ret, 0, 1, 0, 0), {}});
    return b.bytes();
}

Movie with_block(const abc::Bytes &block) {
    Movie m;
    m.add(file_attributes()).add(do_abc(block));
    return m;
}

}  // namespace

TEST_F(AbcPlayerTest, LibraryBlocksLoadBeforeTheMoviesOwnInDependencyOrder) {
    ASSERT_GE(library("base.swf", with_block(class_block("base block", "LibBase", ""))), 0);
    Movie mid;
    mid.add(import_assets2("base.swf", {})).add(file_attributes()).add(do_abc(class_block("mid block", "LibMid", "LibBase")));
    ASSERT_GE(library("mid.swf", mid), 0);
    Movie movie;
    movie.add(import_assets2("mid.swf", {})).add(file_attributes()).add(do_abc(class_block("own block", "Main", "LibMid")));
    Lumo *player = create(movie);
    ASSERT_NE(player, nullptr) << (errors().empty() ? "" : errors()[0]);
    EXPECT_TRUE(errors().empty());
    std::vector<std::string> markers;
    for (const std::string &s : seen)
        if (s.find(" block") != std::string::npos) markers.push_back(s);
    EXPECT_EQ(markers, (std::vector<std::string>{"base block", "mid block", "own block"}));
    // Each library's code has its file in the player; the movie's own file is the machine's current one.
    ASSERT_NE(player->vm, nullptr);
    ASSERT_NE(player->abc_files, nullptr);
    EXPECT_EQ(player->vm->current_abc, player->abc_files);
    EXPECT_EQ(player->abc_files->library_slot, -1);
    As3Class *main = player->abc_files->classes[0];
    ASSERT_NE(main->base, nullptr);
    ASSERT_NE(main->base->base, nullptr);
    EXPECT_EQ(main->base->library_slot, 1);
    EXPECT_EQ(main->base->base->library_slot, 0);
    EXPECT_NE(player->library_abc_files[0], nullptr);
    EXPECT_NE(player->library_abc_files[1], nullptr);
}

TEST_F(AbcPlayerTest, ABlockThatFailsRefusesThePlayerWithOneReport) {
    Movie movie = with_block(class_block("own block", "Main", "Missing"));
    EXPECT_EQ(create(movie), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("406 Lumo Error: Verification error: Class extends undefined class ", 0), 0u) << errors()[0];
    // A later block is not loaded once one failed.
    log->clear();
    seen.clear();
    Movie two;
    abc::Block bad;
    bad.minor = 17;
    two.add(file_attributes()).add(do_abc(bad.bytes())).add(do_abc(class_block("second", "Other", "")));
    EXPECT_EQ(create(two), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"406 Lumo Error: Verification error: AS3 version number not supported: 46.17"});
    EXPECT_TRUE(seen.empty());
}

namespace {

std::vector<std::string> leaks;
void record_leak(const LumoLeakResult *result) {
    leaks.push_back(std::string(result->file ? result->file : "?") + ":" + std::to_string(result->line));
}

// A block of many classes and bodies, so that loading it takes heap memory of its own.
abc::Bytes large_block() {
    abc::Block b;
    abc::Code body;
    body.op(abc::op::getlocal_0).op(abc::op::pushscope);
    for (int i = 0; i < 400; i++) body.op(abc::op::pushstring, b.string("text " + std::to_string(i))).op(abc::op::pop);
    body.op(abc::op::returnvoid);
    for (int i = 0; i < 60; i++) {
        abc::Instance c;
        c.name = b.public_qname("C" + std::to_string(i));
        c.super_name = i ? b.public_qname("C" + std::to_string(i - 1)) : 0;
        c.iinit = b.method_with_body(body, 1, 1, 0, 1);
        for (int k = 0; k < 5; k++) c.traits.push_back(abc::Trait::slot(b.public_qname("s" + std::to_string(i) + "_" + std::to_string(k))));
        b.klass(c, {b.method_with_body(body, 1, 1, 0, 1), {}});
    }
    return b.bytes();
}

}  // namespace

// Creation that runs out of memory anywhere, the loading of the code included, leaves nothing behind.
TEST_F(AbcPlayerTest, RunningOutOfMemoryWhileLoadingLeaksNothing) {
    LumoDebugSetLeakResultCallback(record_leak);
    Bytes file = with_block(large_block()).bytes();
    int created = 0;
    for (int n = 1; n <= 160; n++) {
        SCOPED_TRACE(n);
        leaks.clear();
        CountingAllocator allocator;
        allocator.fail_nth(n);
        LumoPlayerConfig config = {};
        config.allocator = *allocator.table();
        Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), &config);
        if (player != nullptr) {
            created++;
            LumoPlayerDestroy(player);
        }
        EXPECT_EQ(leaks, std::vector<std::string>{});
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
    EXPECT_GT(created, 0);  // the last ones reach past the whole creation
}

// ---- entry scripts ----

namespace {

std::string entry_traced;
void on_entry_trace(void *, Lumo *, const char *text, int32_t bytes) { entry_traced.append(text, (size_t)bytes).push_back('\n'); }

// A block of scripts whose initialisers each trace their text.
abc::Bytes tracing_scripts(const std::vector<std::string> &texts) {
    abc::Block b;
    uint32_t trace = b.public_qname("trace");
    for (const std::string &text : texts) {
        abc::Code init;
        init.op(abc::op::getlocal_0).op(abc::op::pushscope).op(abc::op::findpropstrict, trace)
            .op(abc::op::pushstring, b.string(text)).op(abc::op::callpropvoid, trace, 1).op(abc::op::returnvoid);
        b.script(b.method_with_body(init, 2, 1, 0, 1), {});
    }
    return b.bytes();
}

}  // namespace

// A block not marked for lazy initialisation starts its last script with the movie, without a document
// class; a lazy block's scripts wait until a definition of theirs is needed.
TEST_F(AbcPlayerTest, TheLastScriptOfAnEagerBlockRunsAtStartInBlockOrder) {
    struct Case {
        const char *what;
        std::vector<Tag> blocks;
        const char *expected;
    } cases[] = {
        {"eager DoABC2", {do_abc2(0, "a", tracing_scripts({"one"}))}, "one\n"},
        {"lazy DoABC2", {do_abc2(1, "a", tracing_scripts({"one"}))}, ""},
        {"DoABC has no flags: eager", {do_abc(tracing_scripts({"one"}))}, "one\n"},
        {"only the last script of a block", {do_abc2(0, "a", tracing_scripts({"helper", "entry"}))}, "entry\n"},
        {"blocks in file order, lazy ones skipped",
         {do_abc2(0, "a", tracing_scripts({"first"})), do_abc2(1, "b", tracing_scripts({"lazy"})),
          do_abc2(0, "c", tracing_scripts({"second"}))},
         "first\nsecond\n"},
    };
    LumoSetTraceCallbackUTF8(on_entry_trace, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        entry_traced.clear();
        Movie m;
        m.add(file_attributes());
        for (const Tag &t : c.blocks) m.add(t);
        m.add(show_frame());
        Lumo *player = create(m.bytes());
        ASSERT_NE(player, nullptr);
        LumoPlayerInitializeAndTickRS(player);
        LumoPlayerTickRS(player);
        EXPECT_EQ(entry_traced, c.expected);
        EXPECT_NE(LumoPlayerGetValid(player), 0);
    }
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
}
