// Players on four threads at once take input into text fields: each clicks into one input field, into the
// other and out again, ticks and draws, while one of them also drives the input method's composition in
// its focused field. Their movie registers a frame script on the main timeline while its document class is
// being constructed. Under ThreadSanitizer this shows process-wide state that one player's input or
// start-up writes while other players read it (the composition, the permanent values of the machine).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "abc_writer.h"
#include "lumo.h"
#include "swf_blocks.h"
#include "swf_writer.h"
#include "thread_table.h"

using namespace abc;

namespace {

// Two input fields, at (10, 10) and (10, 50), each 100 x 20 on a 320 x 240 stage, and a frame script of
// the main timeline added by the document class's constructor.
swfw::Bytes fields_movie() {
    Block b;
    uint32_t text_field = b.package_qname("flash.text", "TextField");
    Code frame_script;
    frame_script.op(op::returnvoid);
    uint32_t script_m = b.method_with_body(frame_script, 0, 1, 0, 0);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::getlocal_0).op(op::pushbyte, 0).op(op::newfunction, script_m)
        .op(op::callpropvoid, b.public_qname("addFrameScript"), 2);
    for (int32_t y : {10, 50}) {
        ctor.op(op::getlex, text_field).op(op::construct, 0).op(op::setlocal_1);
        ctor.op(op::getlocal_1).op(op::pushstring, b.string("input")).op(op::setproperty, b.public_qname("type"));
        ctor.op(op::getlocal_1).op(op::pushbyte, 10).op(op::setproperty, b.public_qname("x"));
        ctor.op(op::getlocal_1).op(op::pushbyte, y).op(op::setproperty, b.public_qname("y"));
        ctor.op(op::getlocal_1).op(op::pushbyte, 100).op(op::setproperty, b.public_qname("width"));
        ctor.op(op::getlocal_1).op(op::pushbyte, 20).op(op::setproperty, b.public_qname("height"));
        ctor.op(op::getlocal_1).op(op::pushstring, b.string("field")).op(op::setproperty, b.public_qname("text"));
        ctor.op(op::getlocal_0).op(op::getlocal_1).op(op::callpropvoid, b.public_qname("addChild"), 1);
    }
    ctor.op(op::findpropstrict, b.public_qname("trace")).op(op::pushstring, b.string("ready"))
        .op(op::callpropvoid, b.public_qname("trace"), 1);
    ctor.op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 4, 2, 0, 1);
    b.script_class(main);
    swfw::Movie m;
    m.add(swfw::file_attributes()).add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame());
    return m.bytes();
}

thread_local int32_t *t_ready;
std::mutex g_reports_lock;
std::vector<std::string> g_reports;

void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (t_ready != nullptr && std::string(text, (size_t)bytes) == "ready") ++*t_ready;
}
void on_warning(void *, Lumo *, LumoResult code, const char *text) {
    std::lock_guard<std::mutex> hold(g_reports_lock);
    g_reports.push_back(std::to_string((int)code) + " " + text);
}

struct PlayerRun {
    bool composes = false;  // drives the input method in its focused field
    int32_t ready = 0, focused = 0, unfocused = 0, composed = 0;
    int64_t frames = 0;
};

void click(Lumo *player, int32_t x, int32_t y) {
    LumoEvent e;
    LumoMakeEventMouseMove(&e, x, y);
    LumoPlayerDispatchEventRS(player, &e, nullptr);
    LumoMakeEventMouseButton(&e, LUMO_EVENT_LEFT_DOWN);
    LumoPlayerDispatchEventRS(player, &e, nullptr);
    LumoMakeEventMouseButton(&e, LUMO_EVENT_LEFT_UP);
    LumoPlayerDispatchEventRS(player, &e, nullptr);
}

void frame(Lumo *player, double *now) {
    *now += 0.05;
    LumoPlayerDebugSetTime(player, *now);
    LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
    LumoPlayerTickRS(player);
    LumoPlayerDraw(player);
}

void play(PlayerRun *run, const swfw::Bytes *movie, const std::atomic<bool> *go, int32_t rounds, int32_t steps) {
    t_ready = &run->ready;
    while (!go->load(std::memory_order_acquire)) std::this_thread::yield();
    LumoIMECompositionState state;
    memset(&state, 0, sizeof state);
    state.text[0] = 'a';
    state.text[1] = 'b';
    state.cursor = 2;
    state.target_last = 1;
    state.attributes[0] = state.attributes[1] = 3;
    for (int32_t round = 0; round < rounds; round++) {
        LumoPlayerConfig config;
        memset(&config, 0, sizeof config);
        Lumo *player = LumoPlayerCreateFromMemory(movie->data(), movie->size(), &config);
        if (player == nullptr) break;
        double now = 1.0;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerInitializeAndTickRS(player);
        LumoPlayerSetDisplaySize(player, 320, 240);
        for (int32_t step = 0; step < steps; step++) {
            click(player, 50, 20);  // into the first field
            if (LumoIMEGetFocusedTextfield(player) != nullptr) run->focused++;
            if (run->composes) {
                LumoIMEWin32SetCompositionState(player, &state);
                run->composed++;
            }
            frame(player, &now);
            click(player, 50, 60);  // into the second
            frame(player, &now);
            click(player, 250, 200);  // out of both
            if (LumoIMEGetFocusedTextfield(player) == nullptr) run->unfocused++;
            frame(player, &now);
        }
        LumoPlayerDestroy(player);
    }
    run->frames = thread_table::t_drawing.frames;
    t_ready = nullptr;
}

}  // namespace

TEST(PlayerInputThreads, FourPlayersClickInAndOutOfTextFieldsWhileOneComposes) {
    swfw::Bytes movie = fields_movie();
    swfw::Bytes font = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is needed";
    LumoInit(nullptr);
    g_reports.clear();
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetPixa(&thread_table::table);
    LumoFontInstallTruetypeUTF8(font.data(), 0, "Times New Roman", -1, 0);

    const int32_t rounds = 3, steps = 8;
    std::vector<PlayerRun> runs(4);
    runs[0].composes = true;
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (PlayerRun &run : runs) threads.emplace_back(play, &run, &movie, &go, rounds, steps);
    go.store(true, std::memory_order_release);
    for (std::thread &thread : threads) thread.join();
    LumoShutdown();

    EXPECT_EQ(g_reports, std::vector<std::string>{});
    for (const PlayerRun &run : runs) {
        EXPECT_EQ(run.ready, rounds);
        EXPECT_EQ(run.focused, rounds * steps) << "a click into an input field focuses it";
        EXPECT_EQ(run.unfocused, rounds * steps) << "a click beside the fields takes the focus away";
        EXPECT_GE(run.frames, rounds * steps * 3);
    }
    EXPECT_EQ(runs[0].composed, rounds * steps);
}
