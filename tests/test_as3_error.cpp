// Script errors and their context: raising by kind (with and without the class registry's error maker),
// the pending and reported texts and names, names given in every name form, the method-name context from
// methods and called values, the context texts and their "$" convention, and the one-line description.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_error.h"
#include "as3vm_names.h"

namespace {

// Keeps only the low byte of each 16-bit unit, so the result is faithful for plain ASCII text. The
// tests use it to read the pending exception, which here is a String and not an error object.
std::string text_of(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    std::string s;
    for (int32_t i = 0; i < length; i++) s += (char)units[i];
    return s;
}

// The length is passed in and no terminator is looked for, so the units may sit inside a longer
// buffer. A length of 0 never touches the pointer.
std::string units_text(const lumo_char16 *units, uint32_t length) {
    std::string s;
    for (uint32_t i = 0; i < length; i++) s += (char)units[i];
    return s;
}

std::string method_name(As3Vm *vm) {
    const As3ErrorContext &c = vm->error_context;
    if (!c.method_name) return "(none)";
    return units_text(c.method_name, c.method_name_length);
}

// A null name becomes "(null)", since a std::string can't be built from a null pointer and several
// cases expect no name.
std::string interned_text(const As3InternedString *s) {
    return s ? units_text(as3_interned_units(s), as3_interned_length(s)) : "(null)";
}

// Stand-in method records, described by the fake below.
struct FakeMethod {
    // Must stay the first member: the address of the whole record is passed to as3_from_object and
    // is then read as an object that starts with its header.
    As3ObjectHeader header;  // kind 16, so that a record is also a callable value
    int native;
    const char16_t *name;
    const char16_t *initializer_of;
};

// A null pointer counts as length 0, so fake_describe can pass on absent names without a check of
// its own.
uint32_t length16(const char16_t *s) {
    uint32_t n = 0;
    while (s && s[n]) n++;
    return n;
}

// Installed as as3vm_describe_method_entry by SetUp, so the error layer reads names from these
// records. The pointers handed out are those of the record, which the tests set to string
// literals; the units therefore outlast the call and the record.
void fake_describe(As3Vm *, const struct As3Method *method, As3MethodDescription *out) {
    const FakeMethod *m = (const FakeMethod *)method;
    out->native = m->native;
    out->name = (const lumo_char16 *)m->name;
    out->name_length = length16(m->name);
    out->initializer_of = (const lumo_char16 *)m->initializer_of;
    out->initializer_of_length = length16(m->initializer_of);
}

// Returns the record by value. Keep the result in a named variable for as long as the vm may use
// it, because as_method and as3_from_object take its address.
FakeMethod make_method(int native, const char16_t *name, const char16_t *initializer_of) {
    FakeMethod m;
    std::memset(&m, 0, sizeof m);
    m.header.kind = AS3_KIND_METHOD;
    // The record is an ordinary C++ variable outside the collector's heap, hence the permanent
    // mark.
    m.header.gc = AS3_GC_PERMANENT;
    m.native = native;
    m.name = name;
    m.initializer_of = initializer_of;
    return m;
}

const struct As3Method *as_method(const FakeMethod &m) { return (const struct As3Method *)&m; }

// Plain globals, because the error maker is a bare function pointer with no place for test state.
// SetUp resets the call count; the kind means something only after a call.
int g_new_error_calls = 0;
int g_new_error_kind = 0;
// The text differs on purpose from the class name used without a maker: "117!" shows that the
// maker ran, "RangeError" that it didn't.
As3Value fake_new_error(As3Vm *vm, int32_t kind) {
    g_new_error_calls++;
    g_new_error_kind = kind;
    // An allocating error maker, as the registry's is: a String "<kind>!".
    std::string text = std::to_string(kind) + "!";
    return lumo_new_string_utf8z(vm, text.c_str());
}

class As3ErrorTest : public As3VmTest {
protected:
    // Both entries are saved when the fixture object is built, which is before SetUp replaces
    // them. GoogleTest builds a new fixture for each test.
    As3NewErrorFunction saved_new_error = as3vm_new_error_entry;
    As3DescribeMethodFunction saved_describe = as3vm_describe_method_entry;
    void SetUp() override {
        As3VmTest::SetUp();
        // Runs the names layer's setup only when the base SetUp left the intern table without
        // slots, so a table that is already there is kept.
        if (!vm->intern_table.slots) as3vm_names_init(vm);
        as3vm_describe_method_entry = fake_describe;
        // These tests work on the error layer alone, with the error maker of each test or none.
        as3vm_new_error_entry = nullptr;
        g_new_error_calls = 0;
    }
    // The entries are globals and not part of the vm, so without this restore the fakes would leak
    // into later tests of the same program. The pending exception is cleared while the vm still
    // exists, before the base class takes it down.
    void TearDown() override {
        as3vm_describe_method_entry = saved_describe;
        as3vm_new_error_entry = saved_new_error;
        vm->pending_exception = 0;
        As3VmTest::TearDown();
    }
    // Widens each char to one unit with no UTF-8 decoding, so it suits ASCII names only. The
    // accented name in the last test is built from units by hand for that reason.
    As3InternedString *intern(const char *text) {
        std::vector<lumo_char16> units(text, text + std::strlen(text));
        return as3vm_intern_string(vm, (int32_t)units.size(), units.data(), 1);
    }
};

// ---- raising ----

TEST_F(As3ErrorTest, WithoutTheRegistryAnErrorIsItsClassName) {
    // The order must follow the kind numbers, as the index is kind - 113: kind 117 reads names[4],
    // "RangeError".
    const char *names[] = {"Error",      "ArgumentError",  "DefinitionError",    "IllegalOperationError",
                           "RangeError", "ReferenceError", "StackOverflowError", "TypeError",
                           "VerifyError"};
    for (int32_t kind = 113; kind <= 121; kind++) {
        // Cleared on each round, so that the check below proves this raise set the exception and
        // not the one before.
        vm->pending_exception = 0;
        EXPECT_EQ(as3vm_throw_error(vm, kind), (As3Value)AS3_NONE);
        ASSERT_NE(vm->pending_exception, 0u);
        EXPECT_EQ(text_of(vm->pending_exception), names[kind - 113]);
        EXPECT_STREQ(as3vm_error_class_name(kind), names[kind - 113]);
    }
    // A kind outside the table raises a plain Error rather than reading past the class list.
    as3vm_throw_error(vm, 7);
    EXPECT_EQ(text_of(vm->pending_exception), "Error");
    // 122 is one past the last kind and 7 lies below the first, so both ends of the range check
    // are covered; -1 below adds a negative kind.
    as3vm_throw_error(vm, 122);
    EXPECT_EQ(text_of(vm->pending_exception), "Error");
    EXPECT_STREQ(as3vm_error_class_name(-1), "Error");
}

TEST_F(As3ErrorTest, TheRegistrysErrorMakerMakesThePendingException) {
    as3vm_new_error_entry = fake_new_error;
    vm->pending_exception = AS3_TRUE;  // replaced, as a raise replaces what a conversion left
    as3vm_throw_error(vm, AS3_RANGE_ERROR);
    EXPECT_EQ(g_new_error_calls, 1);
    EXPECT_EQ(g_new_error_kind, 117);
    EXPECT_EQ(text_of(vm->pending_exception), "117!");
    // The pending exception is a root: it survives a collection that moves it.
    lumo_gc_tenure(vm);
    EXPECT_EQ(text_of(vm->pending_exception), "117!");
    // The fallback to 113, plain Error, happens before the maker is called, so the maker receives
    // a kind from the table even when the caller passed 999.
    as3vm_throw_error(vm, 999);
    EXPECT_EQ(g_new_error_kind, 113);
}

// Follows a context through its stages: the set calls fill the pending text and name, the raise
// moves them to the reported pair, empties the pending pair and drops the method name. The raise
// thus has to come after the context is set and before a method name is filled in.
TEST_F(As3ErrorTest, RaisingMovesThePendingContextAndClearsTheMethodName) {
    As3InternedString *foo = intern("foo");
    FakeMethod run = make_method(0, u"run", nullptr);
    as3vm_context_from_method(vm, as_method(run));
    // Makes sure there is a method name to clear; otherwise the null check after the raise would
    // prove nothing.
    ASSERT_EQ(method_name(vm), "run");

    as3vm_set_error_context(vm, as3_interned_name(foo), as3_ctx_getting_field);
    EXPECT_EQ(vm->error_context.pending_text, as3_ctx_getting_field);
    EXPECT_EQ(vm->error_context.pending_name, foo);
    EXPECT_EQ(vm->error_context.reported_text, nullptr);

    as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // A reference, not a copy, so the checks further down see the state after each later raise.
    const As3ErrorContext &c = vm->error_context;
    EXPECT_EQ(c.reported_text, as3_ctx_getting_field);
    EXPECT_EQ(c.reported_name, foo);
    EXPECT_EQ(c.pending_text, nullptr);
    EXPECT_EQ(c.pending_name, nullptr);
    EXPECT_EQ(c.method_name, nullptr);
    EXPECT_EQ(c.method_name_length, 0u);

    // A raise with no context set reports none (the previous one was consumed).
    as3vm_throw_error(vm, AS3_TYPE_ERROR);
    EXPECT_EQ(c.reported_text, nullptr);
    EXPECT_EQ(c.reported_name, nullptr);

    // A text alone clears a name left pending.
    as3vm_set_error_context(vm, as3_interned_name(foo), as3_ctx_looking_for);
    as3vm_set_error_text(vm, as3_ctx_in_with);
    as3vm_throw_error(vm, AS3_TYPE_ERROR);
    EXPECT_EQ(c.reported_text, as3_ctx_in_with);
    EXPECT_EQ(c.reported_name, nullptr);

    // No name word leaves the pending name as it was.
    as3vm_set_error_context(vm, as3_interned_name(foo), as3_ctx_looking_for);
    // The text is replaced but foo stays pending, unlike as3vm_set_error_text above, which drops
    // the name. The raise below also passes 0 and so still reports foo, with its own text in place
    // of the constructing one.
    as3vm_set_error_context(vm, 0, as3_ctx_constructing);
    EXPECT_EQ(c.pending_name, foo);
    EXPECT_EQ(as3vm_throw_error_context(vm, AS3_REFERENCE_ERROR, 0, as3_ctx_looking_for), (As3Value)AS3_NONE);
    EXPECT_EQ(c.reported_text, as3_ctx_looking_for);
    EXPECT_EQ(c.reported_name, foo);
    EXPECT_EQ(text_of(vm->pending_exception), "ReferenceError");
}

// Each form of name word is passed to as3vm_set_error_context, and the interned local name it
// leaves in pending_name is compared. Words that yield no local name must store null, which
// differs from the word 0, which leaves the pending name alone.
TEST_F(As3ErrorTest, NamesInEveryFormGiveTheirLocalName) {
    As3InternedString *foo = intern("foo");
    As3InternedString *bar = intern("bar");
    As3InternedString *uri = intern("my.package");
    As3InternedString *empty = as3vm_intern_string(vm, 0, nullptr, 1);
    As3Namespace *pub = as3vm_find_namespace(vm, AS3_NS_PUBLIC, empty);
    As3Namespace *pkg = as3vm_find_namespace(vm, AS3_NS_PUBLIC, uri);
    As3QName *foo_pkg = as3vm_find_qname(vm, foo, pkg, 1);
    ASSERT_NE(foo_pkg, nullptr);

    // Stands in for an As3NamespaceSet through a cast, so the order and sizes of these fields have
    // to match that type, with the namespace pointers following the two counters.
    struct SetOf2 {
        uint32_t count, reserved;
        As3Namespace *ns[2];
    };
    // Static storage starts out zeroed, so the fields not assigned here are 0 or null.
    static SetOf2 two;
    two.count = 2;
    two.ns[0] = pub;
    two.ns[1] = pkg;
    static SetOf2 none;
    // An empty set gives the expansion no candidates. That multiname then yields no name, although
    // it was made with bar, while the unexpanded one still yields bar.
    none.count = 0;
    As3Value unexpanded = as3vm_make_multiname(vm, bar, (As3NamespaceSet *)&two, 0);
    As3Value expanded = as3vm_make_multiname(vm, foo, (As3NamespaceSet *)&two, 0);
    // Expands in place: the word made above stays in use and now refers to an expanded multiname.
    as3vm_expand_multiname(vm, as3_word_multiname(expanded));
    As3Value no_candidates = as3vm_make_multiname(vm, bar, (As3NamespaceSet *)&none, 0);
    as3vm_expand_multiname(vm, as3_word_multiname(no_candidates));

    const struct {
        const char *label;
        As3Value word;
        const As3InternedString *expected;
    } cases[] = {
        {"untagged QName", (As3Value)(uintptr_t)foo_pkg, foo},
        {"QName key", as3_qname_key(foo_pkg), foo},
        {"interned name", as3_interned_name(bar), bar},
        {"interned String value", as3_interned_value(bar), bar},
        {"unexpanded multiname", unexpanded, bar},
        {"expanded multiname", expanded, foo},
        {"multiname without candidates", no_candidates, nullptr},
        {"the none name", (As3Value)AS3_NAME_NONE, nullptr},
        {"a String that is not interned", lumo_new_string_utf8z(vm, "foo"), nullptr},
    };
    for (const auto &c : cases) {
        // Starts from a non-null name that no case expects, so a null result shows that the call
        // wrote null and did not just leave the field as it was.
        vm->error_context.pending_name = empty;
        as3vm_set_error_context(vm, c.word, as3_ctx_getting_field);
        // Compares texts first for a readable failure message; the next check compares pointers,
        // since the context must hold the interned string itself.
        EXPECT_EQ(interned_text(vm->error_context.pending_name), interned_text(c.expected)) << c.label;
        EXPECT_EQ(vm->error_context.pending_name, c.expected) << c.label;
    }
}

// ---- the method-name context ----

TEST_F(As3ErrorTest, ContextFromMethodRecords) {
    FakeMethod named = make_method(0, u"update", nullptr);
    FakeMethod constructor = make_method(0, nullptr, u"Ball");
    FakeMethod anonymous = make_method(0, nullptr, nullptr);
    const struct {
        const char *label;
        const struct As3Method *method;
        const char *expected;
    } cases[] = {
        {"named", as_method(named), "update"},
        {"a class's initializer", as_method(constructor), "Ball"},
        {"no name, no initializer", as_method(anonymous), "???"},
        {"no method", nullptr, "???"},
    };
    for (const auto &c : cases) {
        // Reset for each case, so that a name left by the case before can't make this one pass.
        vm->error_context.method_name = nullptr;
        as3vm_context_from_method(vm, c.method);
        EXPECT_EQ(method_name(vm), c.expected) << c.label;
    }
    // Without the class layer nothing is known of a method.
    as3vm_describe_method_entry = nullptr;
    as3vm_context_from_method(vm, as_method(named));
    EXPECT_EQ(method_name(vm), "???");
}

TEST_F(As3ErrorTest, ContextFromCalledValues) {
    FakeMethod native = make_method(1, u"Math.abs", nullptr);
    FakeMethod unnamed_native = make_method(1, nullptr, nullptr);
    FakeMethod compiled = make_method(0, u"step", nullptr);
    FakeMethod compiled_anonymous = make_method(0, nullptr, nullptr);
    static As3MethodClosure closure, native_closure;
    std::memset(&closure, 0, sizeof closure);
    closure.header.kind = AS3_KIND_METHOD_CLOSURE;
    closure.header.gc = AS3_GC_PERMANENT;
    closure.method = (struct As3Method *)&compiled;
    // Copies the prepared header, then changes only the method, so the two closures differ in
    // nothing else.
    native_closure = closure;
    native_closure.method = (struct As3Method *)&native;
    static As3Function function;
    std::memset(&function, 0, sizeof function);
    function.head.header.kind = AS3_KIND_FUNCTION;
    function.head.header.gc = AS3_GC_PERMANENT;
    // The method behind the function object is named "step", yet the case expects "(anonymous)":
    // the name of a function object isn't taken from its method record.
    function.method = (struct As3Method *)&compiled;

    const struct {
        const char *label;
        As3Value callee;
        const char *expected;
    } cases[] = {
        {"native", as3_from_object(&native), "Math.abs"},
        {"native without a name", as3_from_object(&unnamed_native), "(none)"},
        {"compiled method", as3_from_object(&compiled), "step"},
        {"compiled method without a name", as3_from_object(&compiled_anonymous), "???"},
        {"method closure", as3_from_object(&closure), "step"},
        {"closure of a native", as3_from_object(&native_closure), "Math.abs"},
        {"function object", as3_from_object(&function), "(anonymous)"},
        {"not callable", lumo_new_string_utf8z(vm, "f"), "(none)"},
        {"small integer", as3_from_small_int(4), "(none)"},
        {"null", AS3_NULL, "(none)"},
    };
    for (const auto &c : cases) {
        vm->error_context.method_name = nullptr;
        vm->error_context.method_name_length = 0;
        as3vm_context_from_callee(vm, c.callee);
        EXPECT_EQ(method_name(vm), c.expected) << c.label;
    }
    as3vm_context_from_callee(vm, as3_from_object(&function));
    // "(anonymous)" is 9 letters and 2 parentheses, so 11 units; the terminator isn't counted.
    EXPECT_EQ(vm->error_context.method_name_length, 11u);
}

// The steps a frame takes when an exception reaches its dispatch: fill the method name when still empty.
void dispatch_in_frame(As3Vm *vm, const struct As3Method *frame_method) {
    // The first frame to get here wins and outer frames change nothing. This works only because
    // each raise clears the name; otherwise a new error would keep the name of the last one.
    if (!vm->error_context.method_name) as3vm_context_from_method(vm, frame_method);
}

TEST_F(As3ErrorTest, ANativeCalledFromACompiledMethodNamesTheNative) {
    FakeMethod caller = make_method(0, u"onFrame", nullptr);
    FakeMethod native = make_method(1, u"Array.splice", nullptr);
    as3vm_throw_error(vm, AS3_RANGE_ERROR);  // raised inside the native
    // Has to follow the raise, which would wipe a name set earlier, and come before the caller's
    // frame, which would otherwise fill in "onFrame".
    if (!vm->error_context.method_name) as3vm_context_from_callee(vm, as3_from_object(&native));
    dispatch_in_frame(vm, as_method(caller));
    EXPECT_EQ(method_name(vm), "Array.splice");

    // An error raised by the compiled method itself names that method; in a constructor, its class.
    FakeMethod constructor = make_method(0, nullptr, u"Player");
    as3vm_set_error_text(vm, as3_ctx_converting_number);
    as3vm_throw_error(vm, AS3_TYPE_ERROR);
    dispatch_in_frame(vm, as_method(constructor));
    EXPECT_EQ(method_name(vm), "Player");
    dispatch_in_frame(vm, as_method(caller));  // the outer frame keeps the inner name
    EXPECT_EQ(method_name(vm), "Player");
}

// as3vm_throw_value sets the pending exception and clears the method name but leaves the reported
// text and name alone. After the rethrow the context thus mixes the old "speed" with the new
// method "outer".
TEST_F(As3ErrorTest, ARethrownValueKeepsTheLastRaisedContext) {
    As3InternedString *speed = intern("speed");
    FakeMethod inner = make_method(0, u"inner", nullptr);
    FakeMethod outer = make_method(0, u"outer", nullptr);
    as3vm_throw_error_context(vm, AS3_TYPE_ERROR, as3_interned_name(speed), as3_ctx_getting_field);
    dispatch_in_frame(vm, as_method(inner));
    // Caught: the handler takes the exception; the context stays as it was.
    As3Value caught = vm->pending_exception;
    // Plays the part of a handler: taking the exception touches only this field, so the method
    // name is still "inner" afterwards.
    vm->pending_exception = 0;
    EXPECT_EQ(method_name(vm), "inner");
    // Rethrown as a script value from the outer method.
    as3vm_throw_value(vm, caught);
    EXPECT_EQ(vm->pending_exception, caught);
    EXPECT_EQ(vm->error_context.method_name, nullptr);
    dispatch_in_frame(vm, as_method(outer));
    EXPECT_EQ(method_name(vm), "outer");
    EXPECT_EQ(vm->error_context.reported_text, as3_ctx_getting_field);
    EXPECT_EQ(vm->error_context.reported_name, speed);
}

// ---- texts ----

TEST(As3ErrorTexts, EveryTextIsDistinctAndCarriesItsMarkerOnlyAtTheEnd) {
    // The full list of texts that end in "$". It is compared as a whole set, so a text added to
    // the table, removed from it or given a marker must be changed here too.
    const std::set<std::string> with_name = {
        "getting field $",
        "can't set field on 'null', setting $",
        "can't set field on 'undefined', setting $",
        "non-object had attempted deletion of $",
        "had no super when trying to get super variable $",
        "get from super found no definition for $",
        "looking for $",
        "bad super call of $",
        "non-callable object was called with $",
        "got null or undef when looking for method named $",
        "constructing $",
        "coercing to $",
        "couldn't find classname $",
        "istype couldn't find classname $",
        "got a non-class for $",
        "istype got non-class for $",
    };
    std::set<std::string> seen, named;
    int count = 0;
    // The table ends with a null pointer, not with a count.
    for (const char *const *t = as3_error_context_texts; *t; t++, count++) {
        std::string text = *t;
        ASSERT_FALSE(text.empty());
        // insert gives false in second when the text is already there, which is how a duplicate
        // shows up.
        EXPECT_TRUE(seen.insert(text).second) << text;
        size_t dollar = text.find('$');
        if (dollar != std::string::npos) {
            // The marker has to be the last character because the reported form just drops it.
            // "looking for $" has 13 characters with "$" at index 12, so its length is 12 and the
            // reported text keeps the space before the name.
            EXPECT_EQ(dollar, text.size() - 1) << text;
            named.insert(text);
            EXPECT_EQ(as3vm_error_text_length(*t), (int32_t)text.size() - 1);
            EXPECT_EQ(std::string(as3vm_error_text_for_report(*t)), text.substr(0, text.size() - 1));
        } else {
            EXPECT_EQ(as3vm_error_text_length(*t), (int32_t)text.size());
            // Compares pointers: a text without a marker is handed back as it is, not copied.
            EXPECT_EQ(as3vm_error_text_for_report(*t), *t);
        }
    }
    EXPECT_EQ(named, with_name);
    const std::set<std::string> without_name = {
        "setting property with object of wrong type", "in 'with'", "in '==' (equality)",
        "in '!=' (inequality)", "in '=='", "non-String used with 'in'", "in 'new'", "method call on non-Object",
        "invoking super-constructor", "name in bare-Object-constructor is non-String", "converting to String",
        "converting to Int", "converting to UInt", "converting to Number", "converting to Object",
        "coercing return value", "'as' value was not a class", "non-class in 'is' of dynamic type",
        "not class in 'instanceof'", "in '+' as string concatenation", "in '+' as addition on numbers",
        "in '-' (subtraction)", "in '*' (multiplication)", "in '/' (divide)", "in '%' (modulus)",
        "in '-' (negation)", "increment", "decrement", "in '~' (bitwise not)", "in '&' (bitwise and)",
        "in '|' (bitwise or)", "in '^' (bitwise xor)", "in '<<' (left-shift)", "in '>>' (right shift)",
    };
    std::set<std::string> all = with_name;
    all.insert(without_name.begin(), without_name.end());
    EXPECT_EQ(seen, all);
    // 16 texts with a name and 34 without make 50. Sets hide repeats, so the count also shows that
    // no text occurs twice or in both lists.
    EXPECT_EQ(count, (int)all.size());
    EXPECT_STREQ(as3_ctx_in_equality, "in '==' (equality)");
    EXPECT_STREQ(as3_ctx_rshift, "in '>>' (right shift)");
    EXPECT_STREQ(as3_ctx_getting_field, "getting field $");
    EXPECT_EQ(as3vm_error_text_length(nullptr), 0);
    // A text from elsewhere, even with the same wording, is printed as it is.
    static const char own[] = "getting field $";
    // The array has its own address, and getting the same pointer back shows that a text is
    // recognised by address and not by wording. The "$" therefore stays in this one.
    EXPECT_EQ(as3vm_error_text_for_report(own), own);
    EXPECT_EQ(as3vm_error_text_for_report(nullptr), nullptr);
}

TEST_F(As3ErrorTest, TheDescriptionPutsTheNameInPlaceOfTheMarker) {
    As3InternedString *x = intern("x");
    FakeMethod run = make_method(0, u"run", nullptr);
    as3vm_throw_error_context(vm, AS3_TYPE_ERROR, as3_interned_name(x), as3_ctx_getting_field);
    dispatch_in_frame(vm, as_method(run));
    char line[128];
    int32_t n = as3vm_describe_error_context(vm, line, sizeof line);
    // The name x takes the place of "$", and " in method run" follows because the frame filled in
    // the method name.
    EXPECT_STREQ(line, "getting field x in method run");
    EXPECT_EQ(n, (int32_t)std::strlen(line));

    as3vm_set_error_text(vm, as3_ctx_in_new);
    as3vm_throw_error(vm, AS3_TYPE_ERROR);
    as3vm_describe_error_context(vm, line, sizeof line);
    // The raise cleared the method name and no frame set a new one, so the part about the method
    // is left out.
    EXPECT_STREQ(line, "in 'new'");

    // Characters outside printable ASCII print as "?"; the text is cut at the capacity.
    std::vector<lumo_char16> units = {'p', 0xE9, 's'};
    As3InternedString *accented = as3vm_intern_string(vm, 3, units.data(), 1);
    as3vm_throw_error_context(vm, AS3_REFERENCE_ERROR, as3_interned_name(accented), as3_ctx_looking_for);
    as3vm_describe_error_context(vm, line, sizeof line);
    EXPECT_STREQ(line, "looking for p?s");
    char small[8];
    // Eight bytes hold 7 characters and the terminator. The result counts what was written, 7, and
    // not the 15 characters of the whole line "looking for p?s".
    EXPECT_EQ(as3vm_describe_error_context(vm, small, sizeof small), 7);
    EXPECT_STREQ(small, "looking");
    // A capacity of 0 has no room even for the terminator, and the result is 0.
    EXPECT_EQ(as3vm_describe_error_context(vm, small, 0), 0);
}

}  // namespace
