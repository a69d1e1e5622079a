// Sprite, MovieClip, Scene and FrameLabel, and Stage, on players made from SWF writer movies (a main
// timeline of two scenes and labels, a nested clip with a label, a library-free movie with ABC code):
// frame jumps by number, digit String, label and scene, the stop and play rules, frame counters, labels
// and scenes, addFrameScript, button mode and dragging, and the Stage's words, frame rate, focus and
// size; the constants of Keyboard.
#include <gtest/gtest.h>

#include <cmath>

#include "as3_native_test.h"
#include "as3vm_interp.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_flash_display.h"
#include "swf_as3vm_flash_events.h"
#include "swf_draw.h"
#include "swf_input.h"
#include "timeline_support.h"

// One list of the natives under test, so that a single macro argument can be applied to each name.
// DECLARE below turns every entry into a declaration, which is why a native that a test calls
// belongs in this list.
#define NATIVES(X)                                                                                             \
    X(as3_MovieClip_gotoAndStop) X(as3_MovieClip_gotoAndPlay) X(as3_MovieClip_get_currentFrame)               \
    X(as3_MovieClip_get_currentLabel) X(as3_MovieClip_get_currentLabels) X(as3_MovieClip_get_currentScene)    \
    X(as3_MovieClip_get_scenes) X(as3_MovieClip_get_totalFrames) X(as3_MovieClip_nextFrame)                   \
    X(as3_MovieClip_prevFrame) X(as3_MovieClip_nextScene) X(as3_MovieClip_prevScene) X(as3_MovieClip_play)    \
    X(as3_MovieClip_stop) X(as3_MovieClip_addFrameScript) X(as3_Scene_get_name) X(as3_Scene_get_numFrames)    \
    X(as3_Scene_get_labels) X(as3_Sprite_get_buttonMode) X(as3_Sprite_set_buttonMode) X(as3_Sprite_startDrag) \
    X(as3_Sprite_stopDrag) X(as3_Sprite_set_hitArea) X(as3_Sprite_get_hitArea) X(as3_Stage_get_align)         \
    X(as3_Stage_set_align) X(as3_Stage_get_scaleMode) X(as3_Stage_set_scaleMode) X(as3_Stage_get_quality)    \
    X(as3_Stage_set_quality) X(as3_Stage_get_frameRate) X(as3_Stage_set_frameRate)                            \
    X(as3_Stage_get_stageFocusRect) X(as3_Stage_get_stageWidth) X(as3_Stage_get_stageHeight)                  \
    X(as3_Stage_get_focus) X(as3_Stage_set_focus) X(as3_Stage_invalidate) X(as3_StaticText_get_text)          \
    X(as3_MorphShape_construct) X(as3_native_type_error) X(as3_EventDispatcher_addEventListener)
#define DECLARE(n) AS3_NATIVE(n);
NATIVES(DECLARE)

namespace {

using namespace swfw;
using namespace timeline;

// Counts the runs of counting_native. The fixture does not reset it, so a test that reads it sets
// it to 0 first.
int g_calls = 0;
// A function body for frame scripts and listeners. It writes undefined through call->result and
// also returns it, the shape in which a native hands back its value.
As3Value counting_native(As3NativeCall *call) {
    g_calls++;
    return *call->result = AS3_UNDEFINED;
}

// Script values that a test needs across several calls live on the VM's root stack, and the tests
// refer to them by index from held_base instead of keeping As3Value copies. The slot is read again
// at each use.
class MovieClipTest : public TimelineFixture {
protected:
    As3Vm *vm = nullptr;
    // The top of the root stack right after the movie started, so index 0 is the first value a
    // test holds.
    As3Value *held_base = nullptr;

    // A main timeline of 14 frames in scenes One (frames 0-9) and Two (10-13), labels "start" on frame 1
    // and "second" on frame 10, and a clip "clip" of four frames with the label "mid" on its second frame.
    void SetUp() override {
        TimelineFixture::SetUp();
        Movie m;
        m.add(file_attributes()).add(do_abc(placeholder_abc()));
        // Scene starts and label frames count from 0 here, while the goto natives count from 1:
        // "second" on 10 is frame 11 to a script, the first frame of Two.
        m.add(define_scene_and_frame_label_data({{0, "One"}, {10, "Two"}}, {{1, "start"}, {10, "second"}}));
        m.add(square(1));
        DefineSprite clip(10);
        // A label belongs to the frame that the next show_frame closes, so "mid" after the first
        // show_frame lands on index 1.
        clip.add(show_frame()).add(frame_label("mid")).add(show_frame()).add(show_frame()).add(show_frame());
        // The clip stands at depth 1, where the tests find it with at(1). The show_frame at the
        // end closes frame 0.
        m.add(clip).add(place(1, 10, 0, "clip")).add(show_frame());
        // Starts at 1 because frame 0 is already closed; thirteen more frames make 14.
        for (int f = 1; f < 14; f++) {
            if (f == 1) m.add(frame_label("start"));
            if (f == 10) m.add(frame_label("second"));
            m.add(show_frame());
        }
        ASSERT_NE(start(m), nullptr);
        vm = player->vm;
        ASSERT_NE(vm, nullptr);
        // Taken after start(), so that whatever the start left on the root stack stays below the
        // held values.
        held_base = vm->root_top;
    }
    void TearDown() override {
        // Drops all held values at once before the base fixture tears down. vm is still null if
        // SetUp stopped at an earlier assertion.
        if (vm) vm->root_top = held_base;
        TimelineFixture::TearDown();
    }

    // Answers the index of the slot just pushed: the first value held gets 0. The index is good
    // until root_top is lowered below that slot.
    size_t hold(As3Value v) {
        as3vm_root_push(vm, v);
        return (size_t)(vm->root_top - 1 - held_base);
    }
    // There is no bounds check, so the index must come from hold() or keep() and its slot must
    // still be in use.
    As3Value value(size_t i) { return held_base[i]; }
    // Wraps the slot, not its present value: the lambda reads base[i] when the call is being
    // built, so a value stored in the slot after this line is the one passed.
    Arg held(size_t i) {
        As3Value *base = held_base;
        return Arg(std::function<As3Value(As3Vm *)>([base, i](As3Vm *) { return base[i]; }));
    }
    // Answers a description of the outcome (text, kind, number, error), not the value itself.
    // Where a later call needs the resulting object, use keep().
    Outcome call(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return as3_test_call(vm, native, std::move(self), std::move(args));
    }
    // Folds the result and the error into one string, so that one comparison checks both:
    // "undefined" for a plain return, "!TypeError" for a thrown TypeError.
    std::string shown(const Outcome &o) { return o.error.empty() ? o.text : "!" + o.error; }
    // Calls a native and holds its result.
    size_t keep(As3NativeFunction native, size_t self, std::vector<Arg> args = {}) {
        // The slot for the result is reserved below the arguments, so it stays in place when the
        // arguments are dropped.
        size_t index = hold(AS3_UNDEFINED);
        // The receiver becomes argv[0] and the arguments follow from argv[1]. The count given to
        // the native leaves the receiver out.
        As3Value *argv = vm->root_top;
        as3vm_root_push(vm, value(self));
        for (Arg &a : args) {
            As3Value v = a.make(vm);
            as3vm_root_push(vm, v);
        }
        As3Value result = AS3_UNDEFINED;
        As3NativeCall c = {vm, &result, (uint32_t)args.size(), argv, nullptr, 0};
        native(&c);
        // An exception is dropped here without a report and the slot keeps whatever result holds,
        // undefined at first. A call whose error matters goes through call().
        vm->pending_exception = 0;
        // Pops the receiver and the arguments; the top is then just above the reserved slot.
        vm->root_top = argv;
        held_base[index] = result;
        return index;
    }
    size_t root_object() { return hold(vm->root_movie); }
    size_t clip_object() { return hold(lumo_dispobj_get_as3_object(player, at(1))); }
    size_t stage_object() { return hold(as3vm_get_stage_object(vm)); }
    // Index of the frame a clip stands on once the queued jumps ran.
    int32_t after_jumps(DisplayNode *clip) {
        // The goto natives leave their jumps in a queue, so last_frame_run is read after the queue
        // has run. It counts from 0: gotoAndStop(3) ends at 2.
        lumo_process_queued_gotos(player);
        return clip->last_frame_run;
    }
    bool playing(DisplayNode *clip) { return (clip->flags_c & LUMO_NODE_C_PLAYING) != 0; }
};

TEST_F(MovieClipTest, FrameJumpsByNumberDigitsUndefinedAndLabels) {
    size_t clip = clip_object();
    // The cases run on one clip in turn, each starting from the frame where the case before it
    // left the clip.
    DisplayNode *c = at(1);
    struct Case {
        Arg frame;
        int32_t index;
    } cases[] = {{Arg(3), 2}, {Arg("4"), 3}, {Arg(AS3_UNDEFINED), 0}, {Arg(0), 0}, {Arg("mid"), 1}, {Arg(2.0), 1}};
    // The String "4" is taken as a frame number and ends at index 3. Undefined and 0 both end at
    // the first frame, and "mid" goes to the frame that carries the label.
    for (Case &k : cases) {
        EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(clip), {k.frame})), "undefined");
        EXPECT_EQ(after_jumps(c), k.index);
        EXPECT_FALSE(playing(c));
    }
    // A label the clip does not carry: the play state is still set, then TypeError.
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndPlay, held(clip), {Arg("nowhere")})), "!TypeError");
    EXPECT_TRUE(playing(c));
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(clip), {Arg("nowhere")})), "!TypeError");
    EXPECT_FALSE(playing(c));
    // The natives take one or two arguments. None at all and three both give TypeError, even
    // though the frame number 1 in the second call is a good one.
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(clip), {})), "!TypeError");
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(clip), {Arg(1), Arg("One"), Arg(3)})), "!TypeError");
}

TEST_F(MovieClipTest, SceneJumpsWorkOnTheRootOnly) {
    size_t root_o = root_object(), clip = clip_object();
    // With a scene given, the number counts from that scene's first frame: Two starts at index 10,
    // so its third frame is 10 + 3 - 1 = 12.
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndPlay, held(root_o), {Arg(3), Arg("tWO")})), "undefined");
    EXPECT_EQ(after_jumps(root()), 12) << "the third frame of scene Two, its name matched in any case";
    EXPECT_TRUE(playing(root()));
    // An unknown scene gives ArgumentError, where an unknown label gave TypeError. The clip below
    // gets the same error for "One", because that scene belongs to the root's timeline.
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndPlay, held(root_o), {Arg(1), Arg("Three")})), "!ArgumentError");
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndPlay, held(clip), {Arg(1), Arg("One")})), "!ArgumentError");
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(root_o), {Arg("second"), Arg("One")})), "undefined")
        << "a String frame ignores the scene";
    EXPECT_EQ(after_jumps(root()), 10);
    // As the number 2 this would have meant index 11, the second frame of Two. As the String "2"
    // it ends at index 1.
    EXPECT_EQ(shown(call(as3_MovieClip_gotoAndStop, held(root_o), {Arg("2"), Arg("Two")})), "undefined");
    EXPECT_EQ(after_jumps(root()), 1) << "digits go to that frame of the whole timeline";
}

TEST_F(MovieClipTest, CountersLabelsAndScenesOfTheRoot) {
    size_t root_o = root_object();
    // Frame 12 of the whole timeline is index 11. Scene Two starts at index 10, so the frame
    // within the scene is 11 - 10 + 1 = 2.
    call(as3_MovieClip_gotoAndStop, held(root_o), {Arg(12)});
    after_jumps(root());
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentFrame, held(root_o))), "2") << "frame 12 is the second of Two";
    size_t scene = keep(as3_MovieClip_get_currentScene, root_o);
    EXPECT_EQ(shown(call(as3_Scene_get_name, held(scene))), "Two");
    // Two runs from index 10 to the end of the 14 frames: 14 - 10 = 4.
    EXPECT_EQ(shown(call(as3_Scene_get_numFrames, held(scene))), "4");
    // The label sits on index 10 and the root stands on 11: the current label is the last one at
    // or before the current frame.
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentLabel, held(root_o))), "second");
    EXPECT_EQ(shown(call(as3_MovieClip_get_totalFrames, held(root_o))), "14");
    EXPECT_EQ(call(as3_MovieClip_get_scenes, held(root_o)).kind, "Array");
    call(as3_MovieClip_gotoAndStop, held(root_o), {Arg(1)});
    after_jumps(root());
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentLabel, held(root_o))), "null") << "before the first label";
    // nextScene in the last scene restarts it and plays; prevScene in the first restarts the first.
    call(as3_MovieClip_gotoAndStop, held(root_o), {Arg(13)});
    after_jumps(root());
    call(as3_MovieClip_nextScene, held(root_o));
    EXPECT_EQ(after_jumps(root()), 10);
    EXPECT_TRUE(playing(root()));
    // Index 3 lies in One, the first scene, so there is no scene to go back to.
    call(as3_MovieClip_gotoAndStop, held(root_o), {Arg(4)});
    after_jumps(root());
    call(as3_MovieClip_prevScene, held(root_o));
    EXPECT_EQ(after_jumps(root()), 0);
}

TEST_F(MovieClipTest, StepsStopTheClipAndARemovedClipOnlyStops) {
    size_t clip = clip_object();
    DisplayNode *c = at(1);
    // Starts the clip playing, so that the stop made by prevFrame can be seen.
    call(as3_MovieClip_gotoAndPlay, held(clip), {Arg(1)});
    after_jumps(c);
    call(as3_MovieClip_prevFrame, held(clip));
    EXPECT_EQ(after_jumps(c), 0) << "the first frame stays the first";
    EXPECT_FALSE(playing(c));
    call(as3_MovieClip_nextFrame, held(clip));
    EXPECT_EQ(after_jumps(c), 1);
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentLabel, held(clip))), "mid");
    call(as3_MovieClip_nextFrame, held(clip));
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentLabel, held(clip))), "mid") << "the nearest earlier label";
    EXPECT_EQ(shown(call(as3_MovieClip_get_totalFrames, held(clip))), "4");
    // Sets the removed flag by hand and leaves the node in place, so its state can still be read
    // after each call.
    c->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    call(as3_MovieClip_play, held(clip));
    EXPECT_FALSE(playing(c)) << "play() does nothing on a removed clip";
    // Set directly, because play() has just been shown to leave this flag alone on a removed clip.
    c->flags_c |= LUMO_NODE_C_PLAYING;
    call(as3_MovieClip_stop, held(clip));
    EXPECT_FALSE(playing(c)) << "stop() still stops";
    // Runs the queue before taking the index, so that a jump left over from nextFrame is not taken
    // for one made by gotoAndStop(4).
    int32_t before = after_jumps(c);
    call(as3_MovieClip_gotoAndStop, held(clip), {Arg(4)});
    EXPECT_EQ(after_jumps(c), before);
    c->flags_b &= (uint8_t)~LUMO_NODE_B_TIMELINE_REMOVED;
}

TEST_F(MovieClipTest, AClipOfTheMainMovieAnswersAOneSceneArray) {
    size_t clip = clip_object();
    Outcome scenes = call(as3_MovieClip_get_scenes, held(clip));
    EXPECT_EQ(scenes.kind, "Array");
    // An Array is shown with its elements in brackets, so "[object]" means exactly one object and
    // "[]" means none.
    EXPECT_EQ(scenes.text, "[object]");
    size_t labels = keep(as3_MovieClip_get_currentLabels, clip);
    EXPECT_EQ(as3_test_show(value(labels)), "[object]") << "the clip's one label";
    // A clip made by script has no timeline of its own: one scene of one frame, no labels.
    size_t made = hold(AS3_UNDEFINED);
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value object = AS3_NONE;
    as3vm_construct(vm, &object, vm->well_known.movie_clip->class_object, argv, 0);
    vm->root_top = argv;
    held_base[made] = object;
    EXPECT_EQ(shown(call(as3_MovieClip_get_scenes, held(made))), "[object]") << "the one-frame scene";
    EXPECT_EQ(shown(call(as3_MovieClip_get_currentLabels, held(made))), "[]");
    EXPECT_EQ(shown(call(as3_MovieClip_get_totalFrames, held(made))), "1");
}

TEST_F(MovieClipTest, AddFrameScriptTakesPairsAndStopsAtTheFirstBadOne) {
    size_t clip = clip_object();
    DisplayNode *c = at(1);
    Arg f = Arg::function(counting_native);
    // Pairs are a frame and a function. (0, f) is stored and the lone 5 has no partner.
    EXPECT_EQ(shown(call(as3_MovieClip_addFrameScript, held(clip), {Arg(0), f, Arg(5)})), "undefined");
    ASSERT_NE(c->frame_scripts, nullptr);
    EXPECT_EQ(c->frame_scripts->next, nullptr) << "the odd last argument is ignored";
    // Pairs are handled from left to right, so (2, f) is stored before (1, "text") throws. The
    // newest pair stands at the head of the list, which is why frame 2 is read there.
    EXPECT_EQ(shown(call(as3_MovieClip_addFrameScript, held(clip), {Arg(2), f, Arg(1), Arg("text")})), "!TypeError");
    EXPECT_EQ(c->frame_scripts->frame, 2) << "the pair before the bad one stays";
    // Unlike the goto natives, this one takes no digit String as a frame.
    EXPECT_EQ(shown(call(as3_MovieClip_addFrameScript, held(clip), {Arg("1"), f})), "!TypeError");
    // The root's scripts go to the main timeline's table.
    size_t root_o = root_object();
    call(as3_MovieClip_addFrameScript, held(root_o), {Arg(3), f});
    ASSERT_NE(vm->frame_scripts, nullptr);
    // The root's table is indexed by the frame counted from 0, and a nonzero entry means that the
    // frame has a script.
    EXPECT_NE(vm->frame_scripts[3], 0u);
}

TEST_F(MovieClipTest, ButtonModeHitAreaAndDragging) {
    size_t clip = clip_object();
    DisplayNode *c = at(1);
    EXPECT_EQ(shown(call(as3_Sprite_get_buttonMode, held(clip))), "false");
    // A button state of 0 or more means button mode is on. Turning it on again keeps the 2,
    // turning it off stores -1, and turning it on from -1 starts at 0.
    c->button_state = 2;
    call(as3_Sprite_set_buttonMode, held(clip), {Arg(AS3_TRUE)});
    EXPECT_EQ(c->button_state, 2);
    call(as3_Sprite_set_buttonMode, held(clip), {Arg(AS3_FALSE)});
    EXPECT_EQ(c->button_state, -1);
    call(as3_Sprite_set_buttonMode, held(clip), {Arg(AS3_TRUE)});
    EXPECT_EQ(c->button_state, 0);
    size_t root_o = root_object();
    call(as3_Sprite_set_hitArea, held(clip), {held(root_o)});
    EXPECT_EQ(c->hit_area, root());
    call(as3_Sprite_set_hitArea, held(clip), {Arg(AS3_NULL)});
    EXPECT_EQ(shown(call(as3_Sprite_get_hitArea, held(clip))), "null");
    // The clip's bounds are its square's: (0, 0) to (10, 10); lock the centre under the mouse at (100, 50).
    LumoEvent move;
    LumoMakeEventMouseMove(&move, 100, 50);
    uint32_t result[3] = {0, 0, 0};
    LumoPlayerDispatchEventRS(player, &move, result);
    // A host entry starts from empty machine stacks: what the test held is held again.
    vm->root_top = held_base;
    // The indexes taken before the event are void once root_top is reset, so the clip is held
    // afresh; root_o must not be used after this point.
    clip = clip_object();
    // Read from the player instead of repeating 100 and 50, so the check follows whatever mapping
    // the player applied to the mouse position.
    float parent_mouse_x = player->mouse_stage[0], parent_mouse_y = player->mouse_stage[1];
    Outcome dragged = call(as3_Sprite_startDrag, held(clip), {Arg(AS3_TRUE)});
    EXPECT_EQ(dragged.error, "");
    EXPECT_EQ(player->drag_node, c);
    // Entries 4 and 5 of the matrix are the x and y translation.
    EXPECT_FLOAT_EQ(c->matrix[4], parent_mouse_x);
    EXPECT_FLOAT_EQ(c->matrix[5], parent_mouse_y);
    EXPECT_FLOAT_EQ(player->drag_offset[0], 0);
    call(as3_Sprite_stopDrag, held(clip));
    EXPECT_EQ(player->drag_node, nullptr);
    size_t r = hold(lumo_as3_new_rectangle(vm, 10, 20, 0, 0));
    call(as3_Sprite_startDrag, held(clip), {Arg(AS3_FALSE), held(r)});
    EXPECT_EQ(player->drag_bounds[0], 10);
    // Entry 3 is the bottom edge, 20 + 0 = 20; the height itself would have been 0.
    EXPECT_EQ(player->drag_bounds[3], 20);
    // An explicit null is refused, although the rectangle may be left out, as in the first
    // startDrag above.
    EXPECT_EQ(shown(call(as3_Sprite_startDrag, held(clip), {Arg(AS3_FALSE), Arg(AS3_NULL)})), "!TypeError");
}

TEST_F(MovieClipTest, StageWordsAndSize) {
    size_t s = stage_object();
    EXPECT_EQ(shown(call(as3_Stage_get_align, held(s))), "");
    call(as3_Stage_set_align, held(s), {Arg("L")});
    EXPECT_EQ(shown(call(as3_Stage_get_align, held(s))), "L");
    // A word that is no alignment clears the setting without an error.
    call(as3_Stage_set_align, held(s), {Arg("high")});
    EXPECT_EQ(shown(call(as3_Stage_get_align, held(s))), "");
    EXPECT_EQ(shown(call(as3_Stage_get_scaleMode, held(s))), "showAll");
    call(as3_Stage_set_scaleMode, held(s), {Arg("noScale")});
    EXPECT_EQ(shown(call(as3_Stage_get_scaleMode, held(s))), "noScale");
    // "low" is a quality word, yet scaleMode stores it and reads it back, while "sideways" below
    // throws TypeError.
    call(as3_Stage_set_scaleMode, held(s), {Arg("low")});
    EXPECT_EQ(shown(call(as3_Stage_get_scaleMode, held(s))), "low");
    EXPECT_EQ(shown(call(as3_Stage_set_scaleMode, held(s), {Arg("sideways")})), "!TypeError");
    call(as3_Stage_set_quality, held(s), {Arg("low")});
    // Setting the quality raises no error and changes nothing that can be read back.
    EXPECT_EQ(shown(call(as3_Stage_get_quality, held(s))), "high");
    EXPECT_EQ(shown(call(as3_Stage_get_stageFocusRect, held(s))), "true");
    EXPECT_EQ(shown(call(as3_Stage_get_stageWidth, held(s))), std::to_string(player->frame_rect[2]));
    EXPECT_EQ(shown(call(as3_Stage_get_stageHeight, held(s))), std::to_string(player->frame_rect[3]));
    call(as3_Stage_invalidate, held(s));
    EXPECT_EQ(vm->render_requested, 1u);
}

TEST_F(MovieClipTest, FrameRateAcceptsItsRangeOnly) {
    size_t s = stage_object();
    struct Case {
        double rate;
        bool accepted;
    } cases[] = {{1000, true}, {1000.5, false}, {0, false}, {1.0 / 300, true}, {std::nan(""), false}, {24.1, true}};
    for (const Case &k : cases) {
        // A refused rate must leave the stored one as it was.
        float before = player->properties.frame_rate;
        Outcome o = call(as3_Stage_set_frameRate, held(s), {Arg(k.rate)});
        EXPECT_EQ(o.error, k.accepted ? "" : "TypeError") << k.rate;
        EXPECT_EQ(player->properties.frame_rate, k.accepted ? (float)k.rate : before) << k.rate;
        // The period comes from the rate as given, in double precision, while the stored rate is
        // rounded to a float.
        if (k.accepted) EXPECT_DOUBLE_EQ(player->frame_period, 1.0 / k.rate);
    }
    // Relies on 24.1 being the last accepted case of the table.
    EXPECT_EQ(call(as3_Stage_get_frameRate, held(s)).number, (double)24.1f) << "the f32 rounding";
    EXPECT_EQ(shown(call(as3_Stage_set_frameRate, held(s), {Arg(30), Arg(1)})), "!TypeError");
}

TEST_F(MovieClipTest, StageFocusNeedsAnObjectOnTheStage) {
    size_t s = stage_object(), clip = clip_object();
    call(as3_Stage_set_focus, held(s), {held(clip)});
    EXPECT_EQ(player->focus, at(1));
    EXPECT_EQ(as3_test_show(value(clip)), call(as3_Stage_get_focus, held(s)).text);
    // Setting the focus it already has sends nothing.
    call(as3_EventDispatcher_addEventListener, held(clip), {Arg("focusIn"), Arg::function(counting_native)});
    call(as3_EventDispatcher_addEventListener, held(clip), {Arg("focusOut"), Arg::function(counting_native)});
    // Reset after the listeners are added, so that the count covers the next call alone.
    g_calls = 0;
    call(as3_Stage_set_focus, held(s), {held(clip)});
    EXPECT_EQ(g_calls, 0);
    // Takes the clip off the stage while its script object stays held, so the same object can be
    // offered for focus again below.
    lumo_remove_dispobj(player, at(1), 0, 0, 0);
    EXPECT_EQ(shown(call(as3_Stage_get_focus, held(s))), "null") << "a focused object off the stage is not reported";
    EXPECT_EQ(shown(call(as3_Stage_set_focus, held(s), {held(clip)})), "!IllegalOperationError");
    call(as3_Stage_set_focus, held(s), {Arg(AS3_NULL)});
    EXPECT_EQ(player->focus, nullptr);
}

}  // namespace
