// The global functions through the native-call interface (trace and what the host receives, isFinite,
// isNaN, parseFloat, parseInt, getTimer, getDefinitionByName and the qualified class names), and the
// movie-facing objects: Scene and FrameLabel objects of movies and sprites, the definition map, frame
// scripts and the Stage object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "lumo.h"
#include "lumo_player.h"
#include "swf_as3vm_builtins.h"
#include "swf_display_node.h"
#include "swf_timeline.h"

// Calls the native global functions directly on a test VM and compares what they return, raise or
// send to the host with expected texts. Trace output reaches the tests through the player's
// callbacks, which append to the shared g_trace log; the capture methods empty that log and
// install a callback, and the fixture's teardown removes both callbacks. The scene tests point the
// player at hand-made scene, label and character tables, build the scene list from them and read
// the resulting objects back as short strings. The last tests cover the pointer map, the frame
// script list and the Stage object, working on those structures directly.
AS3_NATIVE(as3_global_trace);
AS3_NATIVE(as3_global_isFinite);
AS3_NATIVE(as3_global_isNaN);
AS3_NATIVE(as3_global_parseFloat);
AS3_NATIVE(as3_global_parseInt);
AS3_NATIVE(as3_global_getTimer);
AS3_NATIVE(as3_global_getDefinitionByName);
AS3_NATIVE(as3_global_getQualifiedClassName);
AS3_NATIVE(as3_global_getQualifiedSuperclassName);
AS3_NATIVE(as3_Error_get_message);

namespace {

const double kNaN = std::nan("");

// ---- trace capture ----

struct TraceLog {
    // Each callback appends one element, so the length of a vector is the number of texts the host
    // received and not just the last one.
    std::vector<std::string> utf8;
    std::vector<std::u16string> utf16;
    Lumo *player = nullptr;
};
// Its address doubles as the user pointer given to the callbacks, which check that it comes back
// unchanged.
TraceLog g_trace;

void on_trace8(void *user, Lumo *player, const char *text, int32_t bytes) {
    EXPECT_EQ(user, &g_trace);
    // The byte count leaves out the terminator, so text[bytes] must be a readable zero just past
    // the text.
    EXPECT_EQ(text[bytes], 0) << "terminated";
    g_trace.player = player;
    g_trace.utf8.emplace_back(text, (size_t)bytes);
}

void on_trace16(void *user, Lumo *player, const uint16_t *text, int32_t units) {
    EXPECT_EQ(user, &g_trace);
    EXPECT_EQ(text[units], 0) << "terminated";
    g_trace.player = player;
    g_trace.utf16.emplace_back((const char16_t *)text, (size_t)units);
}

// Used both as a function value and as a conversion that fails. It raises a RangeError, so a test
// can tell whether this error reaches the caller or another takes its place.
As3Value raising(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }
// Stores the string in the call's result slot and also returns it, so both ways of delivering a
// result agree.
As3Value says_obj(As3NativeCall *call) { return *call->result = lumo_new_string_utf8(call->vm, "obj", 3); }

class As3GlobalsTest : public As3NativeTest {
protected:
    // The callbacks are set without naming a player, so they outlast a test unless cleared here; a
    // later trace would otherwise still be written to g_trace.
    void TearDown() override {
        LumoSetTraceCallbackUTF8(nullptr, nullptr);
        LumoSetTraceCallbackUTF16(nullptr, nullptr);
        As3NativeTest::TearDown();
    }
    // Emptying the log first lets one test capture several times and index from 0 each time. A
    // UTF-16 callback that is already installed stays installed.
    void capture8() {
        g_trace = TraceLog();
        LumoSetTraceCallbackUTF8(on_trace8, &g_trace);
    }
    void capture16() {
        g_trace = TraceLog();
        LumoSetTraceCallbackUTF16(on_trace16, &g_trace);
    }
    // Folds an outcome into one string for the tables: "int:16" for kind and value, "!TypeError"
    // for an error. The kind matters, since 16 as an int and 16 as a Number would otherwise read
    // the same.
    std::string typed(const Outcome &o) { return o.error.empty() ? o.kind + ":" + o.text : "!" + o.error; }
};

// One call per trace: the texts joined by spaces, no line end (a host that adds its own prints each trace
// on one line).
TEST_F(As3GlobalsTest, TraceSendsOneTextPerCallJoinedBySpaces) {
    capture8();
    Outcome o = call(as3_global_trace, AS3_UNDEFINED, {"a", 1, AS3_NULL});
    EXPECT_EQ(o.kind, "undefined");
    EXPECT_EQ(g_trace.utf8, (std::vector<std::string>{"a 1 null"}));
    EXPECT_EQ(g_trace.player, player);
    capture8();
    // A call without arguments still sends one empty text, so the host gets an event for it.
    call(as3_global_trace, AS3_UNDEFINED, {});
    EXPECT_EQ(g_trace.utf8, (std::vector<std::string>{""}));
    capture8();
    // The empty last argument still gets its separator, hence the trailing space in the expected
    // text. The object contributes what its conversion returns.
    call(as3_global_trace, AS3_UNDEFINED, {Arg::number(1.5), AS3_TRUE, AS3_UNDEFINED, Arg::convertible(says_obj), ""});
    EXPECT_EQ(g_trace.utf8, (std::vector<std::string>{"1.5 true undefined obj "}));
    // The UTF-8 callback takes precedence while installed, so it must go before the UTF-16 one can
    // receive anything.
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
    capture16();
    call(as3_global_trace, AS3_UNDEFINED, {"x", "y"});
    EXPECT_EQ(g_trace.utf16, (std::vector<std::u16string>{u"x y"}));
}

TEST_F(As3GlobalsTest, TraceNeverFails) {
    capture8();
    // The failing argument comes first to show that a placeholder stands in its place and that the
    // arguments after it are still converted and joined.
    Outcome o = call(as3_global_trace, AS3_UNDEFINED, {Arg::convertible(raising), "after"});
    EXPECT_EQ(o.error, "") << "the conversion's exception is dropped";
    EXPECT_EQ(o.kind, "undefined");
    EXPECT_EQ(g_trace.utf8, (std::vector<std::string>{"<<internalerror>> after"}));
    // Without a callback the text goes nowhere.
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
    o = call(as3_global_trace, AS3_UNDEFINED, {"unheard"});
    EXPECT_EQ(o.kind, "undefined");
}

// The limit is 16,384 units of whichever encoding the installed callback takes: 16-bit units for
// UTF-16, bytes for UTF-8. The same text can therefore be cut at different characters depending on
// the callback.
TEST_F(As3GlobalsTest, TraceTextIsCutAtItsLimit) {
    std::u16string long_text(20000, u'x');
    capture16();
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(long_text)});
    ASSERT_EQ(g_trace.utf16.size(), 1u);
    EXPECT_EQ(g_trace.utf16[0], long_text.substr(0, 16384));
    // Several texts share the limit: the one that crosses it is cut, later ones are left out.
    capture16();
    // 16,380 units and the separator make 16,381, which leaves room for three more: "abc" of
    // "abcdef". "more" finds no room and adds neither text nor a separator.
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(std::u16string(16380, u'x')), "abcdef", "more"});
    ASSERT_EQ(g_trace.utf16.size(), 1u);
    EXPECT_EQ(g_trace.utf16[0], std::u16string(16380, u'x') + u" abc");
    // Three bytes a character: the UTF-8 text stops at the last whole character within 16,384 bytes.
    std::u16string euros(6000, u'\u20AC');
    capture8();
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(euros)});
    ASSERT_EQ(g_trace.utf8.size(), 1u);
    // 5,461 characters of three bytes make 16,383; one more would end at 16,386, so the last free
    // byte stays unused.
    EXPECT_EQ(g_trace.utf8[0].size(), 16383u);
    EXPECT_EQ(g_trace.utf8[0].substr(0, 3), "\xE2\x82\xAC");
    // A pair stays whole or goes whole.
    std::u16string pairs(4096, u'a');
    pairs += u"\U0001F600";
    capture8();
    // In UTF-8 this is 4,096 + 4 + 12,288 = 16,388 bytes, so the cut falls among the trailing 'b'
    // units, four of which are lost. The surrogate pair becomes one four-byte sequence at offset
    // 4,096, not two three-byte ones.
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(pairs + std::u16string(12288, u'b'))});
    EXPECT_EQ(g_trace.utf8[0].substr(4096, 4), "\xF0\x9F\x98\x80");
    EXPECT_EQ(g_trace.utf8[0].size(), 16384u);
}

TEST_F(As3GlobalsTest, TraceChoosesUtf8AndReplacesLoneSurrogates) {
    std::u16string lone = u"a";
    // The unit is appended as a number because a high surrogate without its partner can't be
    // written as a character in a literal.
    lone += (char16_t)0xD800;
    lone += u"b";
    capture16();
    LumoSetTraceCallbackUTF8(on_trace8, &g_trace);
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(lone)});
    EXPECT_TRUE(g_trace.utf16.empty()) << "UTF-8 wins when both are installed";
    // The lone surrogate turns into U+FFFD, three bytes in UTF-8. The literal is split before "b"
    // because a hexadecimal escape would otherwise take the b as a further digit.
    EXPECT_EQ(g_trace.utf8[0], "a\xEF\xBF\xBD" "b");
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
    call(as3_global_trace, AS3_UNDEFINED, {Arg::units(lone)});
    EXPECT_EQ(g_trace.utf16[0], lone) << "the UTF-16 callback gets the units as they are";
}

// Both functions convert their argument first, so the text "5" is finite, "abc" is NaN, and null
// is not NaN while undefined is. They insist on exactly one argument. A conversion that raises a
// RangeError shows up as a TypeError, as a wrong argument count does.
TEST_F(As3GlobalsTest, NumberTests) {
    struct Case {
        const char *what;
        As3NativeFunction native;
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {"isFinite NaN", as3_global_isFinite, {Arg::number(kNaN)}, "Boolean:false"},
        {"isFinite Infinity", as3_global_isFinite, {Arg::number(HUGE_VAL)}, "Boolean:false"},
        {"isFinite -Infinity", as3_global_isFinite, {Arg::number(-HUGE_VAL)}, "Boolean:false"},
        {"isFinite of the text 5", as3_global_isFinite, {"5"}, "Boolean:true"},
        {"isFinite of a large number", as3_global_isFinite, {Arg::number(1e308)}, "Boolean:true"},
        {"isFinite of nothing", as3_global_isFinite, {}, "!TypeError"},
        {"isFinite of two", as3_global_isFinite, {1, 2}, "!TypeError"},
        {"isNaN of the text abc", as3_global_isNaN, {"abc"}, "Boolean:true"},
        {"isNaN 1", as3_global_isNaN, {1}, "Boolean:false"},
        {"isNaN undefined", as3_global_isNaN, {AS3_UNDEFINED}, "Boolean:true"},
        {"isNaN null", as3_global_isNaN, {AS3_NULL}, "Boolean:false"},
        {"isNaN of nothing", as3_global_isNaN, {}, "!TypeError"},
        {"isNaN of a raising conversion", as3_global_isNaN, {Arg::convertible(raising)}, "!TypeError"},
        // Numbers, which take the short way, against the other shapes through the unpacking.
        {"isNaN NaN", as3_global_isNaN, {Arg::number(kNaN)}, "Boolean:true"},
        {"isNaN 1.5", as3_global_isNaN, {Arg::number(1.5)}, "Boolean:false"},
        {"isNaN -0", as3_global_isNaN, {Arg::number(-0.0)}, "Boolean:false"},
        {"isNaN Infinity", as3_global_isNaN, {Arg::number(HUGE_VAL)}, "Boolean:false"},
        {"isNaN of a large int", as3_global_isNaN, {-1073741824}, "Boolean:false"},
        {"isNaN of the text 12", as3_global_isNaN, {"12"}, "Boolean:false"},
        {"isNaN of two numbers", as3_global_isNaN, {1, 2}, "!TypeError"},
        {"isNaN of two NaNs", as3_global_isNaN, {Arg::number(kNaN), Arg::number(kNaN)}, "!TypeError"},
    };
    for (Case &c : cases) EXPECT_EQ(typed(call(c.native, AS3_UNDEFINED, c.args)), c.expected) << c.what;
}

// The whole text has to be a number apart from surrounding white space, so "3.5px" is NaN instead
// of 3.5, and the empty text is 0. Hexadecimal and exponents are read too. Whole results such as
// -1500 are reported as int, others as Number.
TEST_F(As3GlobalsTest, ParseFloatIsToNumberOverTheWholeText) {
    struct Case {
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {{"3.5px"}, "Number:nan"},  {{""}, "int:0"},           {{"0x10"}, "int:16"},     {{" 12 "}, "int:12"},
        {{"-1.5e3"}, "int:-1500"},  {{"2.5"}, "Number:2.5"},   {{"Infinity"}, "Number:inf"},
        {{"abc"}, "Number:nan"},    {{AS3_NULL}, "Number:nan"}, {{"\t\n7\r"}, "int:7"},  {{}, "!TypeError"},
        {{"1", "2"}, "!TypeError"},
    };
    for (Case &c : cases) EXPECT_EQ(typed(call(as3_global_parseFloat, AS3_UNDEFINED, c.args)), c.expected) << c.expected;
}

// A number written as text and read back is the same number: String gives the shortest digits that name
// it, and parseFloat reads the nearest double to them.
TEST_F(As3GlobalsTest, RandomDoublesComeBackThroughStringAndParseFloat) {
    // The fixed seed gives the same sequence on each run, so a reported difference can be
    // reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> everyday(-1000.0, 1000.0);
    int32_t differing = 0;
    std::string first;
    for (int32_t i = 0; i < 10000; i++) {
        double x;
        // Even rounds reinterpret 64 random bits as a double, which reaches extreme exponents and
        // subnormals; odd rounds draw from the everyday range, which random bits would seldom hit.
        // Bit patterns that are NaN or infinite are skipped, as they have no digits to compare.
        if (i % 2 == 0) {
            uint64_t bits = random();
            memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x)) continue;
        } else {
            x = everyday(random);
        }
        // The argument is a function that makes the string from the VM it is handed, so the digits
        // come from the VM's own number conversion. It captures x by value.
        Arg text(std::function<As3Value(As3Vm *)>(
            [x](As3Vm *vm) { return as3vm_to_string(vm, lumo_box_number(vm, x)); }));
        Outcome o = call(as3_global_parseFloat, AS3_UNDEFINED, {text});
        // -0 is written "0": only its sign is lost.
        if (o.error.empty() && (o.number == x || (x == 0 && o.number == 0))) continue;
        // Counts each difference but keeps the text of the first alone, so a broad failure gives
        // one readable message and not thousands.
        if (differing++ == 0) first = o.text + " for " + std::to_string(x);
    }
    EXPECT_EQ(differing, 0) << "first: " << first;
}

// Reading starts at the first unit and stops at the first one that is no digit of the radix:
// "12px" is 12, but " 12" and "+5" are NaN because nothing was read. A leading minus is accepted.
TEST_F(As3GlobalsTest, ParseIntReadsDigitsFromTheFirstUnit) {
    // Without a radix, or with radix 0, a 0x prefix selects 16 and anything else is decimal, so
    // "08" is 8. With an explicit 16 the prefix isn't skipped: "0x1A" reads the 0, stops at x and
    // gives 0. Radixes 1, 37 and -1 raise a RangeError. A Number radix is reduced to 32 bits:
    // 4294967298 is 2^32 + 2, so "11" is read in base 2 and gives 3. A NaN radix counts as 0, so
    // "ff" has no decimal digit. A third argument is ignored.
    struct Case {
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {{"0x1A"}, "int:26"},       {{"-0x1A"}, "int:-26"},     {{"12px"}, "int:12"},      {{" 12"}, "Number:nan"},
        {{"08"}, "int:8"},          {{"z", 36}, "int:35"},      {{"Z", 36}, "int:35"},     {{"1", 1}, "!RangeError"},
        {{""}, "Number:nan"},       {{"ff", 16}, "int:255"},    {{"0x1A", 16}, "int:0"},   {{"+5"}, "Number:nan"},
        {{"-"}, "Number:nan"},      {{"0x"}, "Number:nan"},     {{"101", 2}, "int:5"},     {{"12", 37}, "!RangeError"},
        {{"12", 0}, "int:12"},      {{"12", -1}, "!RangeError"}, {{"123abc", 10}, "int:123"},
        {{"9007199254740993"}, "Number:9007199254740992"},       {{"2147483648"}, "int:2147483648"}, {{"4294967296"}, "Number:4294967296"},
        {{"0X10"}, "int:16"},       {{"-9", 8}, "Number:nan"},  {{"7", 8, 99}, "int:7"},   {{}, "!TypeError"},
        // A String with at most an int radix takes the short way; every other shape is unpacked.
        {{12}, "int:12"},           {{AS3_NULL}, "Number:nan"}, {{AS3_UNDEFINED}, "Number:nan"},
        {{"ff", Arg::number(16.5)}, "int:255"},                 {{"ff", Arg::number(kNaN)}, "Number:nan"},
        {{"11", Arg::number(4294967298.0)}, "int:3"},           {{"7", "8"}, "int:7"},
        {{"12", AS3_UNDEFINED}, "int:12"},                      {{"12", AS3_NULL}, "int:12"},
        {{"12", Arg::convertible(raising)}, "!TypeError"},      {{Arg::convertible(raising)}, "!TypeError"},
        {{"", 16}, "Number:nan"},   {{"-", 16}, "Number:nan"},  {{"-ff", 16}, "int:-255"},
        {{Arg::units(std::u16string{0xD83D, 0xDE00})}, "Number:nan"},
    };
    for (Case &c : cases) EXPECT_EQ(typed(call(as3_global_parseInt, AS3_UNDEFINED, c.args)), c.expected) << c.expected;
}

TEST_F(As3GlobalsTest, GetTimerCountsFromTheStartTimeAndWraps) {
    // The debug clock is in seconds and the start time in milliseconds: 12.5 s is 12,500 ms, less
    // 2,500 gives 10,000.
    player->debug_time = 12.5;
    player->start_time_ms = 2500;
    EXPECT_EQ(typed(call(as3_global_getTimer, AS3_UNDEFINED)), "int:10000");
    EXPECT_EQ(typed(call(as3_global_getTimer, AS3_UNDEFINED, {1})), "int:10000") << "a fixed time stands still";
    player->debug_time = 13.0;
    EXPECT_EQ(typed(call(as3_global_getTimer, AS3_UNDEFINED)), "int:10500");
    // The low 32 bits of the start time are 14,000, and 13,000 - 14,000 gives -1,000: the
    // difference is taken as a signed 32-bit number and may be negative.
    player->start_time_ms = 4294967296ull + 14000;  // the low 32 bits count
    EXPECT_EQ(typed(call(as3_global_getTimer, AS3_UNDEFINED)), "int:-1000");
    // Puts the debug clock back to zero, so the fixed time doesn't stay set on the player.
    player->debug_time = 0;
}

TEST_F(As3GlobalsTest, GetDefinitionByNameFindsGlobalsUnderEitherSpelling) {
    // A definition of package p.q, as a script's class would be: a global of that package's QName.
    As3Namespace *pq = as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, "p.q");
    // The QName pointer itself serves as the property key, so the definition is stored under the
    // pair of namespace and name, not under a joined string.
    As3QName *c = as3vm_make_qname_ascii(vm, pq, "C");
    As3Class *point = cls("Point");
    // Point's class object is just a convenient value to store. Both "p.q::C" and "p.q.C" have to
    // lead to this one property.
    ASSERT_TRUE(as3vm_set_property(vm, vm->global_object, (As3Value)(uintptr_t)c, point->class_object, 1));
    // An unqualified name is looked up without a package, so "Point" fails although
    // flash.geom.Point exists, and "p.C" fails because the package must match in full. Names made
    // of separators alone raise a ReferenceError like any unknown name, while a value that is no
    // String raises a TypeError.
    struct Case {
        Arg name;
        std::string expected;
    } cases[] = {
        {"p.q::C", "object"},         {"p.q.C", "object"},           {"flash.geom.Point", "object"},
        {"flash.geom::Point", "object"}, {"Object", "object"},       {"flash.utils.getTimer", "object"},
        {"Point", "!ReferenceError"}, {"p.q::D", "!ReferenceError"}, {"p.C", "!ReferenceError"},
        {"", "!ReferenceError"},      {".", "!ReferenceError"},      {"::", "!ReferenceError"},
        {5, "!TypeError"},            {AS3_NULL, "!TypeError"},
    };
    for (Case &k : cases) EXPECT_EQ(shown(call(as3_global_getDefinitionByName, AS3_UNDEFINED, {k.name})), k.expected) << k.expected;
    Outcome o = call(as3_global_getDefinitionByName, AS3_UNDEFINED, {"p.q.C"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(shown(call(as3_global_getDefinitionByName, AS3_UNDEFINED, {})), "!TypeError");
}

TEST_F(As3GlobalsTest, GetDefinitionByNameAddsNothingToTheNameTables) {
    // Looking up an unknown name must not intern its parts or create a QName, or a script probing
    // for names would make both tables grow with each miss. The four names cover an unknown
    // package, an unknown plain name, the :: spelling and a known package with an unknown class.
    int32_t strings = vm->intern_table.count, qnames = vm->qname_table.count;
    for (const char *name : {"never.seen.Before", "neverSeenBefore", "never::Seen", "flash.geom.NeverSeen"})
        EXPECT_EQ(shown(call(as3_global_getDefinitionByName, AS3_UNDEFINED, {name})), "!ReferenceError") << name;
    EXPECT_EQ(vm->intern_table.count, strings);
    EXPECT_EQ(vm->qname_table.count, qnames);
}

// Names are reported as package::Class, or the bare class name for top-level classes. An instance
// and a class object both give the class's own name. Numbers, Strings, Booleans, null and
// functions raise a TypeError. The superclass of Object is null, a normal result and not an error.
TEST_F(As3GlobalsTest, QualifiedClassNames) {
    struct Case {
        As3NativeFunction native;
        Arg value;
        std::string expected;
    } cases[] = {
        {as3_global_getQualifiedClassName, Arg::instance("Sprite"), "String:flash.display::Sprite"},
        {as3_global_getQualifiedClassName, Arg::array({1}), "String:Array"},
        {as3_global_getQualifiedClassName, Arg(std::function<As3Value(As3Vm *)>([](As3Vm *vm) {
                                               return as3vm_find_builtin_class(vm, "Point")->class_object;
                                           })),
         "String:flash.geom::Point"},
        {as3_global_getQualifiedClassName, Arg::instance("Error"), "String:Error"},
        {as3_global_getQualifiedClassName, 5, "!TypeError"},
        {as3_global_getQualifiedClassName, Arg::number(1.5), "!TypeError"},
        {as3_global_getQualifiedClassName, "text", "!TypeError"},
        {as3_global_getQualifiedClassName, AS3_TRUE, "!TypeError"},
        {as3_global_getQualifiedClassName, AS3_NULL, "!TypeError"},
        {as3_global_getQualifiedClassName, Arg::function(raising), "!TypeError"},
        {as3_global_getQualifiedSuperclassName, Arg::instance("Sprite"), "String:flash.display::DisplayObjectContainer"},
        {as3_global_getQualifiedSuperclassName, Arg::instance("RangeError"), "String:Error"},
        {as3_global_getQualifiedSuperclassName, Arg::array({}), "String:Object"},
        {as3_global_getQualifiedSuperclassName, Arg(std::function<As3Value(As3Vm *)>([](As3Vm *vm) {
                                                    return vm->core_classes[AS3_CORE_OBJECT]->class_object;
                                                })),
         "null:null"},
        {as3_global_getQualifiedSuperclassName, 5, "!TypeError"},
    };
    for (Case &c : cases) EXPECT_EQ(typed(call(c.native, AS3_UNDEFINED, {c.value})), c.expected) << c.expected;
    EXPECT_EQ(typed(call(as3_global_getQualifiedClassName, AS3_UNDEFINED, {})), "!TypeError");
}

// ---- scenes and labels ----

// A sprite timeline written as text: 'f' an end of frame, any other word a label.
struct Timeline {
    // The three vectors own what def points to: commands are linked by address and labels point
    // into names. A Timeline must therefore outlive each use of its def, and a copy would still
    // link to the elements of the original.
    std::vector<FrameCommand> frames;
    std::vector<LabelCommand> labels;
    std::vector<std::u16string> names;
    MovieClipDef def{};

    explicit Timeline(const std::vector<std::string> &items) {
        // Room for all items is taken up front because push_back would otherwise move the elements
        // and leave earlier links dangling. This matters for names too, since a short string keeps
        // its characters inside the string object.
        frames.reserve(items.size());
        labels.reserve(items.size());
        names.reserve(items.size());
        FrameCommand *last = nullptr;
        def.head.kind = LUMO_KIND_MOVIE_CLIP;
        for (const std::string &item : items) {
            FrameCommand *c;
            if (item == "f") {
                frames.push_back(FrameCommand{nullptr, LUMO_COMMAND_END_FRAME});
                c = &frames.back();
            } else {
                names.emplace_back(item.begin(), item.end());
                labels.push_back(LabelCommand{nullptr, LUMO_COMMAND_LABEL, 0, (const lumo_char16 *)names.back().c_str()});
                // The cast lets labels and frame ends share one linked list; it relies on
                // LabelCommand beginning with the same next and command fields as FrameCommand.
                c = (FrameCommand *)&labels.back();
            }
            // The first command becomes the head and each later one is linked behind its
            // predecessor. With no items the head stays null from def's initialisation and the
            // tail is set to null.
            if (last) last->next = c;
            else def.commands.head = c;
            last = c;
        }
        def.commands.tail = last;
    }
};

class As3SceneTest : public As3GlobalsTest {
protected:
    void SetUp() override {
        As3GlobalsTest::SetUp();
        // The tests replace these player fields with pointers to memory they own themselves, so
        // the player's own values are kept to be put back.
        saved_scenes = player->scenes;
        saved_scene_count = player->scene_count;
        saved_labels = player->frame_labels;
        saved_label_count = player->frame_label_count;
        saved_dictionary = player->dictionary;
        saved_dictionary_size = player->dictionary_size;
        saved_frame_count = player->frame_count;
    }
    void TearDown() override {
        // Must run before the base teardown: by then the fields may still point at the fixture's
        // vectors or at a dictionary array on the finished test's stack, which the player doesn't
        // own.
        player->scenes = saved_scenes;
        player->scene_count = saved_scene_count;
        player->frame_labels = saved_labels;
        player->frame_label_count = saved_label_count;
        player->dictionary = saved_dictionary;
        player->dictionary_size = saved_dictionary_size;
        player->frame_count = saved_frame_count;
        As3GlobalsTest::TearDown();
    }

    // "first+count name [label@frame ...]" of a Scene.
    std::string scene_text(As3Value scene) {
        // Reads the Scene's fields at fixed byte offsets: first frame at 40, frame count at 44,
        // name at 48 and labels Array at 56. A change to the object's layout has to be followed
        // here.
        const uint8_t *p = (const uint8_t *)as3_to_object(scene);
        int32_t first, count;
        memcpy(&first, p + 40, 4);
        memcpy(&count, p + 44, 4);
        As3Value name, labels;
        memcpy(&name, p + 48, 8);
        memcpy(&labels, p + 56, 8);
        std::string s = std::to_string(first) + "+" + std::to_string(count) + " '" + as3_test_show(name) + "' [";
        // An Array object refers to a separate storage object that holds the count and the values,
        // hence the two steps.
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(labels))->storage);
        for (int32_t i = 0; i < storage->count; i++) s += (i ? " " : "") + label_text(as3_array_values(storage)[i]);
        return s + "]";
    }
    // "name@frame" of a FrameLabel, read through its class's getters.
    std::string label_text(As3Value label) {
        // The name is read with the native declared for Error's message, and the frame with an int
        // field getter. FrameLabel's own getter method is passed along with each call.
        Outcome name = call(as3_Error_get_message, Arg(label), {}, frame_label_getter("name"));
        Outcome frame = call(as3_get_i32_field2, Arg(label), {}, frame_label_getter("frame"));
        return name.text + "@" + frame.text;
    }
    As3Method *frame_label_getter(const char *name) {
        As3Traits *t = vm->well_known.frame_label->instance_traits;
        As3Value *ref = as3vm_table_find(t->property_hash, as3_qname_key(as3_test_qname(vm, name)));
        // The property table holds a trait reference whose number, for a getter, is the complement
        // of its index, so ~ turns it back into an index into getters. An absent property gives
        // null.
        return ref ? t->getters[~as3_trait_ref_number(*ref)] : nullptr;
    }
    std::string scenes_text(As3Value array) {
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
        std::string s;
        for (int32_t i = 0; i < storage->count; i++) s += (i ? " | " : "") + scene_text(as3_array_values(storage)[i]);
        return s;
    }
    std::string labels_text(As3Value array) {
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
        std::string s;
        for (int32_t i = 0; i < storage->count; i++) s += (i ? " " : "") + label_text(as3_array_values(storage)[i]);
        return s;
    }

    void set_movie(std::vector<SceneEntry> scenes, std::vector<FrameLabelEntry> labels, uint32_t frames) {
        // The tables are moved into the fixture because the player keeps bare pointers to their
        // data; these stay valid until the next set_movie or the end of the test.
        scene_table = std::move(scenes);
        label_table = std::move(labels);
        player->scenes = scene_table.data();
        player->scene_count = (uint32_t)scene_table.size();
        player->frame_labels = label_table.data();
        player->frame_label_count = (uint32_t)label_table.size();
        player->frame_count = frames;
        // Clears the dictionary so that no sprite takes part. A test that wants sprites sets its
        // dictionary after this call.
        player->dictionary = nullptr;
        player->dictionary_size = 0;
    }

    std::vector<SceneEntry> scene_table;
    std::vector<FrameLabelEntry> label_table;
    SceneEntry *saved_scenes;
    uint32_t saved_scene_count, saved_label_count, saved_dictionary_size, saved_frame_count;
    FrameLabelEntry *saved_labels;
    CharacterDef **saved_dictionary;
};

const lumo_char16 kOne[] = {'O', 'n', 'e', 0}, kTwo[] = {'T', 'w', 'o', 0};
const lumo_char16 kA[] = {'a', 0}, kB[] = {'b', 0}, kC[] = {'c', 0};

TEST_F(As3SceneTest, ScenesTakeTheirFramesAndTheLabelsWithin) {
    // Label frames in the table count from 0 and FrameLabel frames from 1, so entry 2 reads a@3. A
    // scene runs up to the next one's offset, the last to the movie's end: 10 to 15 gives 5
    // frames. Labels keep the table's order and the movie's frame numbers: c at 10 is c@11, not
    // c@1, and follows b.
    set_movie({{kOne, 0}, {kTwo, 10}}, {{kA, 2}, {kB, 12}, {kC, 10}}, 15);
    as3vm_make_scene_list(player, vm);
    EXPECT_EQ(scenes_text(player->root_node.scenes), "0+10 'One' [a@3] | 10+5 'Two' [b@13 c@11]");
    EXPECT_EQ(player->root_labels, 0u) << "no root label Array beside a scene table";
    // The default list doesn't depend on the scene table: it holds one unnamed scene of one frame
    // without labels.
    EXPECT_EQ(scenes_text(vm->default_scenes), "0+1 '' []");
    // Everything is permanent.
    EXPECT_EQ(as3_to_object(player->root_node.scenes)->gc & AS3_GC_PERMANENT, AS3_GC_PERMANENT);
}

TEST_F(As3SceneTest, WithoutScenesTheRootKeepsEveryLabel) {
    set_movie({}, {{kB, 4}, {kA, 0}}, 6);
    as3vm_make_scene_list(player, vm);
    EXPECT_EQ(scenes_text(player->root_node.scenes), "");
    ASSERT_NE(player->root_labels, 0u);
    EXPECT_EQ(labels_text(player->root_labels), "b@5 a@1") << "in the order of the label table";
}

TEST_F(As3SceneTest, OffsetsOutOfOrderGiveEmptyScenesNotNegativeOnes) {
    // The first scene starts at 10 but the next at 4, which would give -6 frames; the count is
    // held at 0. The second runs from 4 to 15, 11 frames, and takes the label at 5.
    set_movie({{kOne, 10}, {kTwo, 4}}, {{kA, 5}}, 15);
    as3vm_make_scene_list(player, vm);
    EXPECT_EQ(scenes_text(player->root_node.scenes), "10+0 'One' [] | 4+11 'Two' [a@6]");
    set_movie({{kOne, 20}}, {}, 15);
    as3vm_make_scene_list(player, vm);
    EXPECT_EQ(scenes_text(player->root_node.scenes), "20+0 'One' []") << "past the movie's last frame";
}

TEST_F(As3SceneTest, EachSpriteDefinitionGetsASceneOfItsOwnTimeline) {
    // A label belongs to the frame whose end is still to come: "a" follows one frame end and gets
    // frame 2. In the next timeline "z" follows the last frame end and gets 3, though that scene
    // has two frames.
    Timeline sprite({"f", "a", "f", "f"});
    Timeline labelled({"x", "y", "f", "f", "z"});
    Timeline empty({});
    MovieClipDef other{};
    other.head.kind = LUMO_KIND_SHAPE;
    // The null entry and the shape check that the walk over the dictionary passes over empty ids
    // and other kinds of character.
    CharacterDef *dictionary[5] = {nullptr, &sprite.def.head, &other.head, &labelled.def.head, &empty.def.head};
    set_movie({}, {}, 1);
    player->dictionary = dictionary;
    player->dictionary_size = 5;
    as3vm_make_scene_list(player, vm);
    // The map's key is the address of the definition and its value the scene Array, so all
    // instances of a sprite can look up the same list.
    EXPECT_EQ(scenes_text((As3Value)lumo_ptrmap_find(&vm->scene_map, &sprite.def)), "0+3 '' [a@2]");
    EXPECT_EQ(scenes_text((As3Value)lumo_ptrmap_find(&vm->scene_map, &labelled.def)), "0+2 '' [x@1 y@1 z@3]");
    EXPECT_EQ(scenes_text((As3Value)lumo_ptrmap_find(&vm->scene_map, &empty.def)), "0+0 '' []");
    EXPECT_EQ(lumo_ptrmap_find(&vm->scene_map, &other), 0u) << "only sprites";
    // Building one Scene straight from the definition must give the same frames and labels as the
    // list made beforehand.
    EXPECT_EQ(scene_text(as3vm_make_scene_object(vm, &sprite.def, player)), "0+3 '' [a@2]");
}

TEST(LumoPtrMap, GrowsAndFindsEveryKey) {
    auto t = as3_test_vm_create();
    ASSERT_NE(t->vm, nullptr);
    LumoPtrMap map{};
    EXPECT_EQ(lumo_ptrmap_find(&map, &map), 0u) << "an empty map finds nothing";
    // Sized once, so the element addresses used as keys stay distinct and unchanged while the map
    // grows.
    std::vector<uint64_t> keys(300);
    // Values start at 1 because a lookup returns 0 for a missing key; a stored 0 couldn't be told
    // from a miss.
    for (size_t i = 0; i < keys.size(); i++) lumo_ptrmap_insert(t->player, &map, &keys[i], i + 1);
    EXPECT_EQ(map.count, 300);
    // At seven eighths, 64 slots hold 56 keys, 128 hold 112, 256 hold 224 and 512 hold 448, so 300
    // keys need the last size. Each growth has to place the existing keys again, which the lookups
    // below check.
    EXPECT_EQ(map.capacity, 512) << "grown at seven eighths from 64";
    for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(lumo_ptrmap_find(&map, &keys[i]), i + 1);
    EXPECT_EQ(lumo_ptrmap_find(&map, &map), 0u);
    lumo_ptrmap_free(t->player, &map);
    EXPECT_EQ(map.capacity, 0);
    as3_test_vm_destroy(t.get());
}

TEST_F(As3GlobalsTest, FrameScriptsArePushedNewestFirst) {
    DisplayNode node{};
    as3vm_add_frame_script(vm, &node, 3, AS3_NULL);
    // Remembers the root stack's top. The function pushed next sits in slot[0] and stays reachable
    // while the entry is being added.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, Arg::function(raising).make(vm));
    as3vm_add_frame_script(vm, &node, 0, slot[0]);
    ASSERT_NE(node.frame_scripts, nullptr);
    EXPECT_EQ(node.frame_scripts->frame, 0);
    EXPECT_EQ(*node.frame_scripts->handle, slot[0]);
    // Pops the function off the root stack, so during the full collection the entry's handle is
    // what has to keep it alive.
    vm->root_top = slot;
    // The strong handle keeps the function across collections.
    lumo_gc_collect_full(vm);
    // Compares the kind and not the old value, because slot[0] is above the root top now and no
    // longer counts as a root.
    EXPECT_EQ(as3_kind_of(*node.frame_scripts->handle), AS3_KIND_FUNCTION);
    ASSERT_NE(node.frame_scripts->next, nullptr);
    EXPECT_EQ(node.frame_scripts->next->frame, 3);
    EXPECT_EQ(node.frame_scripts->next->next, nullptr);
    // The node lives on the stack and its list is freed by hand. The next pointer is read before
    // the entry is freed, and the handle is released first because the entry holds the pointer to
    // it.
    while (FrameScriptEntry *e = node.frame_scripts) {
        node.frame_scripts = e->next;
        as3vm_handle_release(vm, e->handle);
        lumo_free(player, e);
    }
}

int g_constructed = 0;
// A replacement for the VM's construct entry that counts its calls, so the test can prove that the
// Stage is constructed once and without arguments.
void construct_plain(As3Vm *vm, As3Value *result, As3Value callee, As3Value *, uint32_t argc) {
    g_constructed++;
    EXPECT_EQ(argc, 0u);
    *result = lumo_construct_instance(vm, as3vm_class_of_class_object(callee));
}

TEST_F(As3GlobalsTest, TheStageObjectIsMadeOnceOnFirstUse) {
    // The entry is a global shared by all VMs in the process, so it is saved here and put back at
    // the end for later tests.
    As3ConstructFunction saved = as3vm_construct_entry;
    as3vm_construct_entry = nullptr;
    // Without a construct entry the call gives AS3_NONE. That result must not be remembered, since
    // the next request has to construct the object.
    EXPECT_EQ(as3vm_get_stage_object(vm), (As3Value)AS3_NONE) << "nothing can be constructed yet";
    as3vm_construct_entry = construct_plain;
    g_constructed = 0;
    As3Value stage = as3vm_get_stage_object(vm);
    ASSERT_TRUE(as3_is_object(stage));
    EXPECT_EQ(as3vm_class_of_object(stage), cls("Stage"));
    // A full collection between the two requests shows that the VM itself keeps the Stage alive:
    // the second request returns the stored object and the count stays at 1.
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3vm_get_stage_object(vm), vm->stage_object);
    EXPECT_EQ(g_constructed, 1);
    as3vm_construct_entry = saved;
}

}  // namespace
