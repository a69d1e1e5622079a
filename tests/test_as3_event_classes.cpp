// The event classes, Timer and LoaderInfo through the native-call interface: construction and defaults,
// clones, the flag accessors, the constructors' argument orders, stage coordinates, the text forms,
// formatToString, the timer's arithmetic per tick, and the refused members.
#include <gtest/gtest.h>

#include <cmath>

#include "as3_event_test.h"
#include "as3vm_interp.h"
#include "lumo_player.h"

// Calls the event, Timer and LoaderInfo natives directly and compares results mostly as text,
// where a thrown error reads as "!" and its name. Objects are handled by index: make, hold and
// keep return one, held passes the object to a call and at reads its current value. Payload
// fields, slots and the timer record are also read or written directly where an accessor alone
// would not settle a case. The timer tests advance time by hand, and their listeners write tick
// numbers into the shared log, which the expectations then compare in order.
AS3_NATIVE(as3_Event_get_eventPhase);
AS3_NATIVE(as3_Event_get_bubbles);
AS3_NATIVE(as3_Event_get_cancelable);
AS3_NATIVE(as3_Event_get_type);
AS3_NATIVE(as3_Event_clone);
AS3_NATIVE(as3_Event_isDefaultPrevented);
AS3_NATIVE(as3_Event_preventDefault);
AS3_NATIVE(as3_Event_toString);
AS3_NATIVE(as3_Event_formatToString);
AS3_NATIVE(as3_get_slot0);
AS3_NATIVE(as3_get_slot2);
AS3_NATIVE(as3_event_get_ctrlKey);
AS3_NATIVE(as3_event_get_controlKey);
AS3_NATIVE(as3_event_get_commandKey);
AS3_NATIVE(as3_MouseEvent_set_ctrlKey);
AS3_NATIVE(as3_KeyboardEvent_set_ctrlKey);
AS3_NATIVE(as3_MouseEvent_get_clickCount);
AS3_NATIVE(as3_MouseEvent_get_stageX);
AS3_NATIVE(as3_MouseEvent_get_stageY);
AS3_NATIVE(as3_event_set_relatedObject);
AS3_NATIVE(as3_TimerEvent_toString);
AS3_NATIVE(as3_TextEvent_toString);
AS3_NATIVE(as3_KeyboardEvent_toString);
AS3_NATIVE(as3_Timer_get_running);
AS3_NATIVE(as3_Timer_get_currentCount);
AS3_NATIVE(as3_Timer_set_delay);
AS3_NATIVE(as3_Timer_set_repeatCount);
AS3_NATIVE(as3_Timer_start);
AS3_NATIVE(as3_Timer_stop);
AS3_NATIVE(as3_Timer_get_delay);
AS3_NATIVE(as3_LoaderInfo_get_bytesTotal);
AS3_NATIVE(as3_LoaderInfo_get_parameters);
AS3_NATIVE(as3_EventDispatcher_dispatchEvent);

namespace {

using Log = std::vector<std::string>;

class EventClassesTest : public As3EventTest {
protected:
    // Goes through shown, so an accessor that throws fails the comparison with its error name in
    // the message instead of passing as an ordinary value.
    std::string get(As3NativeFunction native, size_t object) { return shown(call(native, held(object))); }
    // The method record a class binds to an accessor (kind 'g' getter, 's' setter), or null.
    As3Method *member(const char *class_name, const char *name, char kind) {
        As3Traits *t = cls(class_name)->instance_traits;
        // The lookup uses the qualified name's key in the instance traits, so it finds what the
        // class table declares for instances. A name that is absent gives null here and never
        // reaches the accessor arrays.
        As3Value *ref = as3vm_table_find(t->property_hash, as3_qname_key(as3_test_qname(vm, name)));
        if (!ref) return nullptr;
        uint32_t n = as3_trait_ref_number(*ref);
        // The table holds an accessor's index complemented: 0xFFFFFFFF stands for index 0 and
        // 0xFFFFFFFE for index 1. The same index serves the getters and the setters, so the kind
        // only chooses the array, and either array may be missing.
        if (kind == 'g') return t->getters ? t->getters[~n] : nullptr;
        return kind == 's' && t->setters ? t->setters[~n] : nullptr;
    }
};

TEST_F(EventClassesTest, AnEventMadeWithATypeAloneAndItsClone) {
    size_t e = make("Event", {Arg("go")});
    EXPECT_EQ(get(as3_Event_get_eventPhase, e), "2");
    EXPECT_EQ(get(as3_Event_get_bubbles, e), "false");
    EXPECT_EQ(get(as3_Event_get_cancelable, e), "false");
    EXPECT_EQ(get(as3_Event_get_type, e), "go");
    // A clone has phase 0 and no target, even when the original had one.
    size_t d = make("EventDispatcher");
    // No listener is registered, yet the dispatch still writes the target slot. That gives the
    // original a target which the clone below must not inherit.
    call(as3_EventDispatcher_dispatchEvent, held(d), {held(e)});
    EXPECT_EQ(name_of(as3vm_load_slot(vm, at(e), AS3_EVENT_SLOT_TARGET)), "o" + std::to_string(d));
    size_t c = keep(as3_Event_clone, held(e));
    EXPECT_EQ(as3vm_class_of_object(at(c)), cls("Event"));
    EXPECT_EQ(get(as3_Event_get_eventPhase, c), "0");
    EXPECT_EQ(get(as3_get_slot0, c), "undefined");
    EXPECT_EQ(get(as3_Event_get_type, c), "go");
    // An event made without its constructor has no type: it reads "null".
    size_t bare = hold(lumo_construct_instance(vm, cls("Event")));
    EXPECT_EQ(get(as3_Event_get_type, bare), "null");
}

TEST_F(EventClassesTest, PreventDefaultNeedsACancelableEvent) {
    size_t plain = make("Event", {Arg("go")});
    size_t cancelable = make("Event", {Arg("go"), Arg(AS3_FALSE), Arg(AS3_TRUE)});
    call(as3_Event_preventDefault, held(plain));
    // Both calls are made the same way; the plain event differs only in its cancelable flag, which
    // defaults to false, so its request leaves no trace.
    call(as3_Event_preventDefault, held(cancelable));
    EXPECT_EQ(get(as3_Event_isDefaultPrevented, plain), "false");
    EXPECT_EQ(get(as3_Event_isDefaultPrevented, cancelable), "true");
}

TEST_F(EventClassesTest, CtrlKeyStandsForTheControlAndTheCommandKey) {
    struct Case {
        const char *cls;
        As3NativeFunction setter;
    } cases[] = {{"MouseEvent", as3_MouseEvent_set_ctrlKey}, {"KeyboardEvent", as3_KeyboardEvent_set_ctrlKey}};
    for (const Case &k : cases) {
        size_t e = make(k.cls, {Arg("x")});
        EXPECT_EQ(get(as3_event_get_ctrlKey, e), "false");
        // One write through the setter must show up in both keys, which is why the control and the
        // command accessor are read separately.
        call(k.setter, held(e), {Arg(AS3_TRUE)});
        EXPECT_EQ(get(as3_event_get_controlKey, e), "true") << k.cls;
        EXPECT_EQ(get(as3_event_get_commandKey, e), "true") << k.cls;
        // The setter is called with false first so that the true read afterwards can come only
        // from command_key, which is then written straight into the payload.
        call(k.setter, held(e), {Arg(AS3_FALSE)});
        ((As3EventObject *)as3_to_object(at(e)))->payload.command_key = 1;
        EXPECT_EQ(get(as3_event_get_ctrlKey, e), "true") << "either key is enough";
    }
}

TEST_F(EventClassesTest, TheMouseEventConstructorReadsItsArgumentsInItsOwnOrder) {
    // type, bubbles, cancelable, localX, localY, relatedObject, ctrlKey, altKey, shiftKey, buttonDown, delta,
    // commandKey, an ignored int, clickCount as a Boolean.
    size_t e = make("MouseEvent", {Arg("click"), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(1.5), Arg(2.5), Arg(AS3_NULL),
                                   Arg(AS3_FALSE), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(AS3_TRUE), Arg(70000),
                                   Arg(AS3_TRUE), Arg(2), Arg(2)});
    // This is a copy of the payload, so it stays readable whatever later calls do to the event,
    // but it has to be assigned again to look at another event.
    As3EventPayload p = ((As3EventObject *)as3_to_object(at(e)))->payload;
    // Argument seven sets control_key and argument twelve command_key, each on its own, unlike the
    // ctrlKey setter, which writes both. Here the first is false and the second true.
    EXPECT_EQ(p.control_key, 0);
    EXPECT_EQ(p.alt_key, 1);
    EXPECT_EQ(p.button_down, 1);
    // 70000 does not fit in 16 bits; 70000 - 65536 leaves 4464.
    EXPECT_EQ(p.delta, (int16_t)70000) << "delta keeps 16 bits";
    EXPECT_EQ(p.command_key, 1);
    // The count passed was 2, but it is stored as a truth value, so it reads back as 1.
    EXPECT_EQ(get(as3_MouseEvent_get_clickCount, e), "1");
    EXPECT_EQ(p.local_x, 1.5f);
    // The defaults: bubbling, NaN local point, null related object.
    size_t d = make("MouseEvent", {Arg("over")});
    p = ((As3EventObject *)as3_to_object(at(d)))->payload;
    EXPECT_EQ(p.bubbles, 1);
    EXPECT_TRUE(std::isnan(p.local_x));
    // The constructor accepts null and stores it, so a null related object is a normal state of an
    // event even though the setter below throws for it.
    EXPECT_EQ(get(as3_get_slot2, d), "null");
    // The related object must be an InteractiveObject; null is refused by its setter.
    EXPECT_EQ(shown(call(as3_event_set_relatedObject, held(d), {Arg(AS3_NULL)})), "!TypeError");
    size_t s = make("Sprite");
    EXPECT_EQ(shown(call(as3_event_set_relatedObject, held(d), {held(s)})), "undefined");
    EXPECT_EQ(name_of(as3vm_load_slot(vm, at(d), AS3_EVENT_SLOT_RELATED)), "o" + std::to_string(s));
}

TEST_F(EventClassesTest, StageCoordinatesNeedADisplayObjectTarget) {
    size_t e = make("MouseEvent", {Arg("click"), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(3.0), Arg(4.0)});
    // localX is 3, but without a target there is nothing to convert it against, and the answer is
    // 0 rather than the local value.
    EXPECT_EQ(get(as3_MouseEvent_get_stageX, e), "0");
    size_t nan = make("MouseEvent", {Arg("click")});
    // A NaN local coordinate wins over the missing target: this event has no target either, yet it
    // answers NaN and not 0.
    EXPECT_TRUE(std::isnan(call(as3_MouseEvent_get_stageY, held(nan)).number));
    size_t s = sprite_under_root();
    node(s)->matrix[4] = 10;
    node(s)->matrix[5] = 20;
    // The target is stored directly, without a dispatch. The sprite's matrix only translates, so
    // stageX is 3 + 10 = 13 and stageY is 4 + 20 = 24.
    as3vm_store_slot(vm, at(e), AS3_EVENT_SLOT_TARGET, at(s));
    EXPECT_EQ(get(as3_MouseEvent_get_stageX, e), "13");
    EXPECT_EQ(get(as3_MouseEvent_get_stageY, e), "24");
}

TEST_F(EventClassesTest, EachClassHasItsTextForm) {
    struct Case {
        const char *cls;
        std::vector<Arg> args;
        As3NativeFunction to_string;
        const char *text;
    } cases[] = {
        {"Event", {Arg("go")}, as3_Event_toString, "[Event type=\"go\" bubbles=false cancelable=false eventPhase=2]"},
        {"TimerEvent", {Arg("timer"), Arg(AS3_TRUE)}, as3_TimerEvent_toString,
         "[TimerEvent type=\"timer\" bubbles=true cancelable=false]"},
        {"TextEvent", {Arg("link"), Arg(AS3_FALSE), Arg(AS3_TRUE), Arg("hi")}, as3_TextEvent_toString,
         "[TextEvent type=\"link\" bubbles=false cancelable=true text=\"hi\"]"},
        {"KeyboardEvent", {Arg("keyDown"), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(97), Arg(65), Arg(1), Arg(AS3_TRUE)},
         as3_KeyboardEvent_toString,
         "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 keyCode=65 "
         "keyLocation=1 ctrlKey=true altKey=false shiftKey=false]"},
        {"FocusEvent", {Arg("focusIn"), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(AS3_NULL), Arg(AS3_TRUE), Arg(9)},
         as3_Event_toString,
         "[FocusEvent type=\"focusIn\" bubbles=true cancelable=false eventPhase=2 relatedObject=null shiftKey=true "
         "keyCode=9]"},
        {"MouseEvent", {Arg("click"), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(1.5), Arg(2.0)}, as3_Event_toString,
         "[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=1.5 localY=2 stageX=0 stageY=0 "
         "relatedObject=null ctrlKey=false altKey=false shiftKey=false buttonDown=false delta=0]"},
    };
    // Event, FocusEvent and MouseEvent share one native, which chooses the fields by the object's
    // class; the other rows use their own. The timer and text forms leave out eventPhase, and
    // whole numbers print without a fraction, so 2.0 reads as 2.
    for (Case &k : cases) {
        size_t e = make(k.cls, k.args);
        EXPECT_EQ(get(k.to_string, e), k.text) << k.cls;
    }
}

TEST_F(EventClassesTest, FormatToStringNamesInternedPropertiesAndQuotesStrings) {
    size_t e = make("Event", {Arg("go")});
    // Names come from a movie's constant pool, which interns them; one that was never interned is refused.
    lumo_new_name_string(vm, "MyEvent");
    EXPECT_EQ(shown(call(as3_Event_formatToString, held(e), {Arg("MyEvent"), Arg("type"), Arg("bubbles")})),
              "[MyEvent type=\"go\" bubbles=false]");
    // With no class name not even the opening bracket is written; only the closing one remains.
    EXPECT_EQ(shown(call(as3_Event_formatToString, held(e), {})), "]");
    EXPECT_EQ(shown(call(as3_Event_formatToString, held(e), {Arg("MyEvent")})), "[MyEvent]");
    EXPECT_EQ(shown(call(as3_Event_formatToString, held(e), {Arg("MyEvent"), Arg("noSuchNameEver")})), "!TypeError");
    // "target" is a name (interned) but the property is undefined on an event never dispatched.
    EXPECT_EQ(shown(call(as3_Event_formatToString, held(e), {Arg("MyEvent"), Arg("target")})), "!TypeError");
}

// ---- Timer ----

class TimerTest : public EventClassesTest {
protected:
    // Ticks n times with the frame time, writing the tick number of each event into the log.
    void tick(int n, float seconds) {
        for (int i = 0; i < n; i++) {
            // Counted before the timers run, so an event logs the number of the tick that fired
            // it, starting at 1.
            ticks++;
            lumo_run_timers(vm, seconds);
        }
    }
    size_t timer(double delay, int repeat) {
        size_t t = make("Timer", {Arg(delay), Arg(repeat)});
        add(t, "timer", 0);
        add(t, "timerComplete", 1);
        // The listener has already pushed its usual entry when its hook runs, so the hook replaces
        // that entry instead of adding a second one. Without an entry, back() would have nothing
        // to refer to.
        hooks[0] = [this](As3NativeCall *) { log.back() = "timer@" + std::to_string(ticks); };
        hooks[1] = [this](As3NativeCall *) { log.back() = "complete@" + std::to_string(ticks); };
        return t;
    }
    // Looks the object up again on each use, because a collection can move it; don't keep the
    // pointer across calls that may allocate.
    As3TimerObject *record(size_t t) { return (As3TimerObject *)as3_to_object(at(t)); }
    // Starts at 0 in each test, since the framework builds a new fixture object for every one.
    int ticks = 0;
};

TEST_F(TimerTest, ATimerFiresAtMostOncePerTickUntilItsRepeatCount) {
    size_t t = timer(100, 3);
    call(as3_Timer_start, held(t));
    // Each tick adds 50 ms, so the 100 ms delay is reached exactly at ticks 2, 4 and 6; reaching
    // it is enough to fire. The third event meets the repeat count, timerComplete follows in the
    // same tick, and ticks 7 and 8 add nothing.
    tick(8, 0.05f);
    EXPECT_EQ(log, (Log{"timer@2", "timer@4", "timer@6", "complete@6"}));
    EXPECT_EQ(get(as3_Timer_get_running, t), "false");
    EXPECT_EQ(get(as3_Timer_get_currentCount, t), "3");
}

TEST_F(TimerTest, AShortDelayFiresEveryTickAndCarriesTheRest) {
    size_t t = timer(10, 0);
    call(as3_Timer_start, held(t));
    tick(1, 0.1f);
    EXPECT_EQ(log, (Log{"timer@1"}));
    // The tick brought 100 ms against a delay of 10, but only one event fired and only one delay
    // was subtracted, leaving 90. The expected value is multiplied in float first, as the rounding
    // could otherwise differ.
    EXPECT_DOUBLE_EQ(record(t)->accumulated, (double)(0.1f * 1000.0f) - 10);
    // No time passes in these two ticks; they fire from the carried 90 ms alone.
    tick(2, 0.0f);
    EXPECT_EQ(log, (Log{"timer@1", "timer@2", "timer@3"}));
}

TEST_F(TimerTest, RepeatCountStopAndDelayRules) {
    size_t t = timer(100, 0);
    call(as3_Timer_start, held(t));
    tick(4, 0.05f);  // two events
    EXPECT_EQ(get(as3_Timer_get_currentCount, t), "2");
    call(as3_Timer_set_repeatCount, held(t), {Arg(0)});
    EXPECT_EQ(get(as3_Timer_get_running, t), "true") << "0 never stops it";
    call(as3_Timer_set_repeatCount, held(t), {Arg(2)});
    EXPECT_EQ(get(as3_Timer_get_running, t), "false") << "a count not above currentCount stops it";
    // stop after 70 ms of 100: the time is cleared; a later start waits a whole delay.
    call(as3_Timer_set_repeatCount, held(t), {Arg(0)});
    // The repeat count is back at 0 by now, so currentCount, which already stands at 2, cannot end
    // the timer again.
    call(as3_Timer_start, held(t));
    log.clear();
    tick(1, 0.07f);
    call(as3_Timer_stop, held(t));
    EXPECT_EQ(record(t)->accumulated, 0.0);
    call(as3_Timer_start, held(t));
    // Had the first 70 ms survived the stop, this tick would reach 140 and fire. Counting from
    // zero it stays at 70, and the next 40 ms make 110.
    tick(1, 0.07f);
    EXPECT_TRUE(log.empty());
    tick(1, 0.04f);
    EXPECT_EQ(log.size(), 1u);
    // The delay: RangeError from the constructor, TypeError from the setter, for negative and NaN.
    for (double bad : {-1.0, std::nan("")}) {
        Outcome o = call(as3_Timer_set_delay, held(t), {Arg(bad)});
        EXPECT_EQ(o.error, "TypeError");
        // A refused delay leaves the earlier one in force.
        EXPECT_EQ(get(as3_Timer_get_delay, t), "100");
    }
    // The list head is held as a value the collector knows, so the comparison at the end still
    // works if building the refused Timer moves objects.
    size_t before = hold(vm->timer_list);
    As3Class *timer_class = cls("Timer");
    // The constructor is called by hand: argv[0] is the receiver's place, argv[1] the delay, and
    // the count of 1 leaves out the receiver.
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    as3vm_root_push(vm, lumo_box_number(vm, -5));
    As3Value made = AS3_NONE;
    as3vm_construct(vm, &made, timer_class->class_object, argv, 1);
    EXPECT_EQ(as3_test_error_name(vm->pending_exception), "RangeError");
    // The pending exception and the pushed arguments are both undone by hand, so that nothing
    // after this runs with an error still set or a raised stack.
    vm->pending_exception = 0;
    vm->root_top = argv;
    EXPECT_EQ(vm->timer_list, at(before)) << "a refused Timer joins no list";
}

// A stopped Timer that nothing refers to is collected and leaves the list; a running one keeps firing.
TEST_F(TimerTest, AnUnreferencedRunningTimerKeepsFiringAndAStoppedOneIsCollected) {
    size_t running = timer(10, 0);
    call(as3_Timer_start, held(running));
    size_t stopped = make("Timer", {Arg(10.0)});
    // Clearing the slots drops the test's own references while the other indices keep their
    // meaning. From here the running timer can survive only through the timer machinery itself.
    held_base[running] = AS3_UNDEFINED;
    held_base[stopped] = AS3_UNDEFINED;
    // Young objects that a collection's first tenure copies count as live for that marking: two of them.
    lumo_gc_collect_twice(vm);
    uint32_t timers = 0;
    // Null is tested apart from the object check, because the step reads next through the pointer.
    for (As3Value t = vm->timer_list; as3_is_object(t) && t != AS3_NULL; t = ((As3TimerObject *)as3_to_object(t))->next)
        timers++;
    EXPECT_EQ(timers, 1u) << "only the running Timer stays on the list";
    // Each tick brings 20 ms against a delay of 10, which still gives one event per tick. The log
    // also shows that the timer's listeners outlived the collection with it.
    tick(2, 0.02f);
    EXPECT_EQ(log, (Log{"timer@1", "timer@2"}));
}

TEST_F(TimerTest, LoaderInfoAnswersTheMovieSizeAndAFreshObjectOfParameters) {
    player->movie_size = 12345;
    size_t li = make("LoaderInfo");
    EXPECT_EQ(get(as3_LoaderInfo_get_bytesTotal, li), "12345");
    size_t p1 = keep(as3_LoaderInfo_get_parameters, held(li));
    size_t p2 = keep(as3_LoaderInfo_get_parameters, held(li));
    // Each read builds a new object, so a change made to one result cannot show in the next.
    EXPECT_NE(at(p1), at(p2));
    // Members the player does not support refuse through the table's binding.
    for (const char *name : {"frameRate", "swfVersion", "width", "content"}) {
        As3Method *getter = member("LoaderInfo", name, 'g');
        // Stops the test here if the class has no such getter, since the next line reads its
        // entry.
        ASSERT_NE(getter, nullptr) << name;
        EXPECT_EQ(shown(call(getter->entry, held(li), {}, getter)), "!IllegalOperationError") << name;
    }
    As3Method *url = member("LoaderInfo", "url", 'g');
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(shown(call(url->entry, held(li), {}, url)), "");
}

}  // namespace
