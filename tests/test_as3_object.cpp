// Object, Function, Boolean, Namespace and Error natives through the native-call interface: Object's text
// of every kind of receiver, the dynamic-only property queries (which add nothing to the name tables),
// isPrototypeOf on primitives, apply and call with their receivers and argument lists (holes and lists
// longer than the root stack included), and Error's one message word, also through the class tables' bindings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3_sequence_test.h"
#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_as3vm_builtins.h"

// Calls natives through the fixture's call and compares what shown makes of the outcome with a
// table's expected text. Objects can move when the collector runs, so an argument is mostly given
// as a function that builds or reads the value when the call is set up, and objects needed across
// allocations stay in root-stack slots and are read again from there. For apply and call, small
// native callees report what reached them: recorder writes g_log, which a test clears before the
// call, and the counting callees answer a number. Tests that push roots set root_top back
// themselves, and several check that the root stack and the list of argument blocks end as they
// began.
AS3_NATIVE(as3_Object_hasOwnProperty);
AS3_NATIVE(as3_Object_isPrototypeOf);
AS3_NATIVE(as3_Object_propertyIsEnumerable);
AS3_NATIVE(as3_Object_toString);
AS3_NATIVE(as3_Object_valueOf);
AS3_NATIVE(as3_Function_apply);
AS3_NATIVE(as3_Function_call);
AS3_NATIVE(as3_Boolean_toString);
AS3_NATIVE(as3_Namespace_toString);
AS3_NATIVE(as3_Error_construct);
AS3_NATIVE(as3_Error_get_message);
AS3_NATIVE(as3_Error_set_message);

namespace {

// What the recording callee saw: its receiver ("global" for the global object) and its arguments.
std::string g_log;
// argv[0] is the receiver and the arguments are argv[1] to argv[argc], hence the loop that
// includes argc. A call on "me" with 1 and null logs "me int:1 null:null".
As3Value recorder(As3NativeCall *call) {
    As3Value self = call->argv[0];
    // The global object is recognised by identity, so the log tells a receiver that was replaced
    // by it from any other object.
    g_log = self == call->vm->global_object ? "global" : as3_test_show(self);
    for (uint32_t i = 1; i <= call->argc; i++) {
        std::string kind;
        std::string text = as3_test_show(call->argv[i], &kind);
        g_log += " " + kind + ":" + text;
    }
    // A native stores its answer in the result slot and returns the same value. The 42 lets a test
    // see that the callee's answer came back through apply or call.
    return *call->result = as3_from_small_int(42);
}

// Leaves the result slot unwritten and returns what the throw returns. It serves both as a callee
// and as the conversion of an argument, and the two uses can surface as different errors.
As3Value raising(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }

class As3ObjectTest : public As3NativeTest {
protected:
    // Values read only when the call is built: an allocation before it may have moved them.
    static Arg lazy(std::function<As3Value(As3Vm *)> read) { return Arg(std::move(read)); }
    // Captures the index of the class, not its prototype, so the prototype is fetched when the
    // call is built.
    static Arg core_prototype(uint32_t which) {
        return lazy([which](As3Vm *vm) { return vm->core_classes[which]->prototype; });
    }
    static Arg class_object(const char *name) {
        // The function runs later than this one returns, so it keeps its own copy of the name
        // rather than the caller's pointer.
        std::string n = name;
        return lazy([n](As3Vm *vm) { return as3vm_find_builtin_class(vm, n.c_str())->class_object; });
    }
    static Arg global() { return lazy([](As3Vm *vm) { return vm->global_object; }); }
    Arg ns(const char *uri) { return Arg(as3_from_object(as3vm_make_namespace_ascii(vm, AS3_NS_PUBLIC, uri))); }
    // A plain object with the public dynamic property a = 1.
    static Arg object_with_a() {
        return Arg(std::function<As3Value(As3Vm *)>([](As3Vm *vm) {
            // The new object is pushed before the property is set, because making the name or
            // storing the property may allocate. From there on it is reached through slot[0],
            // which the collector updates, and the pop hands back its current address.
            As3Value *slot = vm->root_top;
            as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
            as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, "a"), as3_from_small_int(1), 0);
            return as3vm_root_pop(vm);
        }));
    }
};

// Strings, functions and the prototypes of the core classes answer with a text of their own
// instead of the "[object ...]" form: Number's prototype gives "0" and String's the empty text.
// Numbers, Booleans, null, undefined, Arrays and Namespaces are refused with TypeError.
TEST_F(As3ObjectTest, ObjectToStringByReceiver) {
    struct Case {
        const char *what;
        Arg self;
        std::string expected;
    } cases[] = {
        {"plain object", Arg(std::function<As3Value(As3Vm *)>([](As3Vm *vm) { return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); })),
         "[object Object]"},
        {"instance of a class", Arg::instance("Point"), "[object Point]"},
        {"dispatcher instance", Arg::instance("Sprite"), "[object Sprite]"},
        {"Dictionary", Arg::instance("Dictionary"), "[object Dictionary]"},
        {"Object's prototype", core_prototype(AS3_CORE_OBJECT), "[object Object]"},
        {"Number's prototype", core_prototype(AS3_CORE_NUMBER), "0"},
        {"int's prototype", core_prototype(AS3_CORE_INT), "0"},
        {"uint's prototype", core_prototype(AS3_CORE_UINT), "0"},
        {"String's prototype", core_prototype(AS3_CORE_STRING), ""},
        {"Namespace's prototype", core_prototype(AS3_CORE_NAMESPACE), ""},
        {"Function's prototype", core_prototype(AS3_CORE_FUNCTION), "function Function() {}"},
        {"a class object", class_object("Point"), "[class Point]"},
        {"the global object", global(), "[object global]"},
        {"traits without a class", Arg(std::function<As3Value(As3Vm *)>([](As3Vm *vm) { return lumo_new_bare_object(vm, AS3_KIND_OBJECT); })),
         "[object internalStackFrame]"},
        {"a String", "abc", "abc"},
        {"a function", Arg::function(recorder), "function Function() {}"},
        {"a method closure", Arg::closure(recorder, AS3_NULL), "function Function() {}"},
        {"an int", 5, "!TypeError"},
        {"a Number", Arg::number(1.5), "!TypeError"},
        {"a Boolean", AS3_TRUE, "!TypeError"},
        {"null", AS3_NULL, "!TypeError"},
        {"undefined", AS3_UNDEFINED, "!TypeError"},
        {"an Array", Arg::array({1, 2}), "!TypeError"},
        {"a Namespace", ns("flash.display"), "!TypeError"},
    };
    for (Case &c : cases) {
        Outcome o = call(as3_Object_toString, c.self);
        EXPECT_EQ(shown(o), c.expected) << c.what;
        // Exactly one of the two must hold: an error with the slot left alone, or a stored result
        // without an error.
        EXPECT_EQ(o.error.empty(), !o.untouched) << c.what;
    }
    // The receiver alone would be fine, as its row above shows, so the refusal is due to the extra
    // argument.
    EXPECT_EQ(shown(call(as3_Object_toString, Arg::instance("Point"), {1})), "!TypeError") << "no argument taken";
}

TEST_F(As3ObjectTest, ObjectToStringCutsALongClassNameAtItsBuffer) {
    // Static storage keeps the characters alive after the test body, whatever the class made from
    // them still points to.
    static const std::string long_name(300, 'N');
    As3Class *c = as3_test_define_class(vm, long_name.c_str(), core(AS3_CORE_OBJECT), {});
    ASSERT_NE(c, nullptr);
    Outcome o = call(as3_Object_toString, Arg(std::function<As3Value(As3Vm *)>([c](As3Vm *vm) { return lumo_construct_instance(vm, c); })));
    // The text stops at 255 characters. "[object " takes 8 of them, so 247 of the 300 letters
    // follow and there is no room for the closing bracket.
    EXPECT_EQ(o.text, "[object " + std::string(255 - 8, 'N'));
    // "[class ", 300 letters and the bracket would make 308 characters, so this text is cut at the
    // same length.
    o = call(as3_Object_toString, Arg(c->class_object));
    EXPECT_EQ(o.text.size(), 255u);
}

// A member fixed by the class, like x of a Point, is not an own property here, and neither is an
// inherited one. A prototype's own method is found by hasOwnProperty but is not enumerable. A null
// receiver answers false and raises nothing, and a null name is converted to text and looked up
// like any other.
TEST_F(As3ObjectTest, OwnPropertiesAreDynamicOnesOnly) {
    struct Case {
        const char *what;
        As3NativeFunction native;
        Arg self;
        Arg name;
        std::string expected;
    } cases[] = {
        {"own dynamic", as3_Object_hasOwnProperty, object_with_a(), "a", "true"},
        {"absent", as3_Object_hasOwnProperty, object_with_a(), "b", "false"},
        {"a fixed getter", as3_Object_hasOwnProperty, Arg::instance("Point"), "x", "false"},
        {"a prototype's own method", as3_Object_hasOwnProperty, core_prototype(AS3_CORE_OBJECT), "toString", "true"},
        {"inherited", as3_Object_hasOwnProperty, object_with_a(), "toString", "false"},
        {"a String's length is fixed", as3_Object_hasOwnProperty, "abc", "length", "false"},
        {"an int", as3_Object_hasOwnProperty, 5, "toFixed", "false"},
        {"null receiver", as3_Object_hasOwnProperty, AS3_NULL, "a", "false"},
        {"name converted", as3_Object_hasOwnProperty, object_with_a(), AS3_NULL, "false"},
        {"enumerable", as3_Object_propertyIsEnumerable, object_with_a(), "a", "true"},
        {"not enumerable", as3_Object_propertyIsEnumerable, core_prototype(AS3_CORE_OBJECT), "toString", "false"},
        {"fixed", as3_Object_propertyIsEnumerable, Arg::instance("Point"), "x", "false"},
        {"a primitive", as3_Object_propertyIsEnumerable, "abc", "length", "false"},
        {"absent", as3_Object_propertyIsEnumerable, object_with_a(), "b", "false"},
    };
    for (Case &c : cases) EXPECT_EQ(shown(call(c.native, c.self, {c.name})), c.expected) << c.what;
    // Both queries take exactly one argument; none and two are refused even though the receiver
    // has the property.
    for (As3NativeFunction native : {as3_Object_hasOwnProperty, as3_Object_propertyIsEnumerable}) {
        EXPECT_EQ(shown(call(native, object_with_a(), {})), "!TypeError");
        EXPECT_EQ(shown(call(native, object_with_a(), {"a", "b"})), "!TypeError");
    }
}

// The elements of an Array or a Vector live in its dense storage, not in its table: each element it holds
// is an own enumerable property named by its index; a hole or an index past the length is none.
TEST_F(As3ObjectTest, ElementsASequenceHoldsAreItsOwnEnumerableProperties) {
    Arg sparse = Arg::array({Arg::hole(), 1, Arg::hole(), "x"});  // a[1] = 1, a[3] = "x"
    // The Array is rooted before the property is added and read back through its slot, so that it
    // then has both a stored element "0" and a dynamic property "a".
    Arg with_a = lazy([](As3Vm *vm) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, Arg::array({1}).make(vm));
        as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, "a"), as3_from_small_int(2), 0);
        return as3vm_root_pop(vm);
    });
    // A name counts as an index only in its plain decimal form: "3" finds the last element, "03"
    // and "-1" find none. The number 3 is converted to "3" first and finds it too.
    struct Case {
        const char *what;
        Arg self;
        Arg name;
        const char *expected;
    } cases[] = {
        {"an element", sparse, "3", "true"},
        {"another element", sparse, "1", "true"},
        {"a hole", sparse, "2", "false"},
        {"past the length", sparse, "4", "false"},
        {"a negative index", sparse, "-1", "false"},
        {"a leading zero names no element", sparse, "03", "false"},
        {"the name as a number", sparse, 3, "true"},
        {"length is fixed", sparse, "length", "false"},
        {"an empty Array", Arg::array({}), "0", "false"},
        {"an Array's dynamic property", with_a, "a", "true"},
        {"beside its element", with_a, "0", "true"},
        {"a Vector's element", as3_test_vector("int", {5, 6}), "1", "true"},
        {"past a Vector's length", as3_test_vector("int", {5, 6}), "2", "false"},
        {"a Vector's hole", as3_test_vector("int", {5, Arg::hole()}), "1", "false"},
    };
    // Both natives share the expected column, so an element that is held is also enumerable, and
    // length, being fixed, is neither.
    for (As3NativeFunction native : {as3_Object_hasOwnProperty, as3_Object_propertyIsEnumerable})
        for (Case &c : cases) EXPECT_EQ(shown(call(native, c.self, {c.name})), c.expected) << c.what;
}

TEST_F(As3ObjectTest, PropertyQueriesAddNothingToTheNameTables) {
    // The counts are read before object_with_a asks for its QName "a", so the equality below also
    // needs that request to add nothing. Each query uses a name of its own, so the second cannot
    // profit from an entry left by the first.
    int32_t strings = vm->intern_table.count, qnames = vm->qname_table.count;
    EXPECT_EQ(shown(call(as3_Object_hasOwnProperty, object_with_a(), {"neverInternedName_4711"})), "false");
    EXPECT_EQ(shown(call(as3_Object_propertyIsEnumerable, object_with_a(), {"neverInternedName_4712"})), "false");
    EXPECT_EQ(vm->intern_table.count, strings);
    EXPECT_EQ(vm->qname_table.count, qnames);
    // Interned text without a public QName is no property either.
    as3vm_intern_string(vm, 3, (const lumo_char16 *)u"zzq", 1);
    // Interning "zzq" may itself have added a string, so the count is read again; what is compared
    // afterwards is the query's effect alone.
    strings = vm->intern_table.count;
    EXPECT_EQ(shown(call(as3_Object_hasOwnProperty, object_with_a(), {"zzq"})), "false");
    EXPECT_EQ(vm->qname_table.count, qnames);
    EXPECT_EQ(vm->intern_table.count, strings);
}

// A query looks the text of its String up once: the String then shares its name's text, so that its next use
// as a name (a query, a property access, in) finds the name without hashing the text again. A text that was
// never interned stays a String of its own.
TEST_F(As3ObjectTest, AQueryLooksTheTextOfItsStringUpOnce) {
    // The interned string whose text a String shares (its character block carries the interned mark).
    auto name_of = [](As3Value string) -> const void * {
        // Goes from the String to its character block and looks at the mark in the block's header;
        // a String with characters of its own has no such mark and gives null.
        const As3Chars *c = (const As3Chars *)as3_to_object(((const As3String *)as3_to_object(string))->chars);
        // The text lies inside the interned string's own structure, so stepping back by the offset
        // of text yields that structure's address, which can be compared with a QName's name
        // pointer.
        return c->header.extra == AS3_CHARS_MARK_INTERNED ? (const uint8_t *)c - offsetof(As3InternedString, text) : nullptr;
    };
    for (As3NativeFunction native : {as3_Object_hasOwnProperty, as3_Object_propertyIsEnumerable}) {
        // The Strings are held by handles so that the same String can be inspected after a call,
        // even if it has moved. Arg::at passes what the handle holds to the native.
        As3Value *known = as3vm_handle_alloc(vm, lumo_new_string_utf8(vm, "a", 1), 0);
        As3Value *unknown = as3vm_handle_alloc(vm, lumo_new_string_utf8(vm, "neverInterned_4713", 18), 0);
        // A new String has characters of its own even though "a" is already a known name, so the
        // sharing seen below must come from the query.
        ASSERT_EQ(name_of(*known), nullptr);
        EXPECT_EQ(shown(call(native, object_with_a(), {Arg::at(known)})), "true");
        // The pointers must be identical; equal text in another block would not do. The query that
        // follows then runs on the shared text and has to give the same answer.
        EXPECT_EQ(name_of(*known), as3_test_qname(vm, "a")->name);
        EXPECT_EQ(shown(call(native, object_with_a(), {Arg::at(known)})), "true");
        EXPECT_EQ(shown(call(native, object_with_a(), {Arg::at(unknown)})), "false");
        // The query did not intern the unknown text, so the String still has its own characters.
        EXPECT_EQ(name_of(*unknown), nullptr);
    }
}

// The chain of 5 holds Number's prototype and then Object's, so both answer true and String's
// answers false. The walk starts above the value itself, so the global object is not its own
// prototype. Null has no chain and gives false, while a wrong argument count is a TypeError.
TEST_F(As3ObjectTest, IsPrototypeOfWalksTheChainOfPrimitivesToo) {
    struct Case {
        const char *what;
        Arg self;
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {"Object's prototype of 5", core_prototype(AS3_CORE_OBJECT), {5}, "true"},
        {"Number's prototype of 5", core_prototype(AS3_CORE_NUMBER), {5}, "true"},
        {"Number's prototype of 1.5", core_prototype(AS3_CORE_NUMBER), {Arg::number(1.5)}, "true"},
        {"String's prototype of 5", core_prototype(AS3_CORE_STRING), {5}, "false"},
        {"String's prototype of a String", core_prototype(AS3_CORE_STRING), {"x"}, "true"},
        {"Object's prototype of an object", core_prototype(AS3_CORE_OBJECT), {Arg::instance("Sprite")}, "true"},
        {"an object of itself", global(), {global()}, "false"},
        {"Object's prototype of null", core_prototype(AS3_CORE_OBJECT), {AS3_NULL}, "false"},
        {"no argument", core_prototype(AS3_CORE_OBJECT), {}, "!TypeError"},
        {"two arguments", core_prototype(AS3_CORE_OBJECT), {5, 6}, "!TypeError"},
    };
    for (Case &c : cases) EXPECT_EQ(shown(call(as3_Object_isPrototypeOf, c.self, c.args)), c.expected) << c.what;
    // valueOf hands back its receiver as it is, a String or a Number alike.
    EXPECT_EQ(shown(call(as3_Object_valueOf, "same", {})), "same");
    EXPECT_EQ(shown(call(as3_Object_valueOf, Arg::number(2.5), {1, 2})), "2.5") << "arguments are not read";
}

// A receiver that is missing or null becomes the global object, and a list that is missing, null
// or undefined means no arguments. The elements of an Array become the callee's arguments in
// order. Any other value as the list, here the number 3, is a TypeError.
TEST_F(As3ObjectTest, ApplyPassesTheReceiverAndTheElementsOfTheArray) {
    struct Case {
        const char *what;
        std::vector<Arg> args;
        std::string log;
        std::string expected;
    } cases[] = {
        {"no arguments", {}, "global", "42"},
        {"null and null", {AS3_NULL, AS3_NULL}, "global", "42"},
        {"undefined list", {"me", AS3_UNDEFINED}, "me", "42"},
        {"an Array", {"me", Arg::array({1, "x", AS3_NULL})}, "me int:1 String:x null:null", "42"},
        {"holes reach the callee as undefined", {AS3_NULL, Arg::array({Arg::hole(), 2, Arg::hole()})},
         "global undefined:undefined int:2 undefined:undefined", "42"},
        {"an empty Array", {5, Arg::array({})}, "5", "42"},
        {"a number as the list", {AS3_NULL, 3}, "", "!TypeError"},
        {"further arguments are ignored", {AS3_NULL, Arg::array({3}), 1}, "global int:3", "42"},
    };
    for (Case &c : cases) {
        // Without this, a row whose callee is never reached would be compared with the log of the
        // row before it instead of the empty text it expects.
        g_log.clear();
        EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(recorder), c.args)), c.expected) << c.what;
        EXPECT_EQ(g_log, c.log) << c.what;
    }
    EXPECT_EQ(shown(call(as3_Function_apply, "not callable", {AS3_NULL})), "!TypeError");
    // An error raised by the callee comes out unchanged as its RangeError; it is not turned into a
    // TypeError the way a failed argument conversion is elsewhere.
    EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(raising), {})), "!RangeError");
}

// A callee that makes garbage enough for minor collections before it reads its arguments, and answers
// how many of them are the Strings "s0", "s1", ... in order.
As3Value count_in_order(As3NativeCall *call) {
    // The arguments are read after the garbage is made. If the collector moved the Strings without
    // updating the list the callee was given, some would no longer read as "s0", "s1" and so on,
    // and the count would fall short.
    for (int i = 0; i < 200; i++) lumo_new_string_utf8z(call->vm, std::string(100, 'g').c_str());
    int32_t good = 0;
    for (uint32_t i = 0; i < call->argc; i++)
        if (as3_test_show(call->argv[1 + i]) == "s" + std::to_string(i)) good++;
    return *call->result = as3_from_small_int(good);
}

// Looks at the count alone, so it stays cheap with as many arguments as the limit allows.
As3Value count(As3NativeCall *call) { return *call->result = as3_from_small_int((int32_t)call->argc); }

// An Array of n elements: the Strings "s0", "s1", ... or, without strings, the small integer 7.
Arg list(uint32_t n, bool strings) {
    // The Array sits in a root slot while it is filled, because making each String can allocate
    // and move it.
    return Arg(std::function<As3Value(As3Vm *)>([n, strings](As3Vm *vm) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_array_with_capacity(vm, n, 0));
        for (uint32_t i = 0; i < n; i++) {
            // The String is made first, in a statement of its own. slot[0] is read afterwards for
            // the append, so it holds the Array's address as it is after that allocation.
            As3Value v = strings ? lumo_new_string_utf8z(vm, ("s" + std::to_string(i)).c_str()) : as3_from_small_int(7);
            as3_array_append(vm, slot[0], v);
        }
        return as3vm_root_pop(vm);
    }));
}

// Lists of any length up to the limit reach the callee whole, those longer than the root stack's room in a
// block the collector keeps up to date; one beyond the limit is a RangeError, and nothing is left behind.
TEST_F(As3ObjectTest, ApplyAndCallPassListsLongerThanTheRootStackHolds) {
    // The stack height is noted so that each call can be checked to have taken back what it
    // pushed, along with any block it needed.
    As3Value *roots = vm->root_top;
    for (uint32_t n : {100u, 300u, 3000u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(count_in_order), {AS3_NULL, list(n, true)})), std::to_string(n));
        EXPECT_EQ(vm->root_top, roots);
        EXPECT_EQ(vm->argument_blocks, nullptr);
    }
    // The limit itself is still accepted. The list holds small ints, which need no allocation per
    // element.
    EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(count), {AS3_NULL, list(AS3_CALL_ARGUMENT_LIMIT, false)})),
              std::to_string(AS3_CALL_ARGUMENT_LIMIT));
    // call's own arguments fill most of the root stack: their copy for the callee takes a block.
    std::vector<Arg> many = {Arg(AS3_NULL)};
    // The first entry is the null receiver that call takes for itself, so the callee sees the 200
    // Strings after it, starting from "s0".
    for (uint32_t i = 0; i < 200; i++) many.push_back(Arg(("s" + std::to_string(i)).c_str()));
    EXPECT_EQ(shown(call(as3_Function_call, Arg::function(count_in_order), many)), "200");
    EXPECT_EQ(vm->argument_blocks, nullptr);
    g_log.clear();
    // One element more is refused before the callee runs, which the empty log below confirms, and
    // no block stays on the list.
    EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(recorder), {AS3_NULL, list(AS3_CALL_ARGUMENT_LIMIT + 1, false)})),
              "!RangeError");
    EXPECT_EQ(g_log, "") << "the callee is not reached";
    EXPECT_EQ(vm->argument_blocks, nullptr);
}

// A fatal error that an inner error frame catches (a host export's, inside a callback) leaves the blocks of
// the calls it unwound on the list: the call from a native that made the block below them frees them too
// when it returns.
As3Value fatal(As3NativeCall *call) { lumo_raise(call->vm->player, LUMO_ERROR_OUT_OF_MEMORY); }
// Makes by hand the call that apply would get from script: the callee in slot 0, its receiver in
// slot 1 and a list of 1000 elements in slot 2. It runs as the callee of an outer apply, so that
// call's own block lies below the one made here.
As3Value apply_under_a_frame(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, fatal)));
    as3vm_root_push(vm, AS3_NULL);
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 1000, 0));
    // Appends through slots[2], since the Array may have moved when an earlier append made it
    // grow.
    for (int32_t i = 0; i < 1000; i++) as3_array_append(vm, slots[2], as3_from_small_int(i));
    As3Value result = AS3_UNDEFINED;
    // The 2 counts the arguments after the receiver: the null and the list.
    As3NativeCall inner = {vm, &result, 2, slots, call->method, 0};
    // The callee raises a fatal error, so as3_Function_apply does not return normally and control
    // goes on in the else branch, skipping whatever cleaning up the inner call would have done on
    // its way out.
    LUMO_FRAME_TRY(vm->player) {
        as3_Function_apply(&inner);
    } else {
        vm->pending_exception = 0;
    }
    // The frame is closed on both paths, after a normal return and after a caught error.
    lumo_frame_close(vm->player);
    // The three values pushed above, and anything the abandoned call left over them, are dropped
    // in one step by going back to the saved height.
    vm->root_top = slots;
    return *call->result = as3_from_small_int(1);
}

TEST_F(As3ObjectTest, ArgumentBlocksOfCallsThatAFatalErrorUnwoundGoWithTheCallBelowThem) {
    // The number of blocks charged to this memory category is taken before the rounds. Comparing
    // it at the end shows that the blocks were really freed and not just taken off the list.
    uint32_t before = player->category_blocks[LUMO_MEM_GC_ROOTSTACK];
    // Three rounds, so that a block left over by one would still be counted when the next has
    // finished.
    for (int32_t round = 0; round < 3; round++)
        EXPECT_EQ(shown(call(as3_Function_apply, Arg::function(apply_under_a_frame), {AS3_NULL, list(1000, false)})),
                  "1");
    EXPECT_EQ(vm->argument_blocks, nullptr);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_GC_ROOTSTACK], before);
}

// The first argument is the receiver and the rest are passed on: "me", 1 and 2.5 reach the callee
// as receiver "me" with two arguments. As with apply, a receiver that is missing or undefined
// becomes the global object.
TEST_F(As3ObjectTest, CallTakesTheReceiverFromTheFirstArgument) {
    struct Case {
        const char *what;
        std::vector<Arg> args;
        std::string log;
    } cases[] = {
        {"no arguments", {}, "global"},
        {"a receiver", {"me"}, "me"},
        {"receiver and arguments", {"me", 1, Arg::number(2.5)}, "me int:1 Number:2.5"},
        {"undefined receiver", {AS3_UNDEFINED, 1}, "global int:1"},
    };
    for (Case &c : cases) {
        g_log.clear();
        EXPECT_EQ(shown(call(as3_Function_call, Arg::function(recorder), c.args)), "42") << c.what;
        EXPECT_EQ(g_log, c.log) << c.what;
    }
    // A method closure keeps its own receiver.
    g_log.clear();
    // The first argument is still used up as a receiver: "other" is dropped in favour of "bound",
    // and 1 alone arrives as an argument.
    EXPECT_EQ(shown(call(as3_Function_call, Arg::closure(recorder, "bound"), {"other", 1})), "42");
    EXPECT_EQ(g_log, "bound int:1");
    EXPECT_EQ(shown(call(as3_Function_call, 5, {})), "!TypeError");
}

// Boolean's toString accepts any receiver and answers its text, so 2.5 gives "2.5" and null gives
// "null", and an error raised by that conversion comes through as it is. Namespace's is strict: a
// String with the same text as a namespace is refused.
TEST_F(As3ObjectTest, BooleanAndNamespaceTexts) {
    struct Case {
        const char *what;
        As3NativeFunction native;
        Arg self;
        std::string expected;
    } cases[] = {
        {"true", as3_Boolean_toString, AS3_TRUE, "true"},
        {"false", as3_Boolean_toString, AS3_FALSE, "false"},
        {"any value's text", as3_Boolean_toString, Arg::number(2.5), "2.5"},
        {"null", as3_Boolean_toString, AS3_NULL, "null"},
        {"a conversion that raises", as3_Boolean_toString, Arg::convertible(raising), "!RangeError"},
        {"Boolean's prototype", as3_Boolean_toString, core_prototype(AS3_CORE_BOOLEAN), "false"},
        {"a package namespace", as3_Namespace_toString, ns("flash.display"), "flash.display"},
        {"the public namespace", as3_Namespace_toString, Arg(as3_from_object(vm->public_namespace)), ""},
        {"the prototype", as3_Namespace_toString, core_prototype(AS3_CORE_NAMESPACE), ""},
        {"not a namespace", as3_Namespace_toString, "flash.display", "!TypeError"},
        {"an object", as3_Namespace_toString, Arg::instance("Point"), "!TypeError"},
    };
    for (Case &c : cases) EXPECT_EQ(shown(call(c.native, c.self)), c.expected) << c.what;
}

// An object whose own toString is Boolean's: the ToString of this asks that toString again. The nesting
// ends as a script stack overflow before the root stack runs out (which would be fatal to the player),
// and leaves the stacks as they were.
TEST_F(As3ObjectTest, ToStringReachingItselfEndsWithStackOverflowError) {
    Arg looping(std::function<As3Value(As3Vm *)>([](As3Vm *vm) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        // The object is already rooted when the method is made, since that allocates. It is then
        // stored as an ordinary dynamic property, which the conversion to text finds before
        // anything on the prototype.
        As3Method *to_string = as3vm_new_native_method(vm, nullptr, as3_Boolean_toString);
        as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, "toString"), as3_method_value(to_string), 0);
        return as3vm_root_pop(vm);
    }));
    // The nested calls have pushed their own values by the time the error is raised, and all of
    // them must be gone once it has come out.
    As3Value *roots = vm->root_top;
    EXPECT_EQ(shown(call(as3_Boolean_toString, looping)), "!StackOverflowError");
    EXPECT_EQ(vm->root_top, roots);
    EXPECT_EQ(shown(call(as3_Boolean_toString, AS3_TRUE)), "true") << "the machine is usable afterwards";
    // Boolean's prototype has a text of its own: false, as a Boolean made without a value.
    EXPECT_EQ(as3_test_show(as3vm_to_string(vm, vm->core_classes[AS3_CORE_BOOLEAN]->prototype)), "false");
}

class As3ErrorObjectTest : public As3ObjectTest {
protected:
    // A new Error instance, rooted on the temporary-root stack at slot.
    As3Value *new_error(const char *class_name = "Error") {
        // The slot is returned, not the object, so a test can read *e afresh after any allocation.
        // Setting root_top back to e releases the instance and whatever was pushed after it.
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_construct_instance(vm, cls(class_name)));
        return slot;
    }
    // Reads a property the way script would, through the class's bindings, where the other tests
    // call the native directly.
    Outcome get(As3Value *object, const char *name) {
        As3Value v = as3vm_get_property_bound(vm, *object, (As3Value)(uintptr_t)as3_test_qname(vm, name));
        Outcome o;
        o.text = as3_test_show(v, &o.kind);
        // A pending error is moved into the outcome and cleared, so that one failed read does not
        // spoil the next.
        if (vm->pending_exception) {
            o.error = as3_test_error_name(vm->pending_exception);
            vm->pending_exception = 0;
        }
        return o;
    }
};

// The constructor stores the text of its first argument, so 5 becomes "5" and null becomes "null",
// and without arguments the message is "Error". The id is accepted and does not change the
// message.
TEST_F(As3ErrorObjectTest, MessageNameAndToStringShareOneWord) {
    struct Case {
        const char *what;
        std::vector<Arg> args;
        std::string message;
    } cases[] = {
        {"no arguments", {}, "Error"},
        {"a message", {"boom"}, "boom"},
        {"a message and an id", {"boom", 7}, "boom"},
        {"a number as message", {5}, "5"},
        {"null as message", {AS3_NULL}, "null"},
    };
    for (Case &c : cases) {
        As3Value *e = new_error();
        Outcome o = call(as3_Error_construct, Arg(*e), c.args);
        EXPECT_EQ(o.error, "") << c.what;
        EXPECT_EQ(shown(call(as3_Error_get_message, Arg(*e))), c.message) << c.what;
        // Drops this round's instance, so the root stack does not grow from row to row.
        vm->root_top = e;
    }
    As3Value *e = new_error();
    call(as3_Error_construct, Arg(*e), {"first"});
    EXPECT_EQ(shown(call(as3_Error_set_message, Arg(*e), {"second"})), "undefined");
    EXPECT_EQ(shown(call(as3_Error_get_message, Arg(*e))), "second");
    // The setter needs its argument. The read after it shows that the refused call left the
    // message as it was.
    EXPECT_EQ(shown(call(as3_Error_set_message, Arg(*e), {})), "!TypeError");
    EXPECT_EQ(shown(call(as3_Error_get_message, Arg(*e))), "second");
    // The message is interned, so it never needs the collector.
    As3Value message = *(As3Value *)((uint8_t *)as3_to_object(*e) + 40);
    // The word is read straight from the object, at byte 40, past the getter, to look at the
    // String's collector state itself.
    EXPECT_EQ(as3_to_object(message)->gc, AS3_GC_PERMANENT);
    vm->root_top = e;
}

// The conversion of the message comes before the store, so when it raises, the earlier message
// survives. The RangeError raised inside is seen as a TypeError from the constructor.
TEST_F(As3ErrorObjectTest, AFailedConstructionStoresNothing) {
    As3Value *e = new_error();
    call(as3_Error_construct, Arg(*e), {"kept"});
    Outcome o = call(as3_Error_construct, Arg(*e), {Arg::convertible(raising)});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(shown(call(as3_Error_get_message, Arg(*e))), "kept");
    EXPECT_EQ(call(as3_Error_construct, Arg(*e), {"a", 1, 2}).error, "") << "further arguments are allowed";
    EXPECT_EQ(shown(call(as3_Error_get_message, Arg(*e))), "a");
    vm->root_top = e;
    // Receivers without the message word are refused rather than read past their end.
    EXPECT_EQ(shown(call(as3_Error_get_message, Arg::instance("Dictionary"))), "!TypeError");
    EXPECT_EQ(shown(call(as3_Error_get_message, 5)), "!TypeError");
    EXPECT_EQ(shown(call(as3_Error_set_message, AS3_NULL, {"x"})), "!TypeError");
}

TEST_F(As3ErrorObjectTest, TheClassTablesBindTheSameWordToEveryMember) {
    As3Value *e = new_error("RangeError");
    call(as3_Error_construct, Arg(*e), {"out of range"});
    EXPECT_EQ(get(e, "message").text, "out of range");
    // name and message read the same word, so the name is the message text and not "RangeError".
    EXPECT_EQ(get(e, "name").text, "out of range");
    Outcome id = get(e, "errorID");
    EXPECT_EQ(id.kind + ":" + id.text, "int:1");
    // The Boolean is stored as its text, so message then reads "true", and so does toString
    // further down.
    ASSERT_TRUE(as3vm_set_property(vm, *e, (As3Value)(uintptr_t)as3_test_qname(vm, "name"), AS3_TRUE, 0));
    EXPECT_EQ(get(e, "message").text, "true") << "assigning name replaces the message";
    // The method fetched here is bound to the error, which is why calling it with an undefined
    // receiver still answers for that error. *e is read inside the function, when the call is
    // built.
    Outcome text = call_value(Arg(std::function<As3Value(As3Vm *)>([e](As3Vm *vm) {
                                  return as3vm_get_property_bound(vm, *e, (As3Value)(uintptr_t)as3_test_qname(vm, "toString"));
                              })),
                              AS3_UNDEFINED);
    EXPECT_EQ(text.text, "true");
    Outcome trace = call_value(Arg(std::function<As3Value(As3Vm *)>([e](As3Vm *vm) {
                                   return as3vm_get_property_bound(vm, *e, (As3Value)(uintptr_t)as3_test_qname(vm, "getStackTrace"));
                               })),
                               AS3_UNDEFINED);
    EXPECT_EQ(trace.kind, "null");
    vm->root_top = e;
    // The subclasses cannot be constructed by script; a script class extending Error uses Error's.
    EXPECT_EQ(cls("TypeError")->native_constructor, cls("ArgumentError")->native_constructor);
    EXPECT_EQ(shown(call(cls("TypeError")->native_constructor, Arg::instance("TypeError"))), "!IllegalOperationError");
    As3TestClassOptions options;
    // Instances must be large enough for the message word, which starts at byte 40 and takes 8
    // bytes; 48 is just enough for Error's constructor and getter to accept them.
    options.instance_size = 48;
    As3Class *mine = as3_test_define_class(vm, "MyError", cls("Error"), {}, {}, options);
    ASSERT_NE(mine, nullptr);
    As3Value *m = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, mine));
    // Error's constructor is called directly on an instance of the script class and fills the
    // inherited word, which the binding then finds under message.
    EXPECT_EQ(call(as3_Error_construct, Arg(*m), {"mine"}).error, "");
    EXPECT_EQ(get(m, "message").text, "mine");
    vm->root_top = m;
}

TEST_F(As3ObjectTest, PrimitivesFindTheObjectPrototypeNatives) {
    // 5.hasOwnProperty and "abc".propertyIsEnumerable come from Object's prototype.
    for (As3Value receiver : {as3_from_small_int(5), AS3_TRUE}) {
        // The value is looked up on the primitive itself and comes bound to it, so the undefined
        // receiver passed to the call does not matter.
        Outcome o = call_value(lazy([receiver](As3Vm *vm) {
                                   return as3vm_get_property_bound(vm, receiver,
                                                                   (As3Value)(uintptr_t)as3_test_qname(vm, "hasOwnProperty"));
                               }),
                               AS3_UNDEFINED, {"toString"});
        // toString is on the prototype chain of both receivers but is inherited, so it is not
        // their own property.
        EXPECT_EQ(shown(o), "false");
    }
    // Number's prototype comes first on the chain of a number.
    Outcome o = call_value(lazy([](As3Vm *vm) {
                               return as3vm_get_property_bound(vm, as3_from_small_int(5),
                                                               (As3Value)(uintptr_t)as3_test_qname(vm, "toString"));
                           }),
                           AS3_UNDEFINED);
    // Object's own toString refuses an int, as its table above shows, so the answer "5" means that
    // Number's was found.
    EXPECT_EQ(shown(o), "5");
    o = call_value(lazy([](As3Vm *vm) {
                       return as3vm_get_property_bound(vm, AS3_TRUE, (As3Value)(uintptr_t)as3_test_qname(vm, "propertyIsEnumerable"));
                   }),
                   AS3_UNDEFINED, {"x"});
    EXPECT_EQ(shown(o), "false");
}

}  // namespace
