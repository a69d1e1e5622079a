// Host value access: fast names, value paths and their resolution errors, the typed getters and setters,
// the callback-result path, value references (counting, the limit warning, over-freeing, weak references),
// the guard, and fatal errors inside an export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

namespace {

// Drives the host-facing value functions against a test player and checks their results, the
// messages they log and the VM state they leave. SetUp installs a plain object as the root movie;
// tests place values on it with put() or the setters, reach them through paths made by member(),
// and read them back with the typed getters. A path stores a pointer to its parent, not a copy, so
// the parent must outlive it. Typed getters return 0 on success and an error code otherwise, while
// typed setters return 1 when the value was stored and 0 when it was refused.
class As3HostValues : public As3VmTest {
protected:
    WarningLog log;
    const LumoValuePath *root = nullptr;

    void SetUp() override {
        As3VmTest::SetUp();
        // The root movie object: a plain object whose members the tests fill.
        vm->root_movie = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
        root = LumoPlayerRootPath(player);
        // Cleared last, so that a test counts only the messages it causes itself.
        log.clear();
    }
    void TearDown() override {
        // Some tests create display nodes; they are released while the player still exists, which
        // means before the base class tears down.
        lumo_dispobj_free_tree(player);
        As3VmTest::TearDown();
    }

    // A length of -1 means the text is zero-terminated.
    LumoName name(const char *text) { return LumoPlayerCreateFastNameUTF8(player, text, -1); }
    // Puts a value on the root object under a name, bypassing the setters under test.
    void put(const char *member, As3Value value) {
        LumoName key = name(member);
        // The interned name is used directly as the property key, hence the cast. A failed ASSERT
        // here leaves put() only; the calling test goes on.
        ASSERT_EQ(as3vm_set_property(vm, vm->root_movie, (As3Value)key, value, 0), 1);
    }
    // The result points at parent, so that argument must be a variable that lives as long as the
    // returned path. Passing a temporary would leave a dangling pointer.
    LumoValuePath member(const char *text, const LumoValuePath *parent = nullptr) {
        LumoValuePath p;
        EXPECT_EQ(LumoValuePathMakeNameRef(&p, parent ? parent : root, text), 1);
        return p;
    }
    // Gives an empty string when nothing was logged, so a missing message shows up as a plain
    // mismatch instead of an access to an empty log.
    std::string last_text() { return log.size() ? log.last().text : std::string(); }
};

// ---------------------------------------------------------------------------------------------------------
// Names

TEST_F(As3HostValues, FastNamesAreInternedOnceAndRefuseBadText) {
    const uint16_t abc[] = {'a', 'b', 'c', 0};
    LumoName a = LumoPlayerCreateFastName(player, abc, 3);
    EXPECT_NE(a, 0u);
    // The low three bits are the value's tag, and 3 marks a name.
    EXPECT_EQ(a & 7, 3u) << "an interned name's address plus 3";
    EXPECT_EQ(LumoPlayerCreateFastName(player, abc, -1), a) << "zero-terminated";
    EXPECT_EQ(LumoPlayerCreateFastNameUTF8(player, "abc", -1), a);
    // The length cuts the text after three bytes, so this is the same name as "abc".
    EXPECT_EQ(LumoPlayerCreateFastNameUTF8(player, "abcdef", 3), a) << "a byte length";
    EXPECT_NE(LumoPlayerCreateFastNameUTF8(player, "abd", -1), a);

    // 1023 characters is the longest name accepted; one more is refused.
    std::string longest(1023, 'x'), too_long(1024, 'x');
    EXPECT_NE(LumoPlayerCreateFastNameUTF8(player, longest.c_str(), -1), 0u);
    // The refused texts are the empty one, a lead byte with its continuation missing, two bytes
    // that cannot occur in UTF-8, the text one character too long, and a null pointer.
    const struct {
        const char *text;
        int32_t length;
    } refused[] = {{"", -1}, {"\xC3", -1}, {"\xFF\xFE", 2}, {too_long.c_str(), -1}, {nullptr, -1}};
    for (const auto &c : refused) EXPECT_EQ(LumoPlayerCreateFastNameUTF8(player, c.text, c.length), 0u) << c.length;
    EXPECT_EQ(LumoPlayerCreateFastNameUTF8(nullptr, "abc", -1), 0u);
    EXPECT_EQ(log.size(), 0u) << "refusals of names are silent";
}

// ---------------------------------------------------------------------------------------------------------
// Paths

TEST_F(As3HostValues, PathRecordsAndTheirMisuseReports) {
    EXPECT_EQ(root->kind, (uint32_t)LUMO_VALUE_PATH_ROOT);
    EXPECT_EQ(root->player, player);
    const LumoValuePath *callback = LumoPlayerCallbackResultPath(player);
    EXPECT_EQ(callback->kind, (uint32_t)LUMO_VALUE_PATH_CALLBACK);

    LumoValuePath p;
    // A recognisable pattern fills the record, so that any write by a refused call shows in the
    // memcmp below.
    std::memset(&p, 0xAB, sizeof p);
    LumoValuePath before = p;
    const struct {
        // The lambdas capture nothing and so convert to this plain function pointer, which lets
        // calls with different signatures share one table.
        void (*call)(LumoValuePath *path, const LumoValuePath *parent);
        LumoResult code;
        const char *text;
    } cases[] = {
        {[](LumoValuePath *path, const LumoValuePath *) { LumoValuePathMakeNameRefFast(path, nullptr, 0); }, 408,
         "Lumo Error: Tried to LumoValuePathMakeNameRefFast with a NULL parent"},
        {[](LumoValuePath *path, const LumoValuePath *) { EXPECT_EQ(LumoValuePathMakeNameRef(path, nullptr, "x"), 0); },
         408, "Lumo Error: Tried to LumoValuePathMakeNameRef with a NULL parent"},
        {[](LumoValuePath *path, const LumoValuePath *parent) {
             EXPECT_EQ(LumoValuePathMakeNameRef(path, parent, nullptr), 0);
         },
         502, "Lumo Error: Tried to LumoValuePathMakeNameRef with a NULL name"},
        {[](LumoValuePath *path, const LumoValuePath *parent) {
             EXPECT_EQ(LumoValuePathMakeNameRef(path, parent, ""), 0);
         },
         1001, "Lumo Error: Out of memory in LumoValuePathMakeNameRef"},
        {[](LumoValuePath *path, const LumoValuePath *) { LumoValuePathMakeArrayRef(path, nullptr, 3); }, 408,
         "Lumo Error: Tried to LumoValuePathMakeArrayRef with a NULL array"},
    };
    for (const auto &c : cases) {
        log.clear();
        c.call(&p, root);
        ASSERT_EQ(log.size(), 1u) << c.text;
        EXPECT_EQ(log.last().code, c.code);
        EXPECT_EQ(log.last().text, c.text);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "the path is left unchanged: " << c.text;
    }

    LumoValuePath m, e;
    LumoValuePathMakeNameRefFast(&m, root, name("a"));
    EXPECT_EQ(m.kind, (uint32_t)LUMO_VALUE_PATH_MEMBER);
    EXPECT_EQ(m.player, player);
    EXPECT_EQ(m.parent, root);
    // An index of -1 means the path names a member and no element. In the same way, a name of 0
    // means that it is an element alone.
    EXPECT_EQ(m.array_index, -1);
    LumoValuePathMakeArrayRef(&e, &m, 4);
    EXPECT_EQ(e.name, 0u);
    EXPECT_EQ(e.array_index, 4);
    LumoValuePathSetArrayIndex(&e, 5);
    LumoValuePathSetName(&e, name("b"));
    // A path can hold a name and an index together, and setting one leaves the other in place.
    EXPECT_EQ(e.array_index, 5);
    EXPECT_EQ(e.name, name("b"));
    // Works on a copy, because the root path belongs to the player and is used by every later
    // call.
    LumoValuePath root_copy = *root;
    LumoValuePathSetArrayIndex(&root_copy, 7);
    LumoValuePathSetName(&root_copy, name("c"));
    EXPECT_EQ(root_copy.array_index, -1) << "only member paths change";
    EXPECT_EQ(root_copy.name, 0u);

    log.clear();
    LumoValuePathSetParent(&e, nullptr);
    EXPECT_EQ(last_text(), "Lumo Error: Tried to LumoValuePathSetParent to a NULL parent");
    LumoValuePathSetParent(&root_copy, &m);
    EXPECT_EQ(last_text(), "Lumo Error: Tried to LumoValuePathSetParent a root ValuePath");
    LumoValuePath cb = *callback;
    LumoValuePathSetParent(&cb, &m);
    EXPECT_EQ(last_text(), "Lumo Error: Tried to LumoValuePathSetParent a callback ValuePath");
    LumoValuePath foreign = m;
    // Any address other than the player's own makes this parent foreign.
    foreign.player = (Lumo *)&foreign;
    LumoValuePathSetParent(&e, &foreign);
    EXPECT_EQ(last_text(), "Lumo Error: LumoValuePathSetParent tried to set to a parent from a different Lumo file");
    // The refused calls, with the null parent and the foreign one, left the old parent in place.
    EXPECT_EQ(e.parent, &m);
    LumoValuePathSetParent(&e, root);
    EXPECT_EQ(e.parent, root);
    // Four refused calls gave one message each, and the successful one before this added none.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(As3HostValues, ResolutionOfMembersAndElementsAndItsErrors) {
    As3Value array = lumo_new_array_with_capacity(vm, 4, 3);
    // Kept on the root stack while no object refers to the array yet, and popped when it is handed
    // to the root object.
    as3vm_root_push(vm, array);
    As3ValueArray *storage = as3_array_storage(array);
    as3_array_values(storage)[0] = as3_from_small_int(10);
    // A hole within the length reads as undefined without an error, whereas index 3, just past the
    // end, is refused with 502.
    as3_array_values(storage)[1] = AS3_ARRAY_HOLE;
    as3_array_values(storage)[2] = as3_from_small_int(12);
    put("list", as3vm_root_pop(vm));
    put("nothing", AS3_UNDEFINED);
    put("count", as3_from_small_int(5));

    LumoValuePath list = member("list"), nothing = member("nothing"), count = member("count");
    LumoValuePath missing = member("missing");
    LumoValuePath after_nothing = member("x", &nothing), after_missing = member("x", &missing);
    LumoValuePath element[4], on_number;
    for (int i = 0; i < 4; i++) LumoValuePathMakeArrayRef(&element[i], &list, i);
    LumoValuePathMakeArrayRef(&on_number, &count, 0);
    LumoValuePath named_element;  // a name and an index: the member, then its element
    LumoValuePathMakeNameRefFast(&named_element, root, name("list"));
    LumoValuePathSetArrayIndex(&named_element, 2);
    LumoValuePath uninitialized;
    // With only the player filled in, the kind stays 0, which is recognised as a path that was
    // never made.
    std::memset(&uninitialized, 0, sizeof uninitialized);
    uninitialized.player = player;

    // A member that exists and holds undefined gives 504, but a member that does not exist
    // succeeds and reports the function type. Children differ too: below "nothing" the failure is
    // found at the parent and names it, while below "missing" the lookup gets as far as x and
    // names that.
    const struct {
        const LumoValuePath *path;
        LumoResult code;
        LumoDatatype type;
        const char *text;
    } cases[] = {
        {&count, 0, LUMO_TYPE_NUMBER, nullptr},
        {&missing, 0, LUMO_TYPE_FUNCTION, nullptr},
        {&nothing, 504, 0, "Lumo Error: LumoValuePath result of nothing was undef in LumoValueGetTypeRS"},
        {&after_nothing, 504, 0, "Lumo Error: LumoValuePath result of nothing was undef in LumoValueGetTypeRS"},
        {&after_missing, 504, 0, "Lumo Error: LumoValuePath before x contained undef in LumoValueGetTypeRS"},
        {&element[0], 0, LUMO_TYPE_NUMBER, nullptr},
        {&element[1], 0, LUMO_TYPE_UNDEFINED, nullptr},
        {&element[3], 502, 0, "Lumo Error: LumoValuePath array index out of range in LumoValueGetTypeRS"},
        {&named_element, 0, LUMO_TYPE_NUMBER, nullptr},
        {&on_number, 503, 0, "Lumo Error: LumoValuePath tried to array lookup on non-array in LumoValueGetTypeRS"},
        {LumoPlayerCallbackResultPath(player), 408, 0, "Lumo Error: Cannot read from callback-result ValuePath"},
        {&uninitialized, 408, 0, "Lumo Error: Uninitialized LumoValuePath in LumoValueGetTypeRS"},
        {nullptr, 408, 0, "Lumo Error: NULL LumoValuePath in LumoValueGetTypeRS"},
    };
    for (const auto &c : cases) {
        log.clear();
        LumoDatatype type = -1;
        EXPECT_EQ(LumoValueGetTypeRS(c.path, 0, nullptr, &type), c.code) << (c.text ? c.text : "");
        // The type is compared only on success; after an error its content is not part of the
        // check.
        if (c.code == 0) EXPECT_EQ(type, c.type);
        if (c.text) {
            EXPECT_EQ(log.size(), 1u);
            EXPECT_EQ(last_text(), c.text);
        } else {
            EXPECT_EQ(log.size(), 0u) << last_text();
        }
    }
    double d = 0;
    // The same path passes the type query above, so code that needs to know whether a member is
    // there should not rely on the type alone.
    EXPECT_EQ(LumoValueGetF64RS(&missing, 0, nullptr, &d), 503) << "a missing member reads as undefined";
    EXPECT_EQ(LumoValueGetF64RS(&named_element, 0, nullptr, &d), 0);
    EXPECT_EQ(d, 12.0);
    // The member can be given as text, or as a fast name with null text as two lines below; both
    // resolve to the same value.
    EXPECT_EQ(LumoValueGetF64RS(root, 0, "count", &d), 0) << "a sub-name";
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(LumoValueGetF64RS(root, name("count"), nullptr, &d), 0);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(root, 0, "missing", &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_FUNCTION);

    // A chain that loops back on itself is refused instead of walked for ever.
    LumoValuePath a, b;
    LumoValuePathMakeNameRefFast(&a, root, name("count"));
    LumoValuePathMakeNameRefFast(&b, &a, name("count"));
    // Closes the loop: b already has a as its parent, and now a has b. Following the parents would
    // go a, b, a without reaching the root.
    LumoValuePathSetParent(&a, &b);
    log.clear();
    EXPECT_EQ(LumoValueGetTypeRS(&a, 0, nullptr, &type), 408);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(As3HostValues, NumberGettersTakeOnlyWhatFitsExactly) {
    // The signed getter accepts whole numbers from -2^31 to 2^31 - 1 and the unsigned one from 0
    // to 2^32 - 1; everything else gives 503 instead of being rounded or wrapped. So 2147483648,
    // which is 2^31, fits only the unsigned getter, -7 only the signed one, and 3.5 neither.
    // Negative zero reads as 0 through both.
    const struct {
        double value;
        LumoResult s32, u32;
        int32_t as_s32;
    } cases[] = {
        {-7, 0, 503, -7},
        {3.5, 503, 503, 0},
        {NAN, 503, 503, 0},
        {2147483648.0, 503, 0, 0},
        {2147483647.0, 0, 0, 2147483647},
        {-2147483648.0, 0, 503, -2147483647 - 1},
        {4294967295.0, 503, 0, 0},
        {4294967296.0, 503, 503, 0},
        {1073741824.0, 0, 0, 1073741824},
        {2147483648.0 * 4, 503, 503, 0},  // a boxed Number
        {-0.0, 0, 0, 0},
    };
    // The path names the member and not its value, so one path serves all cases while the value
    // behind it is replaced.
    LumoValuePath v = member("v");
    for (const auto &c : cases) {
        ASSERT_EQ(LumoValueSetF64RS(root, 0, "v", c.value), 1);
        int32_t s = 0;
        uint32_t u = 0;
        double d = 0;
        float f = 0;
        EXPECT_EQ(LumoValueGetS32RS(&v, 0, nullptr, &s), c.s32) << c.value;
        if (c.s32 == 0) EXPECT_EQ(s, c.as_s32);
        EXPECT_EQ(LumoValueGetU32RS(&v, 0, nullptr, &u), c.u32) << c.value;
        if (c.u32 == 0) EXPECT_EQ((double)u, c.value);
        EXPECT_EQ(LumoValueGetF64RS(&v, 0, nullptr, &d), 0);
        EXPECT_EQ(LumoValueGetF32RS(&v, 0, nullptr, &f), 0);
        // NaN is left out of the comparison because it equals nothing; that both reads succeeded
        // has been checked above.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(d, c.value);
            EXPECT_EQ(f, (float)c.value);
        }
    }
    // Integral values within -2^31 .. 2^32-1 are stored as small integers, others as Numbers.
    const struct {
        double value;
        bool small;
    } stored[] = {{4294967295.0, true}, {-2147483648.0, true}, {4294967296.0, false}, {-2147483649.0, false}, {0.5, false}};
    for (const auto &c : stored) {
        LumoValueSetF64RS(root, 0, "v", c.value);
        // Reads the stored word itself, because the getters hide whether it is a small integer or
        // a boxed Number.
        As3Value w = as3vm_get_property_value(vm, vm->root_movie, (As3Value)name("v"));
        EXPECT_EQ(as3_is_small_int(w), c.small) << c.value;
    }
    EXPECT_EQ(LumoValueSetS32RS(root, 0, "v", -5), 1);
    int32_t s = 0;
    EXPECT_EQ(LumoValueGetS32RS(&v, 0, nullptr, &s), 0);
    EXPECT_EQ(s, -5);
    // Above 2^31 - 1, so a detour through a signed integer would show as a wrong value.
    EXPECT_EQ(LumoValueSetU32RS(root, 0, "v", 4000000000u), 1);
    uint32_t u = 0;
    EXPECT_EQ(LumoValueGetU32RS(&v, 0, nullptr, &u), 0);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(LumoValueSetF32RS(root, 0, "v", 0.25f), 1);
    float f = 0;
    EXPECT_EQ(LumoValueGetF32RS(&v, 0, nullptr, &f), 0);
    // 0.25 has an exact float form, so the round trip can be compared for equality.
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(LumoValueSetBooleanRS(root, 0, "v", 1), 1);
    double d = 0;
    EXPECT_EQ(LumoValueGetF64RS(&v, 0, nullptr, &d), 503) << "no conversion";
}

TEST_F(As3HostValues, StringsBooleansLengthsAndUserData) {
    ASSERT_EQ(LumoValueSetStringUTF8RS(root, 0, "s", "h\xC3\xA9llo", -1), 1);
    LumoValuePath s = member("s");
    char buffer[16];
    int32_t length = 0;
    EXPECT_EQ(LumoValueGetStringUTF8RS(&s, 0, nullptr, sizeof buffer, buffer, &length), 0);
    EXPECT_STREQ(buffer, "h\xC3\xA9llo");
    // The é takes two bytes in UTF-8, so five characters make six bytes. The UTF-16 length below
    // is 5.
    EXPECT_EQ(length, 6);
    // A null buffer of size 0 is a query for the length.
    EXPECT_EQ(LumoValueGetStringUTF8RS(&s, 0, nullptr, 0, nullptr, &length), 0);
    EXPECT_EQ(length, 6) << "the bytes needed";
    // Four bytes hold the h, the two bytes of é and the terminator. A cut in the middle of a
    // character would leave invalid UTF-8.
    EXPECT_EQ(LumoValueGetStringUTF8RS(&s, 0, nullptr, 4, buffer, &length), 0);
    EXPECT_STREQ(buffer, "h\xC3\xA9") << "truncated at a character, terminated";
    uint16_t units[8];
    EXPECT_EQ(LumoValueGetStringUTF16RS(&s, 0, nullptr, 8, units, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(units[1], 0xE9);
    EXPECT_EQ(LumoValueGetStringUTF16RS(&s, 0, nullptr, 2, units, &length), 0);
    // The length reported is the two units delivered, not the five of the whole string; the
    // null-buffer query below gives the full length.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(LumoValueGetStringUTF16RS(&s, 0, nullptr, 0, nullptr, &length), 0);
    EXPECT_EQ(length, 5);
    const uint16_t text16[] = {'o', 'k', 0};
    EXPECT_EQ(LumoValueSetStringUTF16RS(root, 0, "s", text16, -1), 1);
    EXPECT_EQ(LumoValueGetStringUTF8RS(&s, 0, nullptr, sizeof buffer, buffer, &length), 0);
    EXPECT_STREQ(buffer, "ok");
    // The length limits the source to its first two bytes, although more text follows before the
    // terminator.
    EXPECT_EQ(LumoValueSetStringUTF8RS(root, 0, "s", "abcdef", 2), 1);
    EXPECT_EQ(LumoValueGetStringUTF8RS(&s, 0, nullptr, sizeof buffer, buffer, &length), 0);
    EXPECT_STREQ(buffer, "ab");

    int32_t truth = 7;
    // A non-empty string is not converted to true; the type has to match.
    EXPECT_EQ(LumoValueGetBooleanRS(&s, 0, nullptr, &truth), 503);
    EXPECT_EQ(LumoValueSetBooleanRS(root, 0, "b", 5), 1);
    EXPECT_EQ(LumoValueGetBooleanRS(root, 0, "b", &truth), 0);
    // Any nonzero input is stored as true, so 5 reads back as 1.
    EXPECT_EQ(truth, 1);
    EXPECT_EQ(LumoValueGetStringUTF8RS(root, 0, "b", sizeof buffer, buffer, &length), 503);

    // The reference is needed only to hand the array over. After that the root object holds the
    // array as well.
    LumoValueRef list = LumoValueRefCreateArray(player, 3);
    ASSERT_EQ(LumoValueSetValueRefRS(root, 0, "list", list), 1);
    uint32_t n = 0;
    EXPECT_EQ(LumoValueGetArrayLengthRS(root, 0, "list", &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(LumoValueGetArrayLengthRS(root, 0, "b", &n), 503);

    // User data lives on the display node of a display object's script object.
    lumo_init_display_nodes(player);
    DisplayNode *node = lumo_create_dynamic_sprite(player);
    // Puts a display object together by hand: an event dispatcher instance is marked with the
    // dispatcher kind and pointed at the node. That link is how the user data functions and the
    // type query find the node.
    As3Value sprite = lumo_construct_instance(vm, vm->well_known.event_dispatcher);
    as3_to_object(sprite)->kind = AS3_KIND_DISPATCHER;
    ((As3DispatcherObject *)as3_to_object(sprite))->node = (uintptr_t)node;
    put("sprite", sprite);
    put("plain", lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    LumoValuePath sp = member("sprite"), plain = member("plain");
    int marker = 0;
    EXPECT_EQ(LumoValueSetUserDataRS(&sp, &marker), 1);
    void *out = nullptr;
    EXPECT_EQ(LumoValueGetUserDataRS(&sp, &out), 0);
    EXPECT_EQ(out, &marker);
    // The pointer is stored in the node itself and not in the script object.
    EXPECT_EQ(node->user_data, &marker);
    // A plain object has no node to carry the pointer, so the setter refuses and the getter
    // reports 503.
    EXPECT_EQ(LumoValueSetUserDataRS(&plain, &marker), 0);
    EXPECT_EQ(LumoValueGetUserDataRS(&plain, &out), 503);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(&sp, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_DISPLAY_OBJECT);
    EXPECT_EQ(LumoValueGetTypeRS(&plain, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_OBJECT);
    LumoValueRefFree(player, list);
}

// ---------------------------------------------------------------------------------------------------------
// Setters

TEST_F(As3HostValues, SettersStoreWhereThePathSaysAndRefuseWhatTheyCannot) {
    LumoValueRef list = LumoValueRefCreateArray(player, 2);
    ASSERT_EQ(LumoValueSetValueRefRS(root, 0, "list", list), 1);
    LumoValuePath lp = member("list"), element;
    // An element past the end grows the Array; the gap reads as undefined.
    LumoValuePathMakeArrayRef(&element, &lp, 4);
    EXPECT_EQ(LumoValueSetS32RS(&element, 0, nullptr, 9), 1);
    uint32_t n = 0;
    EXPECT_EQ(LumoValueGetArrayLengthRS(&lp, 0, nullptr, &n), 0);
    // The array had length 2. Storing at index 4 makes it 5 and leaves indices 2 and 3 as the gap.
    EXPECT_EQ(n, 5u);
    LumoValuePath gap;
    LumoValuePathMakeArrayRef(&gap, &lp, 3);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(&gap, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_UNDEFINED);
    LumoValuePathMakeArrayRef(&gap, &lp, 0);
    EXPECT_EQ(LumoValueGetTypeRS(&gap, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_NULL) << "the elements of a new Array are null";

    // A member path: the member of the parent; a reference path: a member of the referenced object.
    LumoValuePath m = member("m");
    // Without a sub-name, a member path replaces the member itself on its parent.
    EXPECT_EQ(LumoValueSetS32RS(&m, 0, nullptr, 3), 1);
    int32_t s = 0;
    EXPECT_EQ(LumoValueGetS32RS(root, 0, "m", &s), 0);
    EXPECT_EQ(s, 3);
    LumoValueRef obj = LumoValueRefCreateEmptyObject(player);
    LumoValuePath ref;
    LumoValuePathFromRef(&ref, player, obj);
    // The sub-name is required here: a reference path stands for an object and has no slot of its
    // own to overwrite, as the table further down checks.
    EXPECT_EQ(LumoValueSetS32RS(&ref, 0, "field", 4), 1);
    EXPECT_EQ(LumoValueGetS32RS(&ref, 0, "field", &s), 0);
    EXPECT_EQ(s, 4);

    // An instance takes its properties through their setters; a sealed object refuses new ones.
    As3Class *point = nullptr, *convolution = nullptr;
    // Finds the two classes by name in the registry. The asserts below stop the test if either is
    // absent, before a null class could be used.
    for (uint32_t i = 0; i < vm->registry_count; i++) {
        if (std::strcmp(vm->registry[i].name, "Point") == 0) point = vm->registry[i].cls;
        if (std::strcmp(vm->registry[i].name, "ConvolutionFilter") == 0) convolution = vm->registry[i].cls;
    }
    ASSERT_NE(point, nullptr);
    ASSERT_NE(convolution, nullptr);
    put("point", lumo_construct_instance(vm, point));
    LumoValuePath pp = member("point");
    EXPECT_EQ(LumoValueSetF64RS(&pp, 0, "x", 2.5), 1);
    double d = 0;
    EXPECT_EQ(LumoValueGetF64RS(&pp, 0, "x", &d), 0) << "through its getter";
    EXPECT_EQ(d, 2.5);
    As3Value sealed = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    as3vm_root_push(vm, sealed);
    as3vm_object_copy_table(vm, sealed, 8);
    // The value is taken back from the root stack after the call that works on the object's table,
    // instead of trusting the local variable across it.
    sealed = as3vm_root_pop(vm);
    as3_table(as3_trait_object(sealed)->table)->header.extra |= AS3_TABLE_SEALED;
    put("sealed", sealed);
    log.clear();
    // Sealing protects the members of the object, not the member of the root that holds it.
    // Replacing that one succeeds, so the object has to be put back before the next check.
    EXPECT_EQ(LumoValueSetF64RS(root, 0, "sealed", 1.0), 1);
    LumoValuePath sp = member("sealed");
    put("sealed", sealed);
    // A refusal by the object itself returns 0 without a message, unlike the misuse of paths in
    // the table below.
    EXPECT_EQ(LumoValueSetF64RS(&sp, 0, "z", 1.0), 0) << "no new property on a sealed object";
    EXPECT_EQ(log.size(), 0u);
    // A getter that throws: the exception is reported as uncaught and cleared.
    put("filter", lumo_construct_instance(vm, convolution));
    LumoValuePath fp = member("filter");
    log.clear();
    // The getter's result is the code of the warning, so the host sees the failure even if it
    // ignores the log.
    EXPECT_EQ(LumoValueGetF64RS(&fp, 0, "alpha", &d), LUMO_WARNING_UNCAUGHT);
    EXPECT_EQ(log.count(LUMO_WARNING_UNCAUGHT), 1u);
    EXPECT_EQ(vm->pending_exception, 0u);
    // Members of values without members cannot be set.
    EXPECT_EQ(LumoValueSetS32RS(&m, 0, "deeper", 1), 0);

    log.clear();
    const LumoValuePath *cb = LumoPlayerCallbackResultPath(player);
    // Each row is a path that has no place to store into: the root itself, a reference itself, a
    // field of the callback result, and no path at all.
    const struct {
        const LumoValuePath *path;
        const char *sub_name;
        const char *text;
    } refused[] = {
        {root, nullptr, "Lumo Error: Can't set root ValuePath"},
        {&ref, nullptr, "Lumo Error: Can't set a reference ValuePath, only fields of it"},
        {cb, "x", "Lumo Error: Can't set field of LumoPlayerCallbackResultPath"},
        {nullptr, nullptr, "Lumo Error: NULL LumoValuePath in LumoValueSetS32RS"},
    };
    for (const auto &c : refused) {
        log.clear();
        EXPECT_EQ(LumoValueSetS32RS(c.path, 0, c.sub_name, 1), 0) << c.text;
        EXPECT_EQ(last_text(), c.text);
    }

    // A weak reference whose object is gone stores null.
    LumoValueRef gone = LumoValueRefFromTempRef(player, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 1);
    lumo_gc_collect_full(vm);
    lumo_gc_collect_full(vm);
    // Makes sure the object is really gone, since the check below would otherwise test an ordinary
    // store.
    ASSERT_EQ(LumoValueRefCheck(gone), 0);
    log.clear();
    // The store counts as successful, with a warning, and the member then holds null instead of
    // keeping an older value.
    EXPECT_EQ(LumoValueSetValueRefRS(root, 0, "w", gone), 1);
    EXPECT_EQ(last_text(), "Lumo Warning: Tried to set a valuepath to a null weak ref");
    EXPECT_EQ(LumoValueGetTypeRS(root, 0, "w", &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_NULL);
    for (LumoValueRef r : {list, obj, gone}) LumoValueRefFree(player, r);
}

// While a script's ExternalInterface call waits for the host, the callback-result path takes its answer
// without claiming the player; outside such a call nothing waits for it, and a value set there is refused.
TEST_F(As3HostValues, TheCallbackResultPathIsSetWithoutClaimingThePlayer) {
    const LumoValuePath *cb = LumoPlayerCallbackResultPath(player);
    // Set by hand to stand in the state where one script call is waiting for the host's answer.
    vm->external_calls = 1;
    // Another entry holds the player: guarded exports are refused, the callback's result is not.
    player->busy = 1;
    // These two fields mark the player as held. No claim was made through the guard, so they are
    // set back to zero by hand below.
    player->owner_thread = 1;
    log.clear();
    int32_t s = 0;
    // A refused getter returns the re-entry code itself, whereas a refused setter can answer only
    // 0. Both log it, which makes the two entries counted below.
    EXPECT_EQ(LumoValueGetS32RS(root, 0, "m", &s), LUMO_ERROR_REENTRY);
    EXPECT_EQ(LumoValueSetS32RS(root, 0, "m", 1), 0) << "a refused setter reports no success";
    EXPECT_EQ(log.count(LUMO_ERROR_REENTRY), 2u);
    EXPECT_EQ(LumoValueSetStringUTF8RS(cb, 0, nullptr, "answer", -1), 1);
    int32_t length = 0;
    // The answer is read straight from the VM, where the waiting call would pick it up; the
    // callback path itself cannot be read.
    const lumo_char16 *units = as3vm_string_units(vm->external_result, &length);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)units, (size_t)length), u"answer");
    EXPECT_EQ(LumoValueSetS32RS(cb, 0, nullptr, 42), 1);
    // A later answer replaces the earlier one, also when its type differs.
    EXPECT_EQ(vm->external_result, as3_from_small_int(42));
    player->busy = 0;
    player->owner_thread = 0;
    vm->external_calls = 0;
    log.clear();
    EXPECT_EQ(LumoValueSetS32RS(cb, 0, nullptr, 43), 0);
    // The refused 43 left the last accepted answer in place.
    EXPECT_EQ(vm->external_result, as3_from_small_int(42));
    EXPECT_EQ(last_text(),
              "Lumo Error: LumoPlayerCallbackResultPath outside an ExternalInterface call in LumoValueSetS32RS");
    EXPECT_EQ(log.count(LUMO_ERROR_VALUE), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// References

TEST_F(As3HostValues, ReferencesAreCountedWarnedAboutAndFreed) {
    LumoValueSetS32RS(root, 0, "n", 1);
    LumoValueRef strong_ref = LumoValueRefFromPath(root, 0);
    ASSERT_NE(strong_ref, nullptr);
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 1u);
    EXPECT_TRUE(LumoIsValueRefSameObjectAsValuePath(strong_ref, root, 0));
    // The member n holds the integer 1, so it cannot be the object that the reference holds.
    EXPECT_FALSE(LumoIsValueRefSameObjectAsValuePath(strong_ref, root, name("n")));
    EXPECT_TRUE(LumoIsValueRefSameObjectAsTempRef(strong_ref, vm->root_movie));

    // The limit (100) warns once, when the 101st reference is made.
    std::vector<LumoValueRef> refs;
    log.clear();
    // With strong_ref already counted, the pass with i = 99 makes reference 101 and triggers the
    // warning. The remaining 20 passes stay silent.
    for (int i = 0; i < 120; i++) refs.push_back(LumoValueRefFromPath(root, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, LUMO_WARNING_VALUE);
    EXPECT_EQ(log.last().text, "Lumo Warning: There are 101 current ValueRefs for this file, are you leaking them? "
                               "Change the threshhold for this warning with LumoSetValueRefLimit.");
    log.clear();
    // 121 references exist at this point, so a limit of 50 is already exceeded.
    LumoSetValueRefLimit(player, 50);
    EXPECT_EQ(last_text(), "Lumo Error: LumoSetValueRefLimit is changing the valueref limit to a number smaller "
                           "than the current number of ValueRefs");
    LumoSetValueRefLimit(player, 1000);
    // Kept back from the bulk release, because the tests of the counter below need one live
    // reference.
    LumoValueRef last = refs.back();
    refs.pop_back();
    for (LumoValueRef r : refs) LumoValueRefFree(player, r);
    LumoValueRefFree(player, strong_ref);
    // Of the 121 references, 119 are freed by the loop and strong_ref makes 120, which leaves
    // last.
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 1u);
    log.clear();
    LumoValueRefFree(player, strong_ref);  // freed already
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().text, "Lumo Error: LumoValueRef freed already in LumoValueRefFree");
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 1u) << "nothing changes";
    // One more than were counted: refused, and the count does not wrap.
    player->value_ref_count = 0;
    log.clear();
    // The counter was forced to 0 while last is still alive, which is how it looks when a
    // reference is freed through the wrong player.
    LumoValueRefFree(player, last);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().text, "Lumo Error: Freed more ValueRefs than allocated, check that the right Lumo* is passed in");
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 0u) << "the count does not wrap";
    EXPECT_TRUE(LumoValueRefCheck(last)) << "nothing is released";
    // The count is put right again so that the reference can be freed properly.
    player->value_ref_count = 1;
    LumoValueRefFree(player, last);
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 0u);
    LumoValueRefFree(player, nullptr);
    // Freeing null is accepted in silence; the one entry is still the message from above.
    EXPECT_EQ(log.size(), 1u);
    LumoSetValueRefLimit(player, 0x7FFFFFFF);

    // A weak reference loses its object to the collector; a strong one keeps it.
    LumoValueRef weak = LumoValueRefCreateEmptyObject(player);
    LumoValuePath wp;
    LumoValuePathFromRef(&wp, player, weak);
    // The second argument chooses the kind: 1 gives a weak reference and 0 a strong one.
    LumoValueRef weak_to = LumoValueRefFromPath(&wp, 1);
    LumoValueRef strong_to = LumoValueRefFromPath(&wp, 0);
    // From here strong_to is the only thing that keeps the object alive, so the first round of
    // collections tests that reference alone.
    LumoValueRefFree(player, weak);
    for (int i = 0; i < 3; i++) lumo_gc_collect_full(vm);
    EXPECT_EQ(LumoValueRefCheck(weak_to), 1);
    LumoValueRefFree(player, strong_to);
    for (int i = 0; i < 3; i++) lumo_gc_collect_full(vm);
    EXPECT_EQ(LumoValueRefCheck(weak_to), 0);
    LumoValuePath dead;
    LumoValuePathFromRef(&dead, player, weak_to);
    log.clear();
    LumoDatatype type = 0;
    // A path through a dead weak reference fails with its own message, and the caller does not
    // receive null or undefined as if they were values.
    EXPECT_EQ(LumoValueGetTypeRS(&dead, 0, nullptr, &type), 408);
    EXPECT_EQ(last_text(), "Lumo Error: LumoValueGetTypeRS tried to dereference a weak ref that had been garbage collected");
    LumoValueRefFree(player, weak_to);

    // The integer 0 is kept as a Number: a handle slot holding 0 would be a free slot.
    LumoValueSetS32RS(root, 0, "zero", 0);
    LumoValuePath zp = member("zero");
    LumoValueRef zero = LumoValueRefFromPath(&zp, 0);
    ASSERT_TRUE(LumoValueRefCheck(zero));
    LumoValuePath zr;
    LumoValuePathFromRef(&zr, player, zero);
    // Starts at 1 so that a getter which wrote nothing would be noticed.
    double d = 1;
    EXPECT_EQ(LumoValueGetF64RS(&zr, 0, nullptr, &d), 0);
    EXPECT_EQ(d, 0.0);
    LumoValueRefFree(player, zero);
}

TEST_F(As3HostValues, ArrayReferencesUpToTenThousandSlots) {
    // Exactly 10,000 slots is still accepted; the refusal starts at 10,001.
    LumoValueRef big = LumoValueRefCreateArray(player, 10000);
    ASSERT_NE(big, nullptr);
    LumoValuePath bp, last;
    LumoValuePathFromRef(&bp, player, big);
    uint32_t n = 0;
    EXPECT_EQ(LumoValueGetArrayLengthRS(&bp, 0, nullptr, &n), 0);
    EXPECT_EQ(n, 10000u);
    LumoValuePathMakeArrayRef(&last, &bp, 9999);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(&last, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_NULL);
    const struct {
        int32_t slots;
        const char *text;
    } refused[] = {{10001, "Lumo Error: Tried to ValueRefCreateArray with more than 10,000 slots"},
                   {-1, "Lumo Error: Tried to ValueRefCreateArray with negative number of slots"}};
    for (const auto &c : refused) {
        log.clear();
        EXPECT_EQ(LumoValueRefCreateArray(player, c.slots), nullptr);
        EXPECT_EQ(last_text(), c.text);
    }
    // The refused calls made no references, so only big is counted.
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 1u);
    LumoValueRefFree(player, big);
    // Zero slots is a valid request and gives a reference to an empty array, not null.
    LumoValueRef empty = LumoValueRefCreateArray(player, 0);
    EXPECT_NE(empty, nullptr);
    LumoValueRefFree(player, empty);
}

TEST_F(As3HostValues, GlobalsByName) {
    LumoValueRef found = LumoValueRefGetGlobal(player, "Math");
    ASSERT_NE(found, nullptr);
    LumoValuePath mp;
    LumoValuePathFromRef(&mp, player, found);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(&mp, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_CLASS);
    LumoValueRefFree(player, found);
    log.clear();
    EXPECT_EQ(LumoValueRefGetGlobal(player, "NoSuchGlobal"), nullptr);
    EXPECT_EQ(last_text(), "Lumo Error: Couldn't find 'NoSuchGlobal' in globals");
    EXPECT_EQ(LumoValueRefGetGlobal(player, nullptr), nullptr);
    // A failed lookup must not leave a reference behind, since the host got null and has nothing
    // to free.
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Inside a host callback, and fatal errors

TEST_F(As3HostValues, AHostCallbackOfThePlayerUsesTheValueAccessWithoutClaiming) {
    LumoValueSetS32RS(root, 0, "n", 6);
    // The player is held by the running entry; its callback depth lets the value access through.
    ASSERT_TRUE(lumo_guard_claim(player, "test"));
    // The callback is entered after the claim and left before the release. That nesting matters:
    // the callback depth is what lets the calls in between through while the player is held.
    lumo_enter_callback(player);
    int32_t s = 0;
    EXPECT_EQ(LumoValueGetS32RS(root, 0, "n", &s), 0);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(LumoValueSetS32RS(root, 0, "n", 7), 1);
    LumoValueRef r = LumoValueRefFromPath(root, 0);
    EXPECT_NE(r, nullptr);
    LumoValueRefFree(player, r);
    lumo_leave_callback(player);
    lumo_guard_release(player, "test");
    // With the guard released, the ordinary claim works again and finds the 7 that was stored
    // during the callback.
    EXPECT_EQ(LumoValueGetS32RS(root, 0, "n", &s), 0);
    EXPECT_EQ(s, 7);
}

class As3HostValuesFixedHeap : public As3HostValues {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        // A 4 MiB old heap makes running out of memory quick to reach and independent of the
        // machine's own memory.
        o.sizes.old_heap = 4u << 20;
        return o;
    }
};

TEST_F(As3HostValuesFixedHeap, AnExportThatRunsOutOfMemoryFailsAndThePlayerStaysUsable) {
    // 3 MiB of text is more than this small heap can take in, so the store fails inside the
    // export.
    std::string huge(3u << 20, 'x');
    EXPECT_EQ(LumoValueSetStringUTF8RS(root, 0, "s", huge.c_str(), -1), 0);
    // The failure leaves the export by an error path. A frame depth of 0 and a clear busy flag
    // show that the frame and the claim were given back; otherwise the next call would be refused
    // as a re-entry.
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(player->busy, 0u);
    // A small store and read afterwards show that the heap still serves requests that fit.
    EXPECT_EQ(LumoValueSetS32RS(root, 0, "n", 8), 1);
    int32_t s = 0;
    EXPECT_EQ(LumoValueGetS32RS(root, 0, "n", &s), 0);
    EXPECT_EQ(s, 8);
}

}  // namespace
