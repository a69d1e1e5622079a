// Date through the native-call interface, under the fake kernel's time-zone biases 0, -60 and 480:
// construction from fields (the +1900 and day-0 rules, 16-bit fields, rejected fields), from a time (NaN
// and negative times) and from a String; every getter and setter (one argument, no carrying); the text
// forms in their exact layouts; and the parser's accepted and rejected shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "fake_kernel.h"
#include "swf_as3vm_date.h"

// Each test describes its values as Arg recipes, which call turns into live values on the vm's
// root stack before it runs one native and hands back an Outcome. The outcome, shown as text or as
// an error name, is compared with a literal. The natives take the time zone and the clock from the
// fake kernel, so a test sets fake.bias or fake.file_time before the call it should affect. Bias
// is in minutes and UTC is local time plus bias, so 480 lies west of Greenwich and -60 east.
AS3_NATIVE(as3_Date_construct);
AS3_NATIVE(as3_Date_UTC);
AS3_NATIVE(as3_Date_parse);
AS3_NATIVE(as3_Date_getTime);
AS3_NATIVE(as3_Date_setTime);
AS3_NATIVE(as3_Date_getTimezoneOffset);
AS3_NATIVE(as3_Date_getDate);
AS3_NATIVE(as3_Date_getDay);
AS3_NATIVE(as3_Date_getFullYear);
AS3_NATIVE(as3_Date_getHours);
AS3_NATIVE(as3_Date_getMilliseconds);
AS3_NATIVE(as3_Date_getMinutes);
AS3_NATIVE(as3_Date_getMonth);
AS3_NATIVE(as3_Date_getSeconds);
AS3_NATIVE(as3_Date_getUTCDate);
AS3_NATIVE(as3_Date_getUTCDay);
AS3_NATIVE(as3_Date_getUTCFullYear);
AS3_NATIVE(as3_Date_getUTCHours);
AS3_NATIVE(as3_Date_getUTCMilliseconds);
AS3_NATIVE(as3_Date_getUTCMinutes);
AS3_NATIVE(as3_Date_getUTCMonth);
AS3_NATIVE(as3_Date_getUTCSeconds);
AS3_NATIVE(as3_Date_setDate);
AS3_NATIVE(as3_Date_setFullYear);
AS3_NATIVE(as3_Date_setHours);
AS3_NATIVE(as3_Date_setMilliseconds);
AS3_NATIVE(as3_Date_setMinutes);
AS3_NATIVE(as3_Date_setMonth);
AS3_NATIVE(as3_Date_setSeconds);
AS3_NATIVE(as3_Date_setUTCDate);
AS3_NATIVE(as3_Date_setUTCFullYear);
AS3_NATIVE(as3_Date_setUTCHours);
AS3_NATIVE(as3_Date_setUTCMilliseconds);
AS3_NATIVE(as3_Date_setUTCMinutes);
AS3_NATIVE(as3_Date_setUTCMonth);
AS3_NATIVE(as3_Date_setUTCSeconds);
AS3_NATIVE(as3_Date_toString);
AS3_NATIVE(as3_Date_toDateString);
AS3_NATIVE(as3_Date_toTimeString);
AS3_NATIVE(as3_Date_toLocaleString);
AS3_NATIVE(as3_Date_toLocaleTimeString);
AS3_NATIVE(as3_Date_toUTCString);

namespace {

const double kNaN = std::nan("");
// The 64-bit type matters: a 32-bit bias multiplied by it is widened, so the product is computed
// in 64 bits.
const int64_t kMinute = 60000;
// The fields differ from one another (month 2, weekday 3, date 15, hours 13, minutes 45, seconds
// 30, milliseconds 250), so a native that picked the wrong field would show a different number.
const int64_t kT = 953127930250;  // Wed 2000-03-15 13:45:30.250 UTC

// Puts the fake kernel in place around the vm's whole life and adds helpers that make Dates and
// format times the way shown does.
class As3DateTest : public As3NativeTest {
protected:
    void SetUp() override {
        // The fake kernel goes in before the base class sets up and comes out after the base has
        // torn down, so setup and teardown also run under it.
        scope = std::make_unique<FakeKernelScope>(fake);
        As3NativeTest::SetUp();
    }
    void TearDown() override {
        As3NativeTest::TearDown();
        scope.reset();
    }

    // A new Date constructed with the arguments.
    Arg date(std::vector<Arg> args) {
        // Nothing is built here. The lambda runs when the Arg is made for a call, so the Date is
        // constructed under the bias in force at that moment. The argument list is captured by
        // value because the lambda outlives this function.
        return Arg(std::function<As3Value(As3Vm *)>([args](As3Vm *vm) {
            // The current root top becomes the argument array: the new instance lands in argv[0]
            // and the arguments follow it. Each value is pushed as soon as it is made, so it is
            // already rooted while the next one is being made.
            As3Value *argv = vm->root_top;
            as3vm_root_push(vm, lumo_construct_instance(vm, vm->core_classes[AS3_CORE_DATE]));
            for (const Arg &a : args) {
                As3Value v = a.make(vm);
                as3vm_root_push(vm, v);
            }
            As3Value result = AS3_UNDEFINED;
            // The count leaves out the receiver: with three arguments it is 3, although argv holds
            // four values.
            As3NativeCall c = {vm, &result, (uint32_t)args.size(), argv, nullptr, 0};
            as3_Date_construct(&c);
            // The constructor fills the instance in place, so the Date is taken from argv[0] and
            // result is ignored. An error raised by the constructor is not reported from here;
            // constructed checks for one first.
            As3Value d = argv[0];
            // Dropping the root top gives back the slots. The returned Date is then no longer held
            // by them, so the caller has to root it before allocating anything.
            vm->root_top = argv;
            return d;
        }));
    }
    // The time travels as a double, which is exact for whole numbers up to 2^53, far above the
    // dates used here.
    Arg at(int64_t time) { return date({Arg::number((double)time)}); }

    // The time of a Date made with the arguments, or "!Error" when the constructor raised.
    std::string constructed(std::vector<Arg> args) {
        // The constructor runs twice: once through call, which can report an error, and again
        // inside date to get an object whose time can be read. The argument recipes must therefore
        // give the same values on both runs.
        Outcome o = call(as3_Date_construct, Arg::instance("Date"), args);
        if (!o.error.empty()) return "!" + o.error;
        return shown(call(as3_Date_getTime, date(args)));
    }
    std::string time_text(int64_t t) { return shown(call(as3_Date_getTime, at(t))); }
    static std::string ms(int64_t t) {
        char b[32];
        // Seventeen significant digits print a date such as 946684800000 in plain form, while
        // INT64_MIN, with its 19 digits, comes out as -9.2233720368547758e+18. Expected values go
        // through this helper so that both sides of a comparison have the same format.
        std::snprintf(b, sizeof b, "%.17g", (double)t);
        return b;
    }

    // Declared before scope, so that it is destroyed after the scope that refers to it.
    FakeKernel fake;
    std::unique_ptr<FakeKernelScope> scope;
};

// The zone in the text has the opposite sign to the bias: -330 shows as +0530. Time 0 under bias
// 480 is 16:00 on 31 December 1969 and still valid, because validity depends on the UTC time and
// not on the local year. In the twelve-hour forms hour 0 shows as 12 AM, hour 12 as 12 PM and hour
// 13 as 01 PM.
TEST_F(As3DateTest, TextFormsInTheirExactLayouts) {
    fake.bias = 0;
    struct {
        int32_t bias;
        int64_t time;
        As3NativeFunction native;
        const char *expected;
    } cases[] = {
        {0, 0, as3_Date_toUTCString, "Thu Jan 1 00:00:00 1970 UTC"},
        {0, 0, as3_Date_toString, "Thu Jan 1 00:00:00 GMT-0000 1970"},
        {0, 0, as3_Date_toDateString, "Thu Jan 1 1970"},
        {0, 0, as3_Date_toLocaleString, "Thu Jan 1 1970 12:00:00 AM"},
        {-60, 0, as3_Date_toTimeString, "01:00:00 GMT+0100"},
        {480, 0, as3_Date_toTimeString, "16:00:00 GMT-0800"},
        {480, 0, as3_Date_toString, "Wed Dec 31 16:00:00 GMT-0800 1969"},
        {-330, 0, as3_Date_toTimeString, "05:30:00 GMT+0530"},
        {0, 5 * kMinute + 9000, as3_Date_toLocaleTimeString, "12:05:09 AM"},
        {0, 13 * 60 * kMinute, as3_Date_toLocaleTimeString, "01:00:00 PM"},
        {0, 12 * 60 * kMinute, as3_Date_toLocaleTimeString, "12:00:00 PM"},
        {-60, kT, as3_Date_toString, "Wed Mar 15 14:45:30 GMT+0100 2000"},
        {-60, kT, as3_Date_toDateString, "Wed Mar 15 2000"},
        {-60, kT, as3_Date_toTimeString, "14:45:30 GMT+0100"},
        {-60, kT, as3_Date_toLocaleString, "Wed Mar 15 2000 02:45:30 PM"},
        {-60, kT, as3_Date_toLocaleTimeString, "02:45:30 PM"},
        {-60, kT, as3_Date_toUTCString, "Wed Mar 15 13:45:30 2000 UTC"},
        {0, 253402300800000, as3_Date_toUTCString, "Sat Jan 1 00:00:00 0000 UTC"},  // year 10000: four digits
        {0, -1, as3_Date_toString, "Invalid Date"},
        {0, -1, as3_Date_toUTCString, "Invalid Date"},
    };
    for (auto &c : cases) {
        fake.bias = c.bias;
        EXPECT_EQ(shown(call(c.native, at(c.time))), c.expected) << c.bias << " " << c.time;
    }
    fake.bias = 0;
    // Text that cannot be parsed raises no error: the Date is made with time -1, the same value
    // the text forms show as invalid.
    EXPECT_EQ(shown(call(as3_Date_toString, date({"not a date"}))), "Invalid Date");
    EXPECT_EQ(shown(call(as3_Date_getTime, date({"not a date"}))), "-1");
    EXPECT_EQ(shown(call(as3_Date_getTime, at(-1))), "-1");
}

// The fields are local time, so the expected value is their UTC reading plus the bias. With two
// arguments the day is taken as 1, so (99, 0) is 1 January 1999, while an explicit day 0 steps
// back to the last day of the month before.
TEST_F(As3DateTest, ConstructionFromFieldsUnderEachBias) {
    for (int32_t bias : {0, -60, 480}) {
        fake.bias = bias;
        // For bias 480 this is 28800000 and for -60 it is -3600000. Rejected fields compose to 0
        // before the bias is added, so their Date ends up holding exactly this shift.
        int64_t shift = bias * kMinute;
        struct {
            const char *what;
            std::vector<Arg> args;
            int64_t utc_of_fields;  // the time the fields name as UTC, before the bias
        } cases[] = {
            {"(99, 0) is 1999", {99, 0}, 915148800000},
            {"(2000, 2, 0) is 29 February", {2000, 2, 0}, 951782400000},
            {"(2000, 0, 1)", {2000, 0, 1}, 946684800000},
            {"(2000, 12, 1): month rejected", {2000, 12, 1}, 0},
            {"(2000, 0, 1, 24): hours rejected", {2000, 0, 1, 24}, 0},
            {"16-bit year field", {65536 + 2000, 0, 1}, 946684800000},
            {"(2000, 0, 32): no carry", {2000, 0, 32}, 0},
            {"all seven fields", {2000, 2, 15, 13, 45, 30, 250}, kT},
            {"Numbers through ToInt32", {2000.9, 2.2, 15.7}, 953078400000},
        };
        for (auto &c : cases) EXPECT_EQ(constructed(c.args), ms(c.utc_of_fields + shift)) << c.what << " bias " << bias;
    }
    fake.bias = 0;
    // A single Number is a time in UTC milliseconds and not a year.
    EXPECT_EQ(constructed({5}), "5");
    EXPECT_EQ(constructed({Arg::number(-2.9)}), "-2") << "truncated toward zero";
    EXPECT_EQ(constructed({"Jan 2 2000 10:00:00"}), "946807200000");
    // A lone argument has to be a Number or a String; a Boolean, null and an Array are each
    // refused with an error instead of being converted.
    EXPECT_EQ(constructed({Arg(AS3_TRUE)}), "!TypeError");
    EXPECT_EQ(constructed({Arg(AS3_NULL)}), "!TypeError");
    EXPECT_EQ(constructed({Arg::array({})}), "!TypeError");
    // The conversion itself raises a plain error, yet the caller sees TypeError: the constructor
    // reports its own error in place of the one from the conversion.
    EXPECT_EQ(constructed({2000, Arg::convertible([](As3NativeCall *c) { return as3vm_throw_error(c->vm, AS3_ERROR); })}),
              "!TypeError");
    EXPECT_EQ(constructed({Arg::number(kNaN)}), ms(INT64_MIN)) << "NaN takes the most negative time";
    EXPECT_EQ(shown(call(as3_Date_toString, date({Arg::number(kNaN)}))), "Invalid Date");
    // A number too large for 64 bits ends at the same value as NaN, so it also counts as an
    // invalid, negative time.
    EXPECT_EQ(constructed({Arg::number(1e300)}), ms(INT64_MIN));

    fake.has_file_time = true;
    // File time counts units of 100 nanoseconds from the year 1601. The first term is 1970 on that
    // scale, and 10000 units make a millisecond, so this clock reads 12345 ms after the epoch.
    fake.file_time = 116444736000000000ull + 12345 * 10000ull;
    EXPECT_EQ(constructed({}), "12345") << "no argument: the current time";
    // UTC is a static function, so it is called with undefined as receiver and returns the time as
    // a Number instead of filling a Date.
    EXPECT_EQ(shown(call(as3_Date_UTC, Arg(AS3_UNDEFINED), {2000, 0, 1})), "946684800000");
    EXPECT_EQ(shown(call(as3_Date_UTC, Arg(AS3_UNDEFINED), {2000, 2, 15, 13, 45, 30, 250})), ms(kT));
    EXPECT_EQ(shown(call(as3_Date_UTC, Arg(AS3_UNDEFINED), {99, 0})), "0") << "no +1900 in UTC: year 99 is rejected";
    EXPECT_EQ(shown(call(as3_Date_UTC, Arg(AS3_UNDEFINED), {2000, 0, 0})), "0") << "no day-0 rule in UTC";
    // With no arguments UTC raises an error, whereas the constructor takes the current time.
    EXPECT_EQ(call(as3_Date_UTC, Arg(AS3_UNDEFINED), {}).error, "TypeError");
}

// Under bias -60 kT reads 14:45 locally and 13:45 in UTC, so the hours getters are the pair that
// tells local from universal fields; the other pairs agree. The timezone offset is the bias
// itself, sign included.
TEST_F(As3DateTest, GettersReadLocalAndUniversalFields) {
    fake.bias = -60;
    struct {
        As3NativeFunction native;
        const char *expected;
    } cases[] = {
        {as3_Date_getDate, "15"},        {as3_Date_getUTCDate, "15"},      {as3_Date_getDay, "3"},
        {as3_Date_getUTCDay, "3"},       {as3_Date_getFullYear, "2000"},   {as3_Date_getUTCFullYear, "2000"},
        {as3_Date_getHours, "14"},       {as3_Date_getUTCHours, "13"},     {as3_Date_getMinutes, "45"},
        {as3_Date_getUTCMinutes, "45"},  {as3_Date_getMonth, "2"},         {as3_Date_getUTCMonth, "2"},
        {as3_Date_getSeconds, "30"},     {as3_Date_getUTCSeconds, "30"},   {as3_Date_getMilliseconds, "250"},
        {as3_Date_getUTCMilliseconds, "250"}, {as3_Date_getTime, "953127930250"}, {as3_Date_getTimezoneOffset, "-60"},
    };
    for (auto &c : cases) EXPECT_EQ(shown(call(c.native, at(kT))), c.expected);
    fake.bias = 480;  // read afresh on every use
    // 13:45 UTC less 480 minutes is 05:45.
    EXPECT_EQ(shown(call(as3_Date_getHours, at(kT))), "5");
    EXPECT_EQ(shown(call(as3_Date_getTimezoneOffset, at(kT))), "480");
    fake.bias = 600;  // 03:45 local on the 15th becomes 03:45 local on... the day before at 23:45
    // kT less four hours is 09:45 UTC on the 15th. Taking off another 600 minutes gives 23:45 on
    // the 14th, so the local date differs from the UTC date.
    EXPECT_EQ(shown(call(as3_Date_getDate, at(kT - 4 * 60 * kMinute))), "14");
    EXPECT_EQ(call(as3_Date_getHours, Arg::instance("Point")).error, "TypeError") << "a receiver without a time";
}

// A setter splits the time into fields, replaces one and composes them again. Setting hours to 5
// moves the local 14:45 back nine hours, to 953095530250, but the UTC 13:45 back only eight, to
// 953099130250. Setting the date to 20 adds five whole days in either form.
TEST_F(As3DateTest, SettersReplaceOneFieldWithoutCarrying) {
    fake.bias = -60;
    // A local setter given a field out of range composes to 0 and then adds the bias, which leaves
    // -3600000. The UTC setters add no bias and leave 0.
    int64_t bias_time = -60 * kMinute;
    struct {
        const char *what;
        As3NativeFunction native;
        std::vector<Arg> args;
        std::string expected;  // the time after, or "!Error"
    } cases[] = {
        {"setDate", as3_Date_setDate, {20}, "953559930250"},
        {"setUTCDate", as3_Date_setUTCDate, {20}, "953559930250"},
        {"setHours local", as3_Date_setHours, {5}, "953095530250"},
        {"setUTCHours", as3_Date_setUTCHours, {5}, "953099130250"},
        {"setFullYear", as3_Date_setFullYear, {2004}, "1079358330250"},
        {"setUTCFullYear", as3_Date_setUTCFullYear, {2004}, "1079358330250"},
        {"setMonth", as3_Date_setMonth, {0}, "947943930250"},
        {"setUTCMonth", as3_Date_setUTCMonth, {0}, "947943930250"},
        {"setMinutes", as3_Date_setMinutes, {0}, "953125230250"},
        {"setUTCMinutes", as3_Date_setUTCMinutes, {0}, "953125230250"},
        {"setSeconds", as3_Date_setSeconds, {59}, "953127959250"},
        {"setUTCSeconds", as3_Date_setUTCSeconds, {59}, "953127959250"},
        {"setMilliseconds", as3_Date_setMilliseconds, {999}, "953127930999"},
        {"setUTCMilliseconds", as3_Date_setUTCMilliseconds, {999}, "953127930999"},
        {"setMonth(12) gives the bias", as3_Date_setMonth, {12}, ms(bias_time)},
        {"setUTCMinutes(60) gives 0", as3_Date_setUTCMinutes, {60}, "0"},
        {"setDate(0) is rejected, not the day before", as3_Date_setDate, {0}, ms(bias_time)},
        {"16 bits: 65536 + 20", as3_Date_setDate, {65536 + 20}, "953559930250"},
        {"setHours(1, 2)", as3_Date_setHours, {1, 2}, "!TypeError"},
        {"setUTCHours()", as3_Date_setUTCHours, {}, "!TypeError"},
        {"setTime", as3_Date_setTime, {Arg::number(1234.9)}, "1234"},
        {"setTime(NaN)", as3_Date_setTime, {Arg::number(kNaN)}, ms(INT64_MIN)},
        {"setTime()", as3_Date_setTime, {}, "!TypeError"},
    };
    for (auto &c : cases) {
        // The Date stays in this root slot for the whole case, because the setter and the later
        // getTime must see the same object.
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, at(kT).make(vm));
        // This recipe hands back the stored Date. Using at(kT) as the receiver would make a fresh
        // Date for each call, and the setter's change would be lost before it could be read.
        Arg self(std::function<As3Value(As3Vm *)>([slot](As3Vm *) { return slot[0]; }));
        Outcome o = call(c.native, self, c.args);
        std::string got = o.error.empty() ? shown(call(as3_Date_getTime, self)) : "!" + o.error;
        EXPECT_EQ(got, c.expected) << c.what;
        // The field setters return undefined; setTime is exempt from this check.
        if (o.error.empty() && c.native != as3_Date_setTime) {
            EXPECT_EQ(o.kind, "undefined") << c.what;
        }
        // Pops the Date, so each case starts with the root stack at the same depth.
        vm->root_top = slot;
    }
}

// There are two kinds of failure. A text whose shape is refused gives -1, while a text of accepted
// shape with a field out of range, such as "Jan 32 2000 10:00:00", composes to 0. A zone is
// subtracted: 10:00:00 GMT+0100 is 09:00 UTC, 946803600000. Its digits number two or four, so
// GMT+01 is read and GMT+1 is refused.
TEST_F(As3DateTest, ParserShapes) {
    fake.bias = 0;
    struct {
        const char *text;
        int64_t expected;
    } cases[] = {
        {"1/2/2000", 946771200000},
        {"2000/1/2", 946771200000},
        {"2000/1 2", 946771200000},
        {"Jan 2 2000 10:00:00", 946807200000},
        {"2 Jan 2000 10:00:00", 946807200000},
        {"jan 2 2000 10:00:00 utc", 946807200000},
        {"Jan/2/2000 10:00:00", 946807200000},
        {"Sun Jan 2 2000 10:00:00 GMT+0100", 946803600000},
        {"Sun Jan 2 2000 10:00:00 GMT-0500", 946825200000},
        {"Jan 2 2000 10:00:00 GMT+01", 946803600000},
        {"Jan 2 2000 10:00:00 GMT", 946807200000},
        {"1/2/2000 10:00:00 PM", 946850400000},
        {"1/2/2000 12:00:00 AM", 946771200000},
        {"1/2/2000 12:00:00 PM", 946771200000 + 12 * 60 * kMinute},
        {"PM 1/2/2000 10:00:00", 946850400000},
        {"Jan 2 2000 10:00", 946807200000},    // hh:mm without seconds
        {"Jan 2 2000 10:30 PM", 946852200000},
        {"1/2/2000 10:30 GMT+0100", 946805400000},
        {"Jan 2 2000 10:30x", -1},
        {"2000-01-02", -1},
        {"Jan 2 1969 10:00:00", -1},           // before 1970
        {"Dec 31 1969 16:00:00 GMT-0800", 0},  // 1969 only where the zone makes it 1970 in UTC
        {"Dec 31 1969 15:59:59 GMT-0800", -1},
        {"Dec 31 1968 16:00:00 GMT-0800", -1},
        {"Dec 32 1969 16:00:00 GMT-0800", -1},  // rejected fields in 1969 stay refused
        {"Jan 2 2000", 946771200000},          // the year may end the text (toDateString's layout)
        {"Thu Jan 1 00:00:00 GMT-0000 1970", 0},   // toString's layout: the year after the zone
        {"Sun Jan 2 10:00:00 GMT+0100 2000", 946803600000},
        {"Sun Jan 2 10:00:00 2000 UTC", 946807200000},  // toUTCString's layout
        {"Jan 2 10:00:00 2000 2001", -1},      // a second year
        {"Jan 2 2000 10:00:00 7", -1},         // a second day
        {"Jan 2000", -1},                      // no day
        {"Thursday Jan 2 2000 10:00:00", -1},  // only the three letters of a day name are taken
        {"Jan 2 2000 10:00:00 GMT+1", -1},
        {"Jan 2 2000 10:00:00 GMT+012", -1},
        {"Jan Feb 2 2000 10:00:00", -1},
        {"Jan 2 2000 10:00:00 GMT UTC", -1},
        {"0/2/2000", -1},
        {"1/2/2000 10:00:00x", -1},
        {"", -1},
        {"Ja", -1},
        {"99999999999999999999/1/1 0:0:0", 0},  // saturated digits: a rejected year composes to 0
        {"1/2/2000 99999999999:00:00 PM", 0},
        {"Jan 32 2000 10:00:00", 0},
    };
    for (auto &c : cases) {
        // The parser takes UTF-16 units and a length, so the plain ASCII text is widened one
        // character to one unit.
        std::u16string text(c.text, c.text + strlen(c.text));
        EXPECT_EQ(as3_date_parse_string((const lumo_char16 *)text.data(), (int32_t)text.size()), c.expected) << c.text;
        // The same text goes through the script function as well, which must agree with the direct
        // call on failures too.
        EXPECT_EQ(shown(call(as3_Date_parse, Arg(AS3_UNDEFINED), {c.text})), ms(c.expected)) << c.text;
    }
    fake.bias = -60;
    // Midnight local time at bias -60 is 23:00 UTC on the day before, hence the hour taken off.
    EXPECT_EQ(shown(call(as3_Date_parse, Arg(AS3_UNDEFINED), {"1/2/2000"})), ms(946771200000 - 60 * kMinute))
        << "a text without zone is local time";
    // A zone in the text replaces the bias. 10:00 at +0100 is 09:00 UTC; applying the bias of -60
    // as well would give 08:00.
    EXPECT_EQ(shown(call(as3_Date_parse, Arg(AS3_UNDEFINED), {"Jan 2 2000 10:00:00 GMT+0100"})), "946803600000");
    EXPECT_EQ(call(as3_Date_parse, Arg(AS3_UNDEFINED), {}).error, "TypeError");
}

// Every text form that carries a whole date reads back as the time it shows (to the second), under zones
// east and west of Greenwich: toString, toUTCString and toLocaleString exactly, toDateString as the local
// midnight of its day, and toDateString followed by toTimeString as toString. toTimeString and
// toLocaleTimeString alone carry no date and read as invalid.
TEST_F(As3DateTest, EveryTextFormWithADateReadsBackAsItsTime) {
    const int64_t times[] = {
        0,                // the epoch: 1969 in the local text west of Greenwich
        kT,               // Wed 2000-03-15 13:45:30.250
        951868799000,     // Tue 2000-02-29 23:59:59
        1709251199999,    // Thu 2024-02-29 23:59:59.999
        2147483647000,    // Tue 2038-01-19 03:14:07
        253402214400000,  // Fri 9999-12-31 00:00:00: the last year of four digits in every zone here
        86400000 * 3 + 9 * 3600000 + 5 * 60000 + 7000,  // Sun 1970-01-04 09:05:07
    };
    // Besides whole hours the list has zones of half and three-quarter hours (-330, 570, -765),
    // and it reaches from twelve hours west to fourteen hours east.
    const int32_t biases[] = {0, -60, 480, -330, 570, -765, 720, -840};
    auto text_of = [&](As3NativeFunction native, int64_t t) { return shown(call(native, at(t))); };
    auto parsed = [&](const std::string &text) {
        std::u16string units(text.begin(), text.end());
        return as3_date_parse_string((const lumo_char16 *)units.data(), (int32_t)units.size());
    };
    for (int32_t bias : biases) {
        fake.bias = bias;
        for (int64_t t : times) {
            // The text forms show no milliseconds, so 1709251199999 is expected back as
            // 1709251199000. The times here are not negative, so the remainder is not either.
            int64_t second = t - t % 1000;
            int64_t local = t - bias * kMinute;
            // The remainder of a negative number is negative in C++, so a day is added and the
            // remainder taken again: local -28800000 gives 57600000, the time since that day's
            // midnight. For kT at bias -60 the result is 953074800000. East of Greenwich it can be
            // negative for 1 January 1970: time 0 at bias -60 gives -3600000.
            int64_t midnight = local - ((local % 86400000) + 86400000) % 86400000 + bias * kMinute;
            struct {
                const char *form;
                std::string text;
                int64_t expected;
            } forms[] = {
                {"toString", text_of(as3_Date_toString, t), second},
                {"toUTCString", text_of(as3_Date_toUTCString, t), second},
                {"toLocaleString", text_of(as3_Date_toLocaleString, t), second},
                // A local day in 1969 has its midnight before 1970: no valid time.
                {"toDateString", text_of(as3_Date_toDateString, t), local < 0 ? -1 : midnight},
                {"toDateString toTimeString", text_of(as3_Date_toDateString, t) + " " + text_of(as3_Date_toTimeString, t),
                 second},
                {"toTimeString", text_of(as3_Date_toTimeString, t), -1},
                {"toLocaleTimeString", text_of(as3_Date_toLocaleTimeString, t), -1},
            };
            for (auto &f : forms) {
                EXPECT_EQ(parsed(f.text), f.expected) << f.form << " \"" << f.text << "\" bias " << bias;
                // The constructor reads it the same way, and the new Date shows the same text again.
                if (f.expected >= 0 && std::string(f.form) == "toString") {
                    // Comparing text with text works although milliseconds were lost, because
                    // toString does not show them.
                    EXPECT_EQ(shown(call(as3_Date_toString, date({Arg(f.text.c_str())}))), f.text) << "bias " << bias;
                }
            }
        }
    }
}

// Texts made of the parser's own pieces, cut anywhere: each gives -1 or a time, never a read past the text.
TEST_F(As3DateTest, TheParserReadsAnyTextWithinItsLength) {
    const char *pieces[] = {"1", "12", "2000", "1969", "/", ":", " ", "+", "-", "Jan", "dec", "Sun", "GMT", "UTC",
                            "AM", "pm", "0100", "x", "99999999999"};
    // A fixed seed makes every run try the same texts, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; round++) {
        std::vector<lumo_char16> text;
        int count = 1 + round % 9;
        // Between one and nine pieces are joined, the number going round with the loop counter.
        for (int i = 0; i < count; i++) {
            seed = seed * 1103515245u + 12345u;
            // The index comes from the upper bits because the low bits of such a generator repeat
            // after a short cycle.
            for (const char *p = pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])]; *p; p++) text.push_back((lumo_char16)*p);
        }
        // A copy of exactly the text's length, so that ASan sees any read past it.
        std::unique_ptr<lumo_char16[]> exact(new lumo_char16[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        // Cuts run 0, 1, 2, 3, 5, 7, 10, 14 and so on: short prefixes are tried one by one, longer
        // ones more sparsely.
        for (size_t cut = 0; cut <= text.size(); cut += 1 + cut / 3) {
            int64_t t = as3_date_parse_string(exact.get(), (int32_t)cut);
            // The lower bound is 6039 minutes, or 362340000 ms: 99 hours and 99 minutes taken off
            // the epoch.
            EXPECT_TRUE(t == -1 || t >= -(int64_t)(99 * 60 + 99) * kMinute) << cut;  // at most a zone of +9999 before 1970
        }
    }
}

}  // namespace
