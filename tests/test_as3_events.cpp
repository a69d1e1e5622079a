// The event system: listener records (duplicates, method closures, priorities), removal during dispatch,
// the dispatch switch, broadcasts (generations, the stage first, collected targets), new type names,
// native dispatch along display paths (no event object without a live listener, skipped nodes, the path
// limit, nodes removed by the timeline), script dispatch (clones, stop flags), listener errors, the purge
// and the finaliser.
#include <gtest/gtest.h>

#include "abc_writer.h"
#include "as3_event_test.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "player_support.h"
#include "report_capture.h"
#include "swf_writer.h"

AS3_NATIVE(as3_EventDispatcher_addEventListener);
AS3_NATIVE(as3_EventDispatcher_removeEventListener);
AS3_NATIVE(as3_EventDispatcher_dispatchEvent);
AS3_NATIVE(as3_EventDispatcher_willTrigger);
AS3_NATIVE(as3_EventDispatcher_hasEventListener);
AS3_NATIVE(as3_Event_stopPropagation);
AS3_NATIVE(as3_Event_stopImmediatePropagation);
AS3_NATIVE(as3_Event_preventDefault);
AS3_NATIVE(as3_Event_toString);
AS3_FINALIZER(as3_EventDispatcher_finalize);

namespace {

using Log = std::vector<std::string>;

class EventsTest : public As3EventTest {
protected:
    // Dispatches a new Event of the type from script on the object; the outcome of dispatchEvent.
    Outcome script_dispatch(size_t object, const char *type, bool bubbles = false, bool cancelable = false) {
        size_t e = make("Event", {Arg(type), Arg(bubbles ? AS3_TRUE : AS3_FALSE), Arg(cancelable ? AS3_TRUE : AS3_FALSE)});
        return call(as3_EventDispatcher_dispatchEvent, held(object), {held(e)});
    }
    // Calls a native on the event that a listener received.
    void on_event(As3NativeCall *c, As3NativeFunction native) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, c->argv[1]);
        As3Value r = AS3_UNDEFINED;
        As3NativeCall inner = {vm, &r, 0, slot, nullptr, 0};
        native(&inner);
        vm->root_top = slot;
    }
    size_t records_in_broadcast_list(int type) {
        size_t n = 0;
        for (EventListenerList *r = vm->broadcast_lists[type]; r; r = r->next) n++;
        return n;
    }
};

TEST_F(EventsTest, TheSameListenerTwiceForOnePhaseIsOneEntryAndBothPhasesAreTwo) {
    size_t d = make("EventDispatcher");
    EXPECT_EQ(shown(add(d, "go", 0)), "undefined");
    add(d, "go", 0, false, 9);  // a duplicate: the first entry keeps its priority
    add(d, "go", 1, false, 5);
    script_dispatch(d, "go");
    EXPECT_EQ(log, (Log{"B:o0:2", "A:o0:2"})) << "the duplicate's priority 9 was ignored";
    log.clear();
    // Capture and non-capture of the same function are two entries; script dispatch on an object off any
    // display path runs only the non-capture one.
    add(d, "go", 0, true);
    EventListenerList *r = ((As3DispatcherObject *)as3_to_object(at(d)))->listeners;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->capture, nullptr);
    EXPECT_EQ(r->capture->next, nullptr);
    ASSERT_NE(r->bubble, nullptr);
    ASSERT_NE(r->bubble->next, nullptr);
    EXPECT_EQ(r->bubble->next->next, nullptr);
}

TEST_F(EventsTest, ListenersRunByPriorityThenInTheOrderTheyWereAdded) {
    size_t d = make("EventDispatcher");
    add(d, "go", 0, false, 5);
    add(d, "go", 1, false, 0);
    add(d, "go", 2, false, 5);
    add(d, "go", 3, false, 10);
    script_dispatch(d, "go");
    EXPECT_EQ(log, (Log{"D:o0:2", "A:o0:2", "C:o0:2", "B:o0:2"}));
}

As3Value record_native(As3NativeCall *call) {
    As3EventTest::current->log.push_back("closure");
    return *call->result = AS3_UNDEFINED;
}

TEST_F(EventsTest, TwoClosuresOfOneMethodAndReceiverAreOneListener) {
    size_t d = make("EventDispatcher");
    size_t receiver = make("EventDispatcher");
    As3Method *method = as3vm_new_native_method(vm, nullptr, record_native);
    size_t c1 = hold(lumo_new_method_closure(vm, at(receiver), method));
    size_t c2 = hold(lumo_new_method_closure(vm, at(receiver), method));
    ASSERT_NE(at(c1), at(c2));
    call(as3_EventDispatcher_addEventListener, held(d), {Arg("go"), held(c1)});
    call(as3_EventDispatcher_addEventListener, held(d), {Arg("go"), held(c2)});
    script_dispatch(d, "go");
    EXPECT_EQ(log, (Log{"closure"}));
    call(as3_EventDispatcher_removeEventListener, held(d), {Arg("go"), held(c2)});
    EXPECT_EQ(shown(has(d, "go")), "false");
    log.clear();
    script_dispatch(d, "go");
    EXPECT_TRUE(log.empty());
}

TEST_F(EventsTest, AListenerRemovedByAnEarlierOneOfTheSameDispatchIsNotCalled) {
    size_t d = make("EventDispatcher");
    add(d, "go", 0);
    add(d, "go", 1);
    hooks[0] = [&](As3NativeCall *) { remove(d, "go", 1); };
    script_dispatch(d, "go");
    EXPECT_EQ(log, (Log{"A:o0:2"}));
}

// What runs when the first listener of a chain adds listener 2 at a lower priority, with one or two live
// listeners, under both settings of the dispatch switch.
TEST_F(EventsTest, TheDispatchSwitchStopsAChainThatHeldOneLiveListener) {
    struct Case {
        uint32_t switch_on;
        bool two_live;
        Log expected;
    } cases[] = {
        {1, false, {"A:o0:2"}},
        {0, false, {"A:o0:2", "C:o0:2"}},
        {1, true, {"A:o0:2", "B:o0:2", "C:o0:2"}},
        {0, true, {"A:o0:2", "B:o0:2", "C:o0:2"}},
    };
    uint32_t saved = lumo_behavior_event_dispatch;
    for (const Case &k : cases) {
        vm->root_top = held_base;
        listener_index.clear();
        lumo_purge_dead_listeners(vm);
        lumo_behavior_event_dispatch = k.switch_on;
        size_t d = make("EventDispatcher");
        add(d, "go", 0, false, 10);
        if (k.two_live) add(d, "go", 1, false, 5);
        hooks[0] = [&, d](As3NativeCall *) { add(d, "go", 2, false, 0); };
        log.clear();
        script_dispatch(d, "go");
        EXPECT_EQ(log, k.expected) << "switch " << k.switch_on << " two live " << k.two_live;
        hooks[0] = nullptr;
    }
    lumo_behavior_event_dispatch = saved;
}

TEST_F(EventsTest, BroadcastsSkipWhatWasAddedDuringThemAndHearTheStageFirst) {
    size_t a = make("EventDispatcher");
    size_t b = make("EventDispatcher");
    add(a, "enterFrame", 0);
    hooks[0] = [&](As3NativeCall *) {
        add(a, "enterFrame", 1);  // a new entry of a reached record
        add(b, "enterFrame", 2);  // a new record, reached but not called
    };
    lumo_broadcast_event(vm, AS3_EVENT_ENTER_FRAME);
    EXPECT_EQ(log, (Log{"A:o0:2"}));
    hooks[0] = nullptr;
    log.clear();
    lumo_broadcast_event(vm, AS3_EVENT_ENTER_FRAME);
    EXPECT_EQ(log, (Log{"A:o0:2", "B:o0:2", "C:o1:2"}));

    // activate: the stage's record goes to the head of the list whatever the order of registration.
    log.clear();
    add(a, "activate", 3);
    size_t s = stage();
    add(s, "activate", 4);
    add(b, "activate", 5);
    lumo_broadcast_event(vm, AS3_EVENT_ACTIVATE);
    EXPECT_EQ(log, (Log{"E:stage:2", "D:o0:2", "F:o1:2"}));
}

TEST_F(EventsTest, HasEventListenerOfABroadcastTypeAnswersForThisObjectOnly) {
    size_t a = make("EventDispatcher");
    size_t b = make("EventDispatcher");
    add(a, "enterFrame", 0);
    EXPECT_EQ(shown(has(a, "enterFrame")), "true");
    EXPECT_EQ(shown(has(b, "enterFrame")), "false");
    remove(a, "enterFrame", 0);
    EXPECT_EQ(shown(has(a, "enterFrame")), "false");
}

TEST_F(EventsTest, StopFlagsPersistAcrossABroadcast) {
    size_t a = make("EventDispatcher");
    size_t b = make("EventDispatcher");
    add(a, "render", 0);
    add(a, "render", 1);
    add(b, "render", 2);
    add(b, "render", 3);
    // stopPropagation changes nothing in a broadcast; stopImmediatePropagation stops every later chain
    // after its first call.
    hooks[0] = [&](As3NativeCall *c) { on_event(c, as3_Event_stopPropagation); };
    lumo_broadcast_event(vm, AS3_EVENT_RENDER);
    EXPECT_EQ(log, (Log{"A:o0:2", "B:o0:2", "C:o1:2", "D:o1:2"}));
    log.clear();
    hooks[0] = [&](As3NativeCall *c) { on_event(c, as3_Event_stopImmediatePropagation); };
    lumo_broadcast_event(vm, AS3_EVENT_RENDER);
    EXPECT_EQ(log, (Log{"A:o0:2", "C:o1:2"}));
}

TEST_F(EventsTest, ABroadcastRecordWhoseTargetWasCollectedIsSkippedAndFreed) {
    size_t a = make("EventDispatcher");
    size_t b = make("EventDispatcher");
    add(a, "enterFrame", 0);
    add(b, "enterFrame", 1);
    ASSERT_EQ(records_in_broadcast_list(AS3_EVENT_ENTER_FRAME), 2u);
    // What a completed marking leaves when a's only hold was weak: its target handle holds none.
    *vm->broadcast_lists[AS3_EVENT_ENTER_FRAME]->target = AS3_NONE;
    lumo_broadcast_event(vm, AS3_EVENT_ENTER_FRAME);
    EXPECT_EQ(log, (Log{"B:o1:2"}));
    lumo_purge_dead_listeners(vm);
    EXPECT_EQ(records_in_broadcast_list(AS3_EVENT_ENTER_FRAME), 1u);
}

TEST_F(EventsTest, NewTypeNamesRunOutAfter122) {
    size_t d = make("EventDispatcher");
    for (int i = 0; i < 122; i++) {
        std::string type = "custom" + std::to_string(i);
        ASSERT_EQ(shown(add(d, type.c_str(), 0)), "undefined") << i;
    }
    EXPECT_EQ(shown(add(d, "oneTooMany", 0)), "!IllegalOperationError");
    EXPECT_EQ(shown(has(d, "oneTooMany")), "false");
    EXPECT_EQ(shown(add(d, "custom7", 1)), "undefined") << "a name already seen keeps its number";
    EXPECT_EQ(shown(add(d, "click", 1)), "undefined") << "well-known names need no number";
}

TEST_F(EventsTest, ArgumentsAreCheckedAndWillTriggerIsRefused) {
    size_t d = make("EventDispatcher");
    EXPECT_EQ(shown(call(as3_EventDispatcher_willTrigger, held(d), {Arg("go")})), "!IllegalOperationError");
    EXPECT_EQ(shown(call(as3_EventDispatcher_willTrigger, held(d), {})), "!TypeError");
    EXPECT_EQ(shown(call(as3_EventDispatcher_addEventListener, held(d), {Arg("go"), Arg(3)})), "!TypeError");
    EXPECT_EQ(shown(call(as3_EventDispatcher_addEventListener, held(d), {Arg("go")})), "!TypeError");
    EXPECT_EQ(shown(call(as3_EventDispatcher_dispatchEvent, held(d), {})), "!TypeError");
    EXPECT_EQ(shown(call(as3_EventDispatcher_dispatchEvent, held(d), {held(d)})), "!TypeError");
}

TEST_F(EventsTest, AListenersErrorIsReportedAndTheOthersStillRun) {
    WarningLog warnings;
    size_t d = make("EventDispatcher");
    add(d, "go", 0);
    add(d, "go", 1);
    hooks[0] = [&](As3NativeCall *c) { as3vm_throw_error(c->vm, AS3_RANGE_ERROR); };
    Outcome o = script_dispatch(d, "go");
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(log, (Log{"A:o0:2", "B:o0:2"}));
    ASSERT_EQ(warnings.reports.size(), 1u);
    EXPECT_EQ(warnings.reports[0].code, 202);
}

TEST_F(EventsTest, DispatchEventAnswersFalseOnceTheDefaultWasPrevented) {
    size_t d = make("EventDispatcher");
    add(d, "go", 0);
    hooks[0] = [&](As3NativeCall *c) { on_event(c, as3_Event_preventDefault); };
    EXPECT_EQ(shown(script_dispatch(d, "go", false, true)), "false");
    EXPECT_EQ(shown(script_dispatch(d, "go", false, false)), "true") << "not cancelable";
}

TEST_F(EventsTest, AnEventDispatchedASecondTimeGoesOutAsItsClone) {
    size_t d = make("EventDispatcher");
    size_t e = make("Event", {Arg("go")});
    std::vector<As3Value> heard;
    add(d, "go", 0);
    hooks[0] = [&](As3NativeCall *c) { heard.push_back(c->argv[1]); };
    call(as3_EventDispatcher_dispatchEvent, held(d), {held(e)});
    call(as3_EventDispatcher_dispatchEvent, held(d), {held(e)});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], at(e)) << "the first dispatch hands the object itself";
    EXPECT_NE(heard[1], at(e)) << "the second its clone";
}

// ---- display paths ----

TEST_F(EventsTest, CaptureTargetAndBubblePhasesAlongADisplayPath) {
    size_t a = sprite_under_root();
    size_t b = sprite_under(a);
    size_t c = sprite_under(b);
    add(a, "go", 0, true);
    add(b, "go", 1, true);
    add(c, "go", 2);
    add(b, "go", 3);
    add(a, "go", 4);
    script_dispatch(c, "go", true);
    EXPECT_EQ(log, (Log{"A:o0:1", "B:o1:1", "C:o2:2", "D:o1:3", "E:o0:3"}));
    log.clear();
    lumo_dispatch_event(vm, node(c), 10 /* change */, 0);
    EXPECT_TRUE(log.empty()) << "no listener of change";
    // A native event of a type without bubbles reaches capture and target only.
    hooks[2] = nullptr;
    add(a, "change", 0, true);
    add(c, "change", 2);
    add(a, "change", 4);
    lumo_dispatch_event(vm, node(c), 10, 0);
    EXPECT_EQ(log, (Log{"A:o0:1", "C:o2:2"}));
}

TEST_F(EventsTest, StopPropagationEndsAfterTheObjectAndStopImmediatelyAfterTheListener) {
    size_t a = sprite_under_root();
    size_t b = sprite_under(a);
    add(b, "go", 0);
    add(b, "go", 1);
    add(a, "go", 2);
    hooks[0] = [&](As3NativeCall *c) { on_event(c, as3_Event_stopPropagation); };
    script_dispatch(b, "go", true);
    EXPECT_EQ(log, (Log{"A:o1:2", "B:o1:2"}));
    log.clear();
    hooks[0] = [&](As3NativeCall *c) { on_event(c, as3_Event_stopImmediatePropagation); };
    script_dispatch(b, "go", true);
    EXPECT_EQ(log, (Log{"A:o1:2"}));
}

TEST_F(EventsTest, ANativeEventWithNoLiveListenerOnItsPathMakesNoObject) {
    size_t a = sprite_under_root();
    size_t b = sprite_under(a);
    size_t c = sprite_under(b);
    add(a, "removed", 0);
    remove(a, "removed", 0);  // a removed entry is no live listener
    LumoMouseEventRecord mouse = {10, 20, 0};
    uint64_t before = allocation_mark();
    int32_t found = 1;
    lumo_dispatch_mouse_event(vm, &mouse, node(c), 36 /* mouseDown */, nullptr, 1, &found);
    EXPECT_EQ(lumo_dispatch_event(vm, node(c), 20 /* removed */, 1), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(allocation_mark(), before);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventsTest, ANodeLookedAtWithoutLiveListenersIsNotCalledEvenWhenOneIsAddedMeanwhile) {
    size_t a = sprite_under_root();
    size_t b = sprite_under(a);
    size_t c = sprite_under(b);
    // a listens in capture; b and c are looked at first and found without listeners.
    add(a, "mouseDown", 0, true);
    hooks[0] = [&](As3NativeCall *) {
        add(c, "mouseDown", 1);
        add(b, "mouseDown", 2);
    };
    LumoMouseEventRecord mouse = {10, 20, 0};
    int32_t found = 0;
    lumo_dispatch_mouse_event(vm, &mouse, node(c), 36, nullptr, 1, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(log, (Log{"A:o0:1"}));
}

TEST_F(EventsTest, OnlyTheNinetyNineNearestAncestorsTakePart) {
    size_t top = sprite_under_root();
    size_t parent = top;
    std::vector<size_t> chain{top};
    for (int i = 1; i < 150; i++) chain.push_back(parent = sprite_under(parent));
    size_t target = chain.back();
    size_t near = chain[150 - 100];  // the 99th ancestor
    size_t far = chain[150 - 101];   // the 100th
    add(near, "click", 0, true);
    add(far, "click", 1, true);
    add(target, "click", 2);
    lumo_dispatch_event(vm, node(target), 30 /* click */, 1);
    EXPECT_EQ(log, (Log{"A:o" + std::to_string(near) + ":1", "C:o" + std::to_string(target) + ":2"}));
}

TEST_F(EventsTest, ANodeRemovedByTheTimelineStillBubblesNativeEventsButScriptOnlyReachesItself) {
    size_t a = sprite_under_root();
    size_t b = sprite_under(a);
    add(a, "removed", 0);
    add(b, "removed", 1);
    add(a, "go", 2);
    add(b, "go", 3);
    node(b)->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    lumo_dispatch_event(vm, node(b), 20, 1);
    EXPECT_EQ(log, (Log{"B:o1:2", "A:o0:3"}));
    log.clear();
    script_dispatch(b, "go", true);
    EXPECT_EQ(log, (Log{"D:o1:2"}));
}

TEST_F(EventsTest, MouseEventsCarryTheLocalPointTheModifiersAndTheRelatedObject) {
    size_t a = sprite_under_root();
    node(a)->matrix[4] = 100;  // tx
    node(a)->matrix[5] = 50;   // ty
    size_t other = sprite_under_root();
    player->modifier_keys[1] = 1;  // control
    std::string seen;
    add(a, "mouseOver", 0);
    hooks[0] = [&](As3NativeCall *c) {
        As3EventObject *e = (As3EventObject *)as3_to_object(c->argv[1]);
        seen = std::to_string((int)e->payload.local_x) + "," + std::to_string((int)e->payload.local_y) +
               " ctrl=" + std::to_string(e->payload.control_key) + " related=" +
               name_of(as3vm_load_slot(vm, c->argv[1], AS3_EVENT_SLOT_RELATED));
    };
    LumoMouseEventRecord mouse = {130, 70, 0};
    lumo_dispatch_mouse_event(vm, &mouse, node(a), 39, node(other), 1, nullptr);
    EXPECT_EQ(seen, "30,20 ctrl=1 related=o" + std::to_string(other));
}

TEST_F(EventsTest, TextInputBecomesATextEventAndKeepsCharactersAboveTheBasicPlane) {
    size_t a = sprite_under_root();
    std::string text;
    add(a, "textInput", 0);
    hooks[0] = [&](As3NativeCall *c) {
        int32_t n = 0;
        const lumo_char16 *u = as3vm_string_units(as3vm_load_slot(vm, c->argv[1], AS3_EVENT_SLOT_RELATED), &n);
        text = as3_test_utf8(u, n);
        EXPECT_EQ(as3vm_class_of_object(c->argv[1]), cls("TextEvent"));
    };
    lumo_dispatch_keyboard_event(vm, node(a), 55, 0, 'q', 0, nullptr);
    EXPECT_EQ(text, "q");
    lumo_dispatch_keyboard_event(vm, node(a), 55, 0, 0x1F600, 0, nullptr);
    EXPECT_EQ(text, "\xF0\x9F\x98\x80") << "one character, as its surrogate pair";
}

// ---- purge and finalisation ----

TEST_F(EventsTest, ThePurgeFreesRemovedEntriesAndTheFinaliserTheRecords) {
    size_t d = make("EventDispatcher");
    add(d, "go", 0);
    add(d, "go", 1);
    add(d, "stop", 2);
    remove(d, "go", 0);
    As3DispatcherObject *o = (As3DispatcherObject *)as3_to_object(at(d));
    EventListenerList *go = o->listeners->next;  // newest record first
    ASSERT_EQ(as3_test_show(go->type), "go");
    EXPECT_NE(go->dirty_link, 0u) << "removal queues the record";
    ASSERT_NE(go->bubble->next, nullptr) << "and unlinks nothing";
    lumo_purge_dead_listeners(vm);
    EXPECT_EQ(go->dirty_link, 0u);
    EXPECT_EQ(go->bubble->next, nullptr);
    EXPECT_EQ(vm->dirty_listeners, 1u);
    // A finalised dispatcher's records go; one still on the dirty chain goes with the next purge.
    remove(d, "stop", 2);
    as3_EventDispatcher_finalize(vm, at(d));
    EXPECT_EQ(o->listeners, nullptr);
    EXPECT_NE(vm->dirty_listeners, 1u);
    lumo_purge_dead_listeners(vm);
    EXPECT_EQ(vm->dirty_listeners, 1u);
}

As3Value heard_native(As3NativeCall *call) {
    As3EventTest::current->log.push_back("heard");
    return *call->result = AS3_UNDEFINED;
}

// Listeners held by nothing but the dispatcher: a weak one goes with the next completed marking and is
// never called again; a strong one lives as long as its dispatcher.
TEST_F(EventsTest, AWeakListenerGoesAtTheNextCompletedMarking) {
    struct Case {
        bool weak;
        bool display;  // the dispatcher is a Sprite on the stage, reached through the display tree
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case &k : cases) {
        bool weak = k.weak;
        vm->root_top = held_base;
        listener_index.clear();
        log.clear();
        size_t d = k.display ? sprite_under_root() : make("EventDispatcher");
        size_t f = hold(Arg::function(heard_native).make(vm));
        call(as3_EventDispatcher_addEventListener, held(d),
             {Arg("go"), held(f), Arg(AS3_FALSE), Arg(0), Arg(weak ? AS3_TRUE : AS3_FALSE)});
        script_dispatch(d, "go");
        EXPECT_EQ(log, (Log{"heard"})) << "while held, weak " << weak;
        held_base[f] = AS3_UNDEFINED;  // from now on only the dispatcher holds it
        // A young object that the collection's first tenure copies still counts as live for that marking.
        lumo_gc_collect_twice(vm);
        log.clear();
        script_dispatch(d, "go");
        EXPECT_EQ(log.size(), weak ? 0u : 1u) << "weak " << weak << " display " << k.display;
        EXPECT_EQ(shown(has(d, "go")), weak ? "false" : "true");
        lumo_purge_dead_listeners(vm);
        EventListenerList *r = ((As3DispatcherObject *)as3_to_object(at(d)))->listeners;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->bubble == nullptr, weak) << "the purge frees the collected entry";
    }
}

// An enterFrame listener keeps its object and itself alive; a weakly held one lets both go, and the
// broadcast then skips the record until the purge frees it.
TEST_F(EventsTest, AStrongBroadcastListenerKeepsItsTargetAndAWeakOneDoesNot) {
    for (bool weak : {false, true}) {
        lumo_free_all_listeners(vm);
        log.clear();
        size_t d = make("EventDispatcher");
        size_t f = hold(Arg::function(heard_native).make(vm));
        call(as3_EventDispatcher_addEventListener, held(d),
             {Arg("enterFrame"), held(f), Arg(AS3_FALSE), Arg(0), Arg(weak ? AS3_TRUE : AS3_FALSE)});
        held_base[d] = held_base[f] = AS3_UNDEFINED;  // nothing else holds the object and its listener now
        lumo_gc_collect_twice(vm);
        lumo_broadcast_event(vm, AS3_EVENT_ENTER_FRAME);
        EXPECT_EQ(log.size(), weak ? 0u : 1u) << "weak " << weak;
        lumo_purge_dead_listeners(vm);
        EXPECT_EQ(records_in_broadcast_list(AS3_EVENT_ENTER_FRAME), weak ? 0u : 1u) << "weak " << weak;
    }
}

TEST_F(EventsTest, EventToStringIsExact) {
    size_t e = make("Event", {Arg("go")});
    EXPECT_EQ(shown(call(as3_Event_toString, held(e))), "[Event type=\"go\" bubbles=false cancelable=false eventPhase=2]");
}

}  // namespace

// ---- display events of a movie ----

namespace {

using swfw::Bytes;

struct DisplayEventMovie : PlayerFixture {
    static std::string traced;
    static void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
        traced.append(text, (size_t)bytes).push_back('\n');
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        traced.clear();
        LumoSetTraceCallbackUTF8(on_trace, nullptr);
    }
};
std::string DisplayEventMovie::traced;

// A class EventWatcher over MovieClip whose constructor calls super() and then listens on itself, through
// a method closure, for each of the eight display events, tracing "type phase"; SymbolA over it, linked to
// a sprite of the movie (with a shape on its own timeline), sets its name after super(); the document
// class's first frame script runs addChild(new SymbolA()) and its second removes it again. With linked
// false, SymbolA is linked to no symbol: the same class over a sprite made by script.
Bytes watcher_movie(bool linked) {
    using namespace abc;
    Block b;
    uint32_t movie_clip = b.package_qname("flash.display", "MovieClip");
    uint32_t watcher = b.public_qname("EventWatcher"), symbol = b.public_qname("SymbolA");
    uint32_t main = b.public_qname("Main");
    uint32_t on_event = b.public_qname("onEvent"), frame1 = b.public_qname("frame1");
    uint32_t trace = b.public_qname("trace");

    MethodInfo one_argument;
    one_argument.params = {0};
    uint32_t listener = b.method(one_argument);
    Code handler;
    handler.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, trace);
    handler.op(op::getlocal_1).op(op::getproperty, b.public_qname("type"));
    handler.op(op::pushstring, b.string(" ")).op(op::add);
    handler.op(op::getlocal_1).op(op::getproperty, b.public_qname("eventPhase")).op(op::add);
    handler.op(op::callpropvoid, trace, 1).op(op::returnvoid);
    b.body(listener, handler, 6, 2, 0, 1);

    Code listen;
    listen.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    for (const char *type : {"enterFrame", "exitFrame", "added", "addedToStage", "frameConstructed", "removed",
                             "removedFromStage", "render"})
        listen.op(op::getlocal_0).op(op::pushstring, b.string(type)).op(op::getlocal_0).op(op::getproperty, on_event)
            .op(op::callpropvoid, b.public_qname("addEventListener"), 2);
    listen.op(op::returnvoid);
    Instance w;
    w.name = watcher;
    w.super_name = movie_clip;
    w.flags = 0;
    w.iinit = b.method_with_body(listen, 6, 1, 0, 1);
    w.traits = {Trait::method(on_event, listener)};
    b.script_class(w);

    Code named;
    named.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    named.op(op::getlocal_0).op(op::pushstring, b.string("symbolA")).op(op::setproperty, b.public_qname("name"));
    named.op(op::returnvoid);
    Instance s;
    s.name = symbol;
    s.super_name = watcher;
    s.iinit = b.method_with_body(named, 6, 1, 0, 1);
    b.script_class(s);

    Code first;
    first.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::findpropstrict, symbol)
        .op(op::constructprop, symbol, 0).op(op::callpropvoid, b.public_qname("addChild"), 1).op(op::returnvoid);
    uint32_t frame2 = b.public_qname("frame2");
    Code second;
    second.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::getlocal_0)
        .op(op::pushstring, b.string("symbolA")).op(op::callproperty, b.public_qname("getChildByName"), 1)
        .op(op::callpropvoid, b.public_qname("removeChild"), 1).op(op::returnvoid);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.op(op::getlocal_0).op(op::pushbyte, 0).op(op::getlocal_0).op(op::getproperty, frame1).op(op::pushbyte, 1)
        .op(op::getlocal_0).op(op::getproperty, frame2).op(op::callpropvoid, b.public_qname("addFrameScript"), 4)
        .op(op::returnvoid);
    Instance m;
    m.name = main;
    m.super_name = movie_clip;
    m.iinit = b.method_with_body(ctor, 6, 1, 0, 1);
    m.traits = {Trait::method(frame1, b.method_with_body(first, 4, 1, 0, 1)),
                Trait::method(frame2, b.method_with_body(second, 4, 1, 0, 1))};
    b.script_class(m);

    swfw::Movie movie;
    movie.add(swfw::file_attributes()).add(swfw::do_abc(b.bytes()));
    swfw::Shape box;
    box.fills = {swfw::Fill::solid(swfw::Color(10, 20, 30))};
    box.rectangle(0, 0, 200, 200, 0, 1);
    movie.add(swfw::DefineShape(1, 2, swfw::Rect::pixels(0, 0, 10, 10), box).tag());
    swfw::DefineSprite sprite(1);
    sprite.add(swfw::PlaceObject(1, 2).tag()).add(swfw::show_frame());
    movie.add(sprite);
    if (linked) movie.add(swfw::symbol_class({{1, "SymbolA"}, {0, "Main"}}));
    else movie.add(swfw::symbol_class({{0, "Main"}}));
    movie.add(swfw::show_frame()).add(swfw::show_frame());
    return movie.bytes();
}

// SymbolA hears added once, at the target, before addedToStage, whether linked to a symbol (whose own
// timeline is placed while it is made) or made by script over a plain sprite; at the next tick its
// enterFrame, and removed and removedFromStage once each.
TEST_F(DisplayEventMovie, AnObjectAScriptMakesAndAddsHearsAddedOnceBeforeAddedToStage) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked to a symbol" : "made by script");
        traced.clear();
        Lumo *p = create(watcher_movie(linked));
        ASSERT_NE(p, nullptr);
        LumoPlayerDebugSetTime(p, 1.0);
        ASSERT_EQ(LumoPlayerInitializeAndTickRS(p), 0) << (errors().empty() ? "" : errors()[0]);
        EXPECT_EQ(traced, "added 2\naddedToStage 2\n");
        traced.clear();
        LumoPlayerDebugSetTime(p, 1.0 + p->frame_period);
        LumoPlayerTickRS(p);
        EXPECT_EQ(traced, "enterFrame 2\nremoved 2\nremovedFromStage 2\n");
        EXPECT_EQ(errors(), std::vector<std::string>{});
        destroy(p);
    }
}

}  // namespace
