// Helpers of the input tests: a player of a small movie of nested clips, squares and a button, played to
// its first frame with a virtual machine attached, whose script events are recorded by a dispatch table
// of the test (with listeners that exist or prevent the default on request), and host events sent
// through LumoPlayerDispatchEventRS with their three result words.
#ifndef LUMO_TEST_INPUT_SUPPORT_H
#define LUMO_TEST_INPUT_SUPPORT_H

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "as3vm.h"
#include "lumo_frame.h"
#include "player_support.h"
#include "swf_display.h"
#include "swf_input.h"
#include "timeline_support.h"

namespace input {

inline const char *event_name(int32_t type) {
    switch (type) {
    case LUMO_AS3_EVENT_ACTIVATE: return "activate";
    case LUMO_AS3_EVENT_DEACTIVATE: return "deactivate";
    case LUMO_AS3_EVENT_MOUSE_LEAVE: return "mouseLeave";
    case LUMO_AS3_EVENT_CHANGE: return "change";
    case LUMO_AS3_EVENT_RESIZE: return "resize";
    case LUMO_AS3_EVENT_CLICK: return "click";
    case LUMO_AS3_EVENT_DOUBLE_CLICK: return "doubleClick";
    case LUMO_AS3_EVENT_MIDDLE_CLICK: return "middleClick";
    case LUMO_AS3_EVENT_MIDDLE_MOUSE_DOWN: return "middleMouseDown";
    case LUMO_AS3_EVENT_MIDDLE_MOUSE_UP: return "middleMouseUp";
    case LUMO_AS3_EVENT_MOUSE_DOWN: return "mouseDown";
    case LUMO_AS3_EVENT_MOUSE_MOVE: return "mouseMove";
    case LUMO_AS3_EVENT_MOUSE_OUT: return "mouseOut";
    case LUMO_AS3_EVENT_MOUSE_OVER: return "mouseOver";
    case LUMO_AS3_EVENT_MOUSE_UP: return "mouseUp";
    case LUMO_AS3_EVENT_MOUSE_WHEEL: return "mouseWheel";
    case LUMO_AS3_EVENT_RIGHT_CLICK: return "rightClick";
    case LUMO_AS3_EVENT_RIGHT_MOUSE_DOWN: return "rightMouseDown";
    case LUMO_AS3_EVENT_RIGHT_MOUSE_UP: return "rightMouseUp";
    case LUMO_AS3_EVENT_ROLL_OUT: return "rollOut";
    case LUMO_AS3_EVENT_ROLL_OVER: return "rollOver";
    case LUMO_AS3_EVENT_FOCUS_IN: return "focusIn";
    case LUMO_AS3_EVENT_FOCUS_OUT: return "focusOut";
    case LUMO_AS3_EVENT_KEY_FOCUS_CHANGE: return "keyFocusChange";
    case LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE: return "mouseFocusChange";
    case LUMO_AS3_EVENT_KEY_DOWN: return "keyDown";
    case LUMO_AS3_EVENT_KEY_UP: return "keyUp";
    case LUMO_AS3_EVENT_TEXT_INPUT: return "textInput";
    default: return "?";
    }
}

// One script event as the dispatch table received it.
struct Sent {
    int32_t type = 0;
    DisplayNode *node = nullptr;
    DisplayNode *related = nullptr;
    int32_t bubbles = 0;
    int32_t key = 0, character = 0, location = 0, cancelable = 0;
    LumoMouseEventRecord mouse{};
};

struct Recorder {
    std::vector<Sent> sent;
    std::set<int32_t> listened;   // event types with a listener
    std::set<int32_t> prevented;  // event types whose listener calls preventDefault
    std::function<void(const Sent &)> on_send;
    uint32_t listener_calls = 0;  // the listeners of the two sets "run" for each event of their types
    LumoInputDispatch table{};

    Recorder() {
        table.context = this;
        table.plain = [](void *c, Lumo *, DisplayNode *node, int32_t type, int32_t bubbles) {
            Sent s;
            s.type = type, s.node = node, s.bubbles = bubbles;
            ((Recorder *)c)->take(s);
        };
        table.mouse = [](void *c, Lumo *, const LumoMouseEventRecord *event, DisplayNode *node, int32_t type,
                         DisplayNode *related, int32_t bubbles) {
            Sent s;
            s.type = type, s.node = node, s.related = related, s.bubbles = bubbles, s.mouse = *event;
            return ((Recorder *)c)->take(s);
        };
        table.focus = [](void *c, Lumo *, DisplayNode *node, int32_t type, DisplayNode *related, int32_t key,
                         int32_t cancelable) {
            Sent s;
            s.type = type, s.node = node, s.related = related, s.key = key, s.cancelable = cancelable, s.bubbles = 1;
            return ((Recorder *)c)->take(s);
        };
        table.keyboard = [](void *c, Lumo *, DisplayNode *node, int32_t type, int32_t key, int32_t character,
                            int32_t location) {
            Sent s;
            s.type = type, s.node = node, s.key = key, s.character = character, s.location = location, s.bubbles = 1;
            return ((Recorder *)c)->take(s);
        };
        table.broadcast = [](void *c, Lumo *, int32_t type) {
            Sent s;
            s.type = type;
            ((Recorder *)c)->take(s);
        };
        table.listener_calls = [](void *c, Lumo *) { return ((Recorder *)c)->listener_calls; };
    }
    // Records the event and runs its listener when it has one; 1 when that listener prevents the default.
    int32_t take(const Sent &s) {
        sent.push_back(s);
        if (on_send) on_send(s);
        if (listened.count(s.type) || prevented.count(s.type)) listener_calls++;
        return prevented.count(s.type) ? 1 : 0;
    }
};

// A movie of nested clips: "outer" (at 100, 0) holds "inner" (a clip holding a square at 0, 0) and a
// square of its own at 20, 0; a square lies on the main timeline at 200, 0 and a button "button" at
// 300, 0 whose four states are the square. Squares are 10 x 10 pixels; the stage is 320 x 240.
inline swfw::Movie nested_movie() {
    using namespace swfw;
    Movie m;
    m.add(timeline::square(1));
    DefineSprite inner(2);
    inner.add(timeline::place(1, 1)).add(show_frame());
    m.add(inner.tag());
    DefineSprite outer(3);
    outer.add(timeline::place(1, 2, 0, "inner")).add(timeline::place(2, 1, 20)).add(show_frame());
    m.add(outer.tag());
    ButtonEntry states;
    states.id = 1;
    states.states = button_state::Up | button_state::Over | button_state::Down | button_state::HitTest;
    m.add(DefineButton2{4, false, {states}, {}, {}}.tag());
    m.add(timeline::place(1, 3, 100, "outer")).add(timeline::place(2, 1, 200)).add(timeline::place(3, 4, 300, "button"));
    m.add(show_frame());
    return m;
}

struct InputFixture : PlayerFixture {
    Lumo *p = nullptr;
    Recorder recorder;
    uint32_t result[3] = {0, 0, 0};
    double now = 10.0;

    void SetUp() override {
        PlayerFixture::SetUp();
        lumo_double_click_time = 0.5f;
    }
    void TearDown() override {
        lumo_input_dispatch = nullptr;
        lumo_double_click_time = 0.5f;
        for (Lumo *player : players)
            if (player->vm != nullptr) {
                as3vm_destroy(player->vm);
                player->vm = nullptr;
            }
        PlayerFixture::TearDown();
    }

    // The player of a movie at its first frame, display pixels equal to stage pixels, with a virtual
    // machine (unless asked otherwise) and the recorder as its dispatch table.
    Lumo *start(const swfw::Movie &movie, bool with_vm = true) {
        p = create(movie);
        if (p == nullptr) return nullptr;
        LumoPlayerSetDisplaySize(p, p->properties.stage_width, p->properties.stage_height);
        LumoPlayerDebugSetTime(p, now);
        LumoPlayerInitializeAndTickRS(p);
        if (with_vm) attach_vm(p);
        lumo_input_dispatch = &recorder.table;
        return p;
    }
    // Destroys the current player (its machine first).
    void finish() {
        if (p->vm != nullptr) as3vm_destroy(p->vm);
        p->vm = nullptr;
        destroy(p);
        p = nullptr;
    }
    static void attach_vm(Lumo *player) {
        LumoPlayerConfig config;
        memset(&config, 0, sizeof config);
        LUMO_FRAME_TRY(player) {
            player->vm = as3vm_create(player, &config);
        } else {
        }
        lumo_frame_close(player);
        player->pending_error = 0;
    }

    int32_t send(LumoEvent event, uint32_t flags = 0) {
        event.flags = flags;
        result[0] = result[1] = result[2] = 0xEEEEEEEE;
        return LumoPlayerDispatchEventRS(p, &event, result);
    }
    int32_t move(int32_t x, int32_t y, uint32_t flags = 0) {
        LumoEvent e;
        LumoMakeEventMouseMove(&e, x, y);
        return send(e, flags);
    }
    int32_t button(int32_t type, uint32_t flags = 0) {
        LumoEvent e;
        LumoMakeEventMouseButton(&e, type);
        return send(e, flags);
    }
    int32_t down(uint32_t flags = 0) { return button(LUMO_EVENT_LEFT_DOWN, flags); }
    int32_t up(uint32_t flags = 0) { return button(LUMO_EVENT_LEFT_UP, flags); }
    int32_t key(int32_t code, bool pressed = true, int32_t location = 0, uint32_t flags = 0) {
        LumoEvent e;
        LumoMakeEventKey(&e, pressed ? LUMO_EVENT_KEY_DOWN : LUMO_EVENT_KEY_UP, code, location);
        return send(e, flags);
    }
    int32_t character(int32_t c, uint32_t flags = 0) {
        LumoEvent e;
        LumoMakeEventChar(&e, c);
        return send(e, flags);
    }
    void at(double seconds) {
        now = seconds;
        LumoPlayerDebugSetTime(p, now);
    }

    // The instance named so, anywhere in the tree (a button's states included).
    DisplayNode *named(const char *name, DisplayNode *from = nullptr) {
        if (from == nullptr) from = &p->stage_node;
        if (from->name != nullptr && narrow(from->name) == name) return from;
        for (DisplayNode *c = from->first_child; c != nullptr; c = c->next_sibling)
            if (DisplayNode *found = named(name, c)) return found;
        return nullptr;
    }
    std::string label(const DisplayNode *node) {
        if (node == nullptr) return "-";
        if (node == &p->stage_node) return "stage";
        if (node == &p->root_node) return "root";
        if (node->name != nullptr) return narrow(node->name);
        auto found = labels.find(node);
        return found != labels.end() ? found->second : "node";
    }
    std::map<const DisplayNode *, std::string> labels;

    // The events sent since the last call, "type@target" (and ">related" when asked).
    std::vector<std::string> events(bool with_related = false) {
        std::vector<std::string> out;
        for (const Sent &s : recorder.sent) {
            std::string text = std::string(event_name(s.type));
            if (s.node != nullptr || s.type > LUMO_AS3_EVENT_MOUSE_LEAVE) text += "@" + label(s.node);
            if (with_related) text += ">" + label(s.related);
            out.push_back(text);
        }
        recorder.sent.clear();
        return out;
    }
};

}  // namespace input

#endif
