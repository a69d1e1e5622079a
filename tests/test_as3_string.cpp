// String natives through the native-call interface: positions and searches by code unit (empty texts,
// positions past the end, negative arguments, surrogates), literal replacement, slicing, splitting, case
// mapping, joining and its 2^24 limit, and receivers that are not Strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "as3vm_imp_array.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"

// Checks the String natives by calling each one directly and comparing a printed form of the
// outcome with an expected text. Most tests are tables of receiver, arguments and expectation that
// the fixture walks row by row; tests with a callback, or with a result and an exception together,
// read the outcome's fields themselves. Two small native functions stand in for script functions,
// one recording what it receives in a shared string that a test clears before use, the other
// raising a RangeError. The last tests call the join, substring and comparison helpers on the VM
// itself, so they root the values they allocate, put root_top back and clear pending_exception
// after an expected refusal.
AS3_NATIVE(as3_String_get_length);
AS3_NATIVE(as3_String_charAt);
AS3_NATIVE(as3_String_charCodeAt);
AS3_NATIVE(as3_String_concat);
AS3_NATIVE(as3_String_fromCharCode);
AS3_NATIVE(as3_String_indexOf);
AS3_NATIVE(as3_String_lastIndexOf);
AS3_NATIVE(as3_String_localeCompare);
AS3_NATIVE(as3_String_replace);
AS3_NATIVE(as3_String_search);
AS3_NATIVE(as3_String_slice);
AS3_NATIVE(as3_String_split);
AS3_NATIVE(as3_String_substr);
AS3_NATIVE(as3_String_substring);
AS3_NATIVE(as3_String_toLowerCase);
AS3_NATIVE(as3_String_toUpperCase);
AS3_NATIVE(as3_String_toLocaleLowerCase);
AS3_NATIVE(as3_String_toLocaleUpperCase);

namespace {

// One table row. The printed form in expected carries the kind as well as the text, so a row tells
// "int:97" from a Number or a String with the same digits.
struct Case {
    const char *what;
    As3NativeFunction native;
    // The receiver of the call. The fromCharCode rows pass undefined here, as that native builds
    // its text from the arguments alone.
    Arg self;
    std::vector<Arg> args;
    const char *expected;  // "kind:text", or "!Error"
};

// Adds table handling to the native-call fixture: run makes the calls and typed turns each outcome
// into the one string that a row can state.
class As3StringTest : public As3NativeTest {
protected:
    // An error takes precedence: once o.error is set, kind and text are left out. A row therefore
    // cannot state a result and an exception at once; a test that needs both has to look at the
    // Outcome directly.
    std::string typed(const Outcome &o) { return o.error.empty() ? o.kind + ":" + o.text : "!" + o.error; }

    // The checks are EXPECTs, so a failing row is reported under its label and the rows after it
    // still run.
    void run(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            Outcome o = call(c.native, c.self, c.args);
            EXPECT_EQ(typed(o), c.expected) << c.what;
            // A native that raises must also not have stored a result. This applies to each row
            // that ends in an error, expected or not, so a native that stores a value and then
            // raises cannot be tested through this method.
            if (!o.error.empty()) {
                EXPECT_TRUE(o.untouched) << c.what << ": a refusal leaves the result alone";
            }
        }
    }
};

// Records what a replacement function receives and answers 42.
std::string g_seen;
As3Value replacer(As3NativeCall *call) {
    // argv[0] is the receiver. Any object there is noted as "global", which keeps the recorded
    // text short and independent of how the object is printed.
    g_seen = as3_test_show(call->argv[0]) == "object" ? "global" : as3_test_show(call->argv[0]);
    // argc counts the arguments without the receiver, so the last one is argv[argc] and the loop
    // bound is inclusive.
    for (uint32_t i = 1; i <= call->argc; i++) {
        std::string kind;
        std::string text = as3_test_show(call->argv[i], &kind);
        g_seen += " " + kind + ":" + text;
    }
    // The answer is both stored in the call's result and returned. It is a number on purpose: the
    // caller has to turn it into text before inserting it.
    return *call->result = as3_from_small_int(42);
}

// Raises without storing a result. It serves both as the conversion of an argument or receiver and
// as a replacement function, to see how the native behaves when script code fails in the middle of
// its work.
As3Value throwing(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }

// The units are D83D and DE00: 0x1F600 - 0x10000 is 0xF600, whose upper ten bits 0x3D are added to
// 0xD800 and whose lower ten bits 0x200 are added to 0xDC00. In decimal they are the 55357 and
// 56832 that the charCodeAt rows expect.
const char16_t kPair[] = u"\U0001F600";  // one character, two units

// A text of one surrogate unit followed by other text (a lone surrogate has no literal).
std::u16string lone(char16_t unit, const char16_t *rest = u"") { return std::u16string(1, unit) + rest; }

// A position outside the text is no error: charAt gives an empty String and charCodeAt gives NaN,
// which is why the latter's kind changes from int to Number. A missing position counts as 0, a
// fraction is cut (1.9 reads unit 1), and surplus arguments are ignored. charAt on the number 5
// gives an empty String and not "5", unlike the natives that convert their receiver.
TEST_F(As3StringTest, LengthAndSingleUnitsCountCodeUnits) {
    run({
        {"length", as3_String_get_length, "abc", {}, "int:3"},
        {"length of empty", as3_String_get_length, "", {}, "int:0"},
        {"a pair is two units", as3_String_get_length, Arg::units(kPair), {}, "int:2"},
        {"charAt", as3_String_charAt, "abc", {1}, "String:b"},
        {"charAt default", as3_String_charAt, "abc", {}, "String:a"},
        {"charAt -1", as3_String_charAt, "abc", {-1}, "String:"},
        {"charAt length", as3_String_charAt, "abc", {3}, "String:"},
        {"charAt of a fraction", as3_String_charAt, "abc", {Arg::number(1.9)}, "String:b"},
        {"charAt of an empty String", as3_String_charAt, "", {0}, "String:"},
        {"charAt on a non-String", as3_String_charAt, 5, {0}, "String:"},
        {"charAt half a pair", as3_String_charAt, Arg::units(kPair), {1}, "String:\\uDE00"},
        {"charCodeAt", as3_String_charCodeAt, "abc", {0}, "int:97"},
        {"charCodeAt length", as3_String_charCodeAt, "abc", {3}, "Number:nan"},
        {"charCodeAt -1", as3_String_charCodeAt, "abc", {-1}, "Number:nan"},
        {"charCodeAt high surrogate", as3_String_charCodeAt, Arg::units(kPair), {0}, "int:55357"},
        {"charCodeAt low surrogate", as3_String_charCodeAt, Arg::units(kPair), {1}, "int:56832"},
        {"charCodeAt of unit FFFF", as3_String_charCodeAt, Arg::units(u"\uFFFF"), {}, "int:65535"},
        {"charCodeAt two arguments", as3_String_charCodeAt, "abc", {1, 2}, "int:98"},
    });
}

// concat writes null and undefined out as words. fromCharCode converts each argument to a number
// and keeps its low 16 bits: 65601 is 65536 + 65 and gives "A", while -1 gives FFFF, the three
// bytes EF BF BF in UTF-8. Null converts to 0, and the printed form shows that unit as an escape.
TEST_F(As3StringTest, ConcatAndFromCharCode) {
    run({
        {"concat", as3_String_concat, "a", {"b", AS3_NULL, AS3_UNDEFINED, 5, Arg::number(1.5)},
         "String:abnullundefined51.5"},
        {"concat nothing", as3_String_concat, "a", {}, "String:a"},
        {"concat onto empty", as3_String_concat, "", {""}, "String:"},
        {"fromCharCode", as3_String_fromCharCode, AS3_UNDEFINED, {72, 105}, "String:Hi"},
        {"fromCharCode low 16 bits", as3_String_fromCharCode, AS3_UNDEFINED, {65601, -1}, "String:A\xEF\xBF\xBF"},
        {"fromCharCode of a pair", as3_String_fromCharCode, AS3_UNDEFINED, {0xD83D, 0xDE00},
         "String:\xF0\x9F\x98\x80"},
        {"fromCharCode of text", as3_String_fromCharCode, AS3_UNDEFINED, {"66", AS3_NULL}, "String:B\\u0000"},
        {"fromCharCode nothing", as3_String_fromCharCode, AS3_UNDEFINED, {}, "String:"},
    });
}

// Here a String and a pending exception come out of the same call, so the fields are checked one
// by one; the table form would show the error only and insist that no result was stored.
TEST_F(As3StringTest, FromCharCodeKeepsAnExceptionOfAConversion) {
    // The unit of the failing argument is 0, the String is still made, and no script runs for the
    // arguments after it while the exception is pending.
    Outcome o = call(as3_String_fromCharCode, AS3_UNDEFINED, {65, Arg::convertible(throwing), 66});
    EXPECT_EQ(o.kind, "String");
    // The third unit is 0 as well, although 66 is a plain number: once the exception is pending,
    // the arguments that follow are not converted at all, and the length still matches the three
    // arguments.
    EXPECT_EQ(o.text, "A\\u0000\\u0000");
    EXPECT_EQ(o.error, "RangeError");
}

// A match can start no later than text length minus pattern length. For "lo" in "hello" that is 3,
// so indexOf from 4 finds nothing, while an empty pattern may still match at 5 but not at 6.
// lastIndexOf lowers a start that is too large to that limit instead: "o" from 100 starts at 4. In
// both, a negative start gives -1 even where the text begins with the pattern; it does not count
// from the end.
TEST_F(As3StringTest, SearchesByPositionWithEmptyTextsAndOutOfRangeStarts) {
    run({
        {"indexOf", as3_String_indexOf, "hello", {"l"}, "int:2"},
        {"indexOf from", as3_String_indexOf, "hello", {"l", 3}, "int:3"},
        {"indexOf missing", as3_String_indexOf, "hello", {"z"}, "int:-1"},
        {"indexOf near the end", as3_String_indexOf, "hello", {"lo", 4}, "int:-1"},
        {"indexOf empty at length", as3_String_indexOf, "hello", {"", 5}, "int:5"},
        {"indexOf empty past length", as3_String_indexOf, "hello", {"", 6}, "int:-1"},
        {"indexOf negative start", as3_String_indexOf, "hello", {"h", -1}, "int:-1"},
        {"indexOf empty, negative start", as3_String_indexOf, "hello", {"", -1}, "int:-1"},
        {"indexOf longer text", as3_String_indexOf, "ab", {"abc"}, "int:-1"},
        {"indexOf in empty", as3_String_indexOf, "", {""}, "int:0"},
        {"indexOf overlapping", as3_String_indexOf, "aaab", {"aab"}, "int:1"},
        {"indexOf a low surrogate", as3_String_indexOf, Arg::units(u"x\U0001F600"), {Arg::units(lone(0xDE00))}, "int:2"},
        {"indexOf null", as3_String_indexOf, "is null", {AS3_NULL}, "int:3"},
        {"indexOf no argument", as3_String_indexOf, "hello", {}, "!TypeError"},
        {"lastIndexOf", as3_String_lastIndexOf, "hello", {"l"}, "int:3"},
        {"lastIndexOf from", as3_String_lastIndexOf, "hello", {"l", 2}, "int:2"},
        {"lastIndexOf negative start", as3_String_lastIndexOf, "hello", {"l", -1}, "int:-1"},
        {"lastIndexOf empty", as3_String_lastIndexOf, "hello", {""}, "int:5"},
        {"lastIndexOf empty from", as3_String_lastIndexOf, "hello", {"", 2}, "int:2"},
        {"lastIndexOf past the end", as3_String_lastIndexOf, "hello", {"o", 100}, "int:4"},
        {"lastIndexOf at 0", as3_String_lastIndexOf, "hello", {"h", 0}, "int:0"},
        {"lastIndexOf longer text", as3_String_lastIndexOf, "ab", {"abc"}, "int:-1"},
        {"lastIndexOf of a tail", as3_String_lastIndexOf, "abcabc", {"bc"}, "int:4"},
        {"search", as3_String_search, "abc", {"c"}, "int:2"},
        {"search missing unit", as3_String_search, "abc", {"z"}, "int:-1"},
        {"search empty", as3_String_search, "abc", {""}, "int:0"},
        {"search is literal", as3_String_search, "a.c", {"."}, "int:1"},
        {"search in empty", as3_String_search, "", {"a"}, "int:-1"},
    });
}

// The result is exactly -1, 0 or 1, not a difference of units. No language rules apply: "B" (66)
// comes before "a" (97), and a text that is the beginning of another comes first. Because units
// are compared and not characters, U+1F600 sorts below U+FFFF, as its first unit is D83D.
TEST_F(As3StringTest, LocaleCompareOrdersByCodeUnit) {
    run({
        {"less", as3_String_localeCompare, "a", {"b"}, "int:-1"},
        {"greater", as3_String_localeCompare, "b", {"a"}, "int:1"},
        {"equal", as3_String_localeCompare, "a", {"a"}, "int:0"},
        {"longer", as3_String_localeCompare, "ab", {"a"}, "int:1"},
        {"shorter", as3_String_localeCompare, "a", {"ab"}, "int:-1"},
        {"capitals first", as3_String_localeCompare, "B", {"a"}, "int:-1"},
        {"empty", as3_String_localeCompare, "", {""}, "int:0"},
        {"surrogates above other units", as3_String_localeCompare, Arg::units(kPair), {Arg::units(u"\uFFFF")}, "int:-1"},
    });
}

// An empty pattern yields an empty String, neither the unchanged text nor the replacement put in
// front. Dollar signs in the replacement have no special meaning and are copied as they stand.
// Pattern and replacement are converted to text, so 1 and 2 turn "a1b" into "a2b" and null inserts
// "null"; leaving the replacement out is a TypeError.
TEST_F(As3StringTest, ReplaceTakesTheFirstLiteralOccurrence) {
    run({
        {"first only", as3_String_replace, "hello", {"l", "L"}, "String:heLlo"},
        {"empty pattern", as3_String_replace, "hello", {"", "x"}, "String:"},
        {"no occurrence", as3_String_replace, "hello", {"z", "x"}, "String:hello"},
        {"pattern longer", as3_String_replace, "ab", {"abc", "x"}, "String:ab"},
        {"dollars literal", as3_String_replace, "a$b", {"$", "$$&$1"}, "String:a$$&$1b"},
        {"number replacement", as3_String_replace, "a1b", {1, 2}, "String:a2b"},
        {"null replacement", as3_String_replace, "a-b", {"-", AS3_NULL}, "String:anullb"},
        {"at the end", as3_String_replace, "abc", {"bc", ""}, "String:a"},
        {"whole", as3_String_replace, "abc", {"abc", "xyz"}, "String:xyz"},
        {"one argument", as3_String_replace, "abc", {"b"}, "!TypeError"},
    });
}

TEST_F(As3StringTest, ReplaceCallsAReplacementFunctionWithPatternPositionAndText) {
    // The record outlives a single call and a single test, so it is emptied before each call whose
    // record is checked.
    g_seen.clear();
    Outcome o = call(as3_String_replace, "abcbc", {"bc", Arg::function(replacer)});
    EXPECT_EQ(o.text, "a42bc") << "the number's text is inserted";
    // The function gets the matched text, its position and the whole text, in that order. Only the
    // occurrence at 1 is reported; the one at 3 stays in the result and causes no second call.
    EXPECT_EQ(g_seen, "global String:bc int:1 String:abcbc");
    g_seen.clear();
    o = call(as3_String_replace, "abc", {"z", Arg::function(replacer)});
    EXPECT_EQ(o.text, "abc");
    EXPECT_EQ(g_seen, "") << "not called without an occurrence";
    o = call(as3_String_replace, "abc", {"b", Arg::function(throwing)});
    EXPECT_EQ(o.error, "RangeError") << "the function's exception ends the replace";
    EXPECT_TRUE(o.untouched);
}

// slice counts a negative position from the end, so {1, -1} on five units ends at 4, and gives
// nothing when the ends cross. substring raises negative positions to 0 and swaps crossed ends, so
// {4, 1} equals {1, 4}. Positions before the start or past the end are held to the text, and
// fractions are cut: 0.5 and 2.9 become 0 and 2.
TEST_F(As3StringTest, SliceSubstrAndSubstringClampTheirPositions) {
    // A negative substr length does not simply mean an empty result. The end is start plus length,
    // and if that sum is negative it counts from the end of the text: {1, -2} on six units gives
    // -1, hence 5, and returns units 1 to 4, "bcde". With {3, -1} the sum is 2, which lies before
    // the start, so the result is empty.
    run({
        {"slice", as3_String_slice, "hello", {1, 3}, "String:el"},
        {"slice from the end", as3_String_slice, "hello", {-3}, "String:llo"},
        {"slice negative end", as3_String_slice, "hello", {1, -1}, "String:ell"},
        {"slice crossed", as3_String_slice, "hello", {3, 1}, "String:"},
        {"slice far negative", as3_String_slice, "hello", {-100, 2}, "String:he"},
        {"slice whole", as3_String_slice, "hello", {}, "String:hello"},
        {"slice past the end", as3_String_slice, "hello", {7, 9}, "String:"},
        {"substr negative length", as3_String_substr, "abcdef", {1, -2}, "String:bcde"},
        {"substr end before start", as3_String_substr, "abcdef", {3, -1}, "String:"},
        {"substr from the end", as3_String_substr, "abcdef", {-2}, "String:ef"},
        {"substr", as3_String_substr, "abcdef", {2, 2}, "String:cd"},
        {"substr past the end", as3_String_substr, "abcdef", {6, 1}, "String:"},
        {"substr length 0", as3_String_substr, "abcdef", {1, 0}, "String:"},
        // start + length beyond 32 bits: the end is clamped, it does not wrap round.
        {"substr huge length", as3_String_substr, "abcdef", {5, 2147483646}, "String:f"},
        {"substr far negative", as3_String_substr, "abcdef", {-100, 2}, "String:ab"},
        {"substring", as3_String_substring, "abcdef", {1, 4}, "String:bcd"},
        {"substring swapped", as3_String_substring, "abcdef", {4, 1}, "String:bcd"},
        {"substring negative", as3_String_substring, "abcdef", {-5, 2}, "String:ab"},
        {"substring past the end", as3_String_substring, "abcdef", {2, 100}, "String:cdef"},
        {"substring equal", as3_String_substring, "abcdef", {3, 3}, "String:"},
        {"substring fraction", as3_String_substring, "abcdef", {Arg::number(0.5), Arg::number(2.9)}, "String:ab"},
        {"substring of an empty String", as3_String_substring, "", {0, 1}, "String:"},
    });
}

// Positions and counts beyond the 32-bit range, infinite ones among them, stand for the ends as large
// finite ones do: they are held to the range, not wrapped round (which makes Infinity 0). NaN is 0.
TEST_F(As3StringTest, InfiniteAndHugePositionsAndCountsStandForTheEnds) {
    const double inf = HUGE_VAL;
    // The digit at position p is p + 1, so a printed result shows directly which positions were
    // taken.
    Arg nine = "123456789";
    // An integral value above 2^31 held as a small integer, not a boxed Number.
    auto small = [](double v) { return Arg(std::function<As3Value(As3Vm *)>([v](As3Vm *vm) { return lumo_make_number(vm, v); })); };
    // Wrapping would show here: charAt 2^32 would read position 0 and give "1", charCodeAt 2^32 +
    // 1 would read position 1, and a length of 3e9 would turn negative. For substring, {Infinity,
    // 7} is first held to 9 and then swapped, which gives units 7 and 8, "89". NaN reads the first
    // unit as a position but takes nothing as a length. The starts for the searches keep their own
    // rules: indexOf finds nothing from beyond the end, lastIndexOf searches the whole text.
    run({
        {"substr to Infinity", as3_String_substr, nine, {0, Arg::number(inf)}, "String:123456789"},
        {"substr from 3 to Infinity", as3_String_substr, nine, {3, Arg::number(inf)}, "String:456789"},
        {"substr from Infinity", as3_String_substr, nine, {Arg::number(inf)}, "String:"},
        {"substr from -Infinity", as3_String_substr, nine, {Arg::number(-inf), 3}, "String:123"},
        {"substr for -Infinity", as3_String_substr, nine, {2, Arg::number(-inf)}, "String:"},
        {"substr for 3e9", as3_String_substr, nine, {0, Arg::number(3e9)}, "String:123456789"},
        {"substr for 3e9 as an int", as3_String_substr, nine, {0, small(3e9)}, "String:123456789"},
        {"substr for NaN", as3_String_substr, nine, {0, Arg::number(std::nan(""))}, "String:"},
        {"charAt Infinity", as3_String_charAt, nine, {Arg::number(inf)}, "String:"},
        {"charAt -Infinity", as3_String_charAt, nine, {Arg::number(-inf)}, "String:"},
        {"charAt 2^32", as3_String_charAt, nine, {Arg::number(4294967296.0)}, "String:"},
        {"charAt NaN", as3_String_charAt, nine, {Arg::number(std::nan(""))}, "String:1"},
        {"charCodeAt Infinity", as3_String_charCodeAt, nine, {Arg::number(inf)}, "Number:nan"},
        {"charCodeAt -Infinity", as3_String_charCodeAt, nine, {Arg::number(-inf)}, "Number:nan"},
        {"charCodeAt 2^32 + 1", as3_String_charCodeAt, nine, {Arg::number(4294967297.0)}, "Number:nan"},
        {"slice to Infinity", as3_String_slice, nine, {2, Arg::number(inf)}, "String:3456789"},
        {"slice from Infinity", as3_String_slice, nine, {Arg::number(inf)}, "String:"},
        {"slice from -Infinity", as3_String_slice, nine, {Arg::number(-inf), 2}, "String:12"},
        {"slice to -Infinity", as3_String_slice, nine, {0, Arg::number(-inf)}, "String:"},
        {"substring to Infinity", as3_String_substring, nine, {2, Arg::number(inf)}, "String:3456789"},
        {"substring from Infinity", as3_String_substring, nine, {Arg::number(inf), 7}, "String:89"},
        {"substring from -Infinity", as3_String_substring, nine, {Arg::number(-inf), 2}, "String:12"},
        {"indexOf from Infinity", as3_String_indexOf, nine, {"1", Arg::number(inf)}, "int:-1"},
        {"indexOf empty from Infinity", as3_String_indexOf, nine, {"", Arg::number(inf)}, "int:-1"},
        {"indexOf from -Infinity, as any negative start", as3_String_indexOf, nine, {"9", Arg::number(-inf)},
         "int:-1"},
        {"indexOf from 2^32 as an int", as3_String_indexOf, nine, {"1", small(4294967295.0)}, "int:-1"},
        {"lastIndexOf from Infinity", as3_String_lastIndexOf, nine, {"9", Arg::number(inf)}, "int:8"},
        {"lastIndexOf empty from Infinity", as3_String_lastIndexOf, nine, {"", Arg::number(inf)}, "int:9"},
        {"lastIndexOf from -Infinity, as any negative start", as3_String_lastIndexOf, nine,
         {"1", Arg::number(-inf)}, "int:-1"},
    });
}

// Without a separator, or with undefined, the text is one piece; an empty separator cuts it into
// single units. Separators side by side leave empty pieces: "a--b----c" cut at "--" gives a, b, an
// empty piece and c. A limit drops the pieces beyond it, with zero and negative limits giving an
// empty Array, but the empty piece after a final separator is still added: "a," with limit 1 has
// two pieces.
TEST_F(As3StringTest, SplitByLiteralSeparatorsWithLimits) {
    run({
        {"three pieces", as3_String_split, "a,b,c", {","}, "Array:[a,b,c]"},
        {"limit 2", as3_String_split, "a,b,c", {",", 2}, "Array:[a,b]"},
        {"trailing separator", as3_String_split, "a,b,", {","}, "Array:[a,b,]"},
        {"empty text", as3_String_split, "", {","}, "Array:[]"},
        {"trailing piece despite the limit", as3_String_split, "a,", {",", 1}, "Array:[a,]"},
        {"no separator", as3_String_split, "abc", {}, "Array:[abc]"},
        {"undefined separator", as3_String_split, "abc", {AS3_UNDEFINED, 5}, "Array:[abc]"},
        {"limit 0", as3_String_split, "a,b", {",", 0}, "Array:[]"},
        {"negative limit", as3_String_split, "a,b", {",", -1}, "Array:[]"},
        {"empty separator", as3_String_split, "abc", {""}, "Array:[a,b,c]"},
        {"empty separator, limit", as3_String_split, "abc", {"", 2}, "Array:[a,b]"},
        {"empty separator of empty", as3_String_split, "", {""}, "Array:[]"},
        {"long separator", as3_String_split, "a--b----c", {"--"}, "Array:[a,b,,c]"},
        {"leading separator", as3_String_split, ",a", {","}, "Array:[,a]"},
        {"number separator", as3_String_split, "1a1", {1}, "Array:[,a,]"},
        {"separator not found", as3_String_split, "abc", {";"}, "Array:[abc]"},
        {"only a separator", as3_String_split, ",", {","}, "Array:[,]"},
    });
}

// The first 600 units of a text of 2,000 pieces split and joined again: every piece moved by the
// collector in between is read again.
TEST_F(As3StringTest, SplittingALongTextKeepsEveryPiece) {
    std::string text;
    // A separator follows each number, the last one too, so the split yields 2,001 pieces and the
    // final one is empty.
    for (int i = 0; i < 2000; i++) text += std::to_string(i) + ";";
    Outcome o = call(as3_String_split, text.c_str(), {";"});
    // An ASSERT, since comparing the long text below says nothing useful if the call gave no
    // Array.
    ASSERT_EQ(o.kind, "Array");
    std::string expected = "[";
    // The comma after 1999 belongs to the expectation: it stands before the empty last piece.
    for (int i = 0; i < 2000; i++) expected += std::to_string(i) + ",";
    expected += "]";
    EXPECT_EQ(o.text, expected);
}

// Each unit maps to exactly one unit. Sharp s has no single-unit capital here and stays, while
// U+00FF becomes U+0178, two bytes in UTF-8 both times. A surrogate is passed through, so U+10428
// keeps its form although the "a" after it is mapped. The rows with other letters between Latin
// ones check that mapping carries on correctly on both sides of a unit above the Latin range.
// Literals such as "\xD0\x80" "CD" are split because C and D are hex digits and would otherwise
// join the escape.
TEST_F(As3StringTest, CaseMappingIsSimpleAndKeepsTheLength) {
    run({
        {"upper", as3_String_toUpperCase, "abc xyz", {}, "String:ABC XYZ"},
        {"lower", as3_String_toLowerCase, "ABC XYZ", {}, "String:abc xyz"},
        {"empty", as3_String_toUpperCase, "", {}, "String:"},
        {"sharp s stays", as3_String_toUpperCase, "\xC3\x9F", {}, "String:\xC3\x9F"},
        {"y with diaeresis", as3_String_toUpperCase, "\xC3\xBF", {}, "String:\xC5\xB8"},
        {"dz title case up", as3_String_toUpperCase, "\xC7\x85", {}, "String:\xC7\x84"},
        {"dz title case down", as3_String_toLowerCase, "\xC7\x85", {}, "String:\xC7\x86"},
        {"dotted capital I", as3_String_toLowerCase, "\xC4\xB0", {}, "String:i"},
        {"dotless small i", as3_String_toUpperCase, "\xC4\xB1", {}, "String:I"},
        {"Cyrillic after Latin", as3_String_toUpperCase, "ab\xD1\x90" "cd", {}, "String:AB\xD0\x80" "CD"},
        {"Latin after a high unit", as3_String_toUpperCase, "\xD1\x90" "abc", {}, "String:\xD0\x80" "ABC"},
        {"Greek final sigma", as3_String_toUpperCase, "\xCF\x82", {}, "String:\xCE\xA3"},
        {"fullwidth", as3_String_toLowerCase, "\xEF\xBC\xA1", {}, "String:\xEF\xBD\x81"},
        {"pairs pass unchanged", as3_String_toUpperCase, Arg::units(u"\U00010428a"), {}, "String:\xF0\x90\x90\xA8" "A"},
        {"lone surrogate", as3_String_toLowerCase, Arg::units(lone(0xD801, u"A")), {}, "String:\\uD801a"},
        {"locale upper", as3_String_toLocaleUpperCase, "\xC3\xA9t\xC3\xA9", {}, "String:\xC3\x89T\xC3\x89"},
        {"locale lower", as3_String_toLocaleLowerCase, "\xC3\x89T\xC3\x89", {}, "String:\xC3\xA9t\xC3\xA9"},
        // Mappings added after Unicode 5.1 are not made: U+0370 and U+2C70 came with 5.1 and 5.2.
        {"a 5.1 mapping", as3_String_toLowerCase, "\xCD\xB0", {}, "String:\xCD\xB1"},
        {"a later mapping", as3_String_toLowerCase, "\xE2\xB1\xB0", {}, "String:\xE2\xB1\xB0"},
    });
}

// The receiver is turned into text first and the native then works on that: 12345 is searched as
// "12345", true has length 4 and null becomes "NULL" in capitals. If the conversion raises, the
// call ends with that exception and stores no result.
TEST_F(As3StringTest, OtherReceiversAreConvertedToText) {
    run({
        {"indexOf on a number", as3_String_indexOf, 12345, {"3"}, "int:2"},
        {"upper on null", as3_String_toUpperCase, AS3_NULL, {}, "String:NULL"},
        {"length of true", as3_String_get_length, AS3_TRUE, {}, "int:4"},
        {"split a number", as3_String_split, 1.5, {"."}, "Array:[1,5]"},
        {"a conversion that raises", as3_String_slice, Arg::convertible(throwing), {}, "!RangeError"},
    });
}

TEST_F(As3StringTest, JoiningRefusesTextsOfTwoToTheTwentyFourUnits) {
    // The same permanent 4,096-unit String as every piece: the total is checked before the text is made.
    std::vector<lumo_char16> units(4097, 'x');
    // The text is passed without a length, so the zero ends it and the String has 4,096 units,
    // 2^12. As many pieces of that size make exactly 2^24.
    units[4096] = 0;
    As3Value piece = lumo_new_static_string_utf16(vm, units.data());
    std::vector<As3Value> pieces(4096, piece);
    // A refused join returns AS3_NONE and leaves a TypeError pending; both are checked, as the
    // return value alone does not name the error.
    EXPECT_EQ(as3_join_values(vm, 0, pieces.data(), 4096, 0, nullptr, 0, 0, 1), (As3Value)AS3_NONE);
    EXPECT_EQ(as3_test_error_name(vm->pending_exception), "TypeError") << "2^24 units are refused";
    // The test plays the part of the caller that handles the exception. Left in place, it would
    // still be pending during the next join and would spoil the checks after it.
    vm->pending_exception = 0;
    static const lumo_char16 comma[] = {',', ' '};
    // The pieces alone make 4,095 * 4,096 = 16,773,120 units, which is below 16,777,216. The 4,094
    // separators of two units add 8,188 and bring the total to 16,781,308.
    EXPECT_EQ(as3_join_values(vm, 0, pieces.data(), 4095, 0, comma, 2, 0, 1), (As3Value)AS3_NONE)
        << "separators count towards the limit";
    vm->pending_exception = 0;
    // The same pieces without a separator stay 4,096 units below the limit, so this join succeeds
    // and shows that the refusal above came from the separators.
    As3Value joined = as3_join_values(vm, 0, pieces.data(), 4095, 0, nullptr, 0, 0, 1);
    int32_t length = 0;
    as3vm_string_units(joined, &length);
    EXPECT_EQ(length, 4095 * 4096);
    EXPECT_EQ(vm->pending_exception, 0u);
}

// An Array of Strings only is joined without converting its elements, within the same limit.
TEST_F(As3StringTest, JoiningAnArrayOfStringsRefusesTwoToTheTwentyFourUnitsToo) {
    std::vector<lumo_char16> units(4097, 'x');
    units[4096] = 0;
    As3Value piece = lumo_new_static_string_utf16(vm, units.data());
    // The root stack's top is remembered twice over: mark[0] is the slot the Array is pushed into,
    // and mark is the value to restore at the end.
    As3Value *mark = vm->root_top;
    // The refused size comes first, so the accepted one also shows that a join works again after a
    // refusal.
    for (uint32_t n : {4096u, 4095u}) {
        // Drops the Array of the previous round, so that the new one lands in mark[0] again.
        vm->root_top = mark;
        as3vm_root_push(vm, lumo_new_array_with_capacity(vm, n, n));
        // The storage is looked up through the rooted slot after the allocation. The loop below
        // only stores values and allocates nothing, so the pointer stays good while the elements
        // are filled in.
        As3ValueArray *storage = as3_array_storage(mark[0]);
        for (uint32_t i = 0; i < n; i++) as3_array_values(storage)[i] = piece;
        // The elements come from the Array in the fifth argument; the list of values is null with
        // a count of 0.
        As3Value joined = as3_join_values(vm, 0, nullptr, 0, mark[0], nullptr, 0, 0, 0);
        int32_t length = -1;
        as3vm_string_units(joined, &length);
        if (n == 4096) {
            EXPECT_EQ(joined, (As3Value)AS3_NONE);
            EXPECT_EQ(as3_test_error_name(vm->pending_exception), "TypeError") << "2^24 units are refused";
            vm->pending_exception = 0;
        } else {
            EXPECT_EQ(length, 4095 * 4096);
            EXPECT_EQ(vm->pending_exception, 0u);
        }
    }
    vm->root_top = mark;
}

TEST_F(As3StringTest, JoiningNamesNullAndUndefinedOnlyWhenAsked) {
    // The three pushed values lie next to each other from mark on, so the root stack itself can be
    // handed over as the list to join.
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, AS3_NULL);
    as3vm_root_push(vm, AS3_UNDEFINED);
    as3vm_root_push(vm, as3_from_small_int(7));
    static const lumo_char16 dash[] = {'-'};
    // The last argument decides how null and undefined read: 1 writes their names, 0 makes them
    // empty pieces. The separators stay in either case, so the second result is two dashes and
    // then 7.
    EXPECT_EQ(as3_test_show(as3_join_values(vm, 0, mark, 3, 0, dash, 1, 0, 1)), "null-undefined-7");
    EXPECT_EQ(as3_test_show(as3_join_values(vm, 0, mark, 3, 0, dash, 1, 0, 0)), "--7");
    // An Array's holes read as empty pieces, after the leading String.
    as3vm_root_push(vm, Arg::array({1, Arg::hole(), AS3_NULL, 3}).make(vm));
    // The slots now hold the Array in mark[3] and the leading String in mark[4], which is the
    // order the next call relies on.
    as3vm_root_push(vm, lumo_new_string_utf8(vm, "<", 1));
    // The leading String counts as a piece of its own and is followed by a separator. A hole stays
    // empty even though names are asked for, while the null element is written out: "<", "1",
    // nothing, "null" and "3" joined by dashes.
    EXPECT_EQ(as3_test_show(as3_join_values(vm, mark[4], nullptr, 0, mark[3], dash, 1, 0, 1)), "<-1--null-3");
    vm->root_top = mark;
}

TEST_F(As3StringTest, SubstringRangesAndCaselessComparison) {
    // Taken before the first push, so s[0], s[1] and s[2] are the Strings in the order they are
    // pushed. Reading them through these slots gives their current values even after a later
    // allocation.
    As3Value *s = vm->root_top;
    as3vm_root_push(vm, lumo_new_string_utf8(vm, "Hello", 5));
    // The end is exclusive: 1 to 4 takes units 1, 2 and 3.
    EXPECT_EQ(as3_test_show(as3_string_substring_range(vm, s[0], 1, 4)), "ell");
    // An empty range gives the VM's shared empty String itself; the comparison is of the value,
    // not of its text.
    EXPECT_EQ(as3_string_substring_range(vm, s[0], 2, 2), vm->empty_string);
    as3vm_root_push(vm, lumo_new_string_utf8(vm, "hELLO", 5));
    EXPECT_EQ(as3_string_compare_nocase(s[0], s[1]), 0);
    as3vm_root_push(vm, lumo_new_string_utf8(vm, "hello!", 6));
    // With case set aside, "Hello" is the beginning of "hello!", and the shorter text comes first.
    // The next check has the longer text on the left and expects the opposite sign.
    EXPECT_EQ(as3_string_compare_nocase(s[0], s[2]), -1);
    EXPECT_EQ(as3_string_compare_nocase(s[2], s[1]), 1);
    vm->root_top = s;
}

}  // namespace
