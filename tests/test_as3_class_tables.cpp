// The built-in class tables as data: the totals and the registration order, and every class and member row
// against the expected table (names, sides, kinds, bindings, field offsets, declared types, values, slot
// ids and the SWF-10 marks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "as3_class_tables_expected.h"
#include "swf_display.h"

namespace {

// These tests read the built-in class tables as plain static data and need no vm.
// registration_order flattens the runs into one list of rows, and a row's position there is also
// its index in expected::classes. Member rows are then paired through the first_member of the
// expected class, and small helpers turn kinds, sides and values into the notation of the expected
// table. The remaining tests look up classes by name to check chosen constants and the byte
// offsets of the text field flags. Rows only point into the static tables and own nothing.
struct Row {
    const char *package;
    const As3BuiltinClass *cls;
};

// Every class row in registration order.
std::vector<Row> registration_order() {
    std::vector<Row> rows;
    for (uint32_t r = 0; r < as3_builtin_order_runs; r++) {
        // A run names a stretch of one package's table: first 3 with count 2 adds its classes 3
        // and 4. A package may appear in several runs, so its classes need not be registered
        // together.
        const As3BuiltinRun &run = as3_builtin_order[r];
        for (uint32_t i = 0; i < run.count; i++) rows.push_back({run.package->name, &run.package->classes[run.first + i]});
    }
    return rows;
}

std::string str(const char *s) { return s ? s : "(null)"; }

// The side, kind word and name of a member row, as the expected table writes them.
char side_of(const As3BuiltinMember &m) {
    // Only two row kinds belong to the class side; native instance members, fields and hidden rows
    // all count as instance side.
    return (m.op == AS3_ROW_CLASS_NATIVE || m.op == AS3_ROW_CLASS_SLOT) ? 's' : 'i';
}

std::string kind_of(const As3BuiltinMember &m) {
    switch (m.kind) {
    case AS3_TRAIT_NATIVE_VARIABLE: return "variable";
    case AS3_TRAIT_NATIVE_CONST: return "constant";
    case AS3_TRAIT_NATIVE_METHOD: return "method";
    case AS3_TRAIT_NATIVE_GETTER: return "getter";
    case AS3_TRAIT_NATIVE_SETTER: return "setter";
    case AS3_TRAIT_HIDDEN: return "hidden";
    default: return "?";
    }
}

// The value of a slot row as text in the expected table's notation.
std::string value_of(const As3BuiltinMember &m) {
    // The order of the checks matters: a text wins over the number, and a Boolean is spelled out
    // before the general number format. Rows that aren't class slots have no value.
    if (m.op != AS3_ROW_CLASS_SLOT) return "(null)";
    if (m.text) return m.text;
    if (m.type && std::strcmp(m.type, "Boolean") == 0) return m.number != 0 ? "true" : "false";
    char buffer[64];
    // 17 significant digits are enough to give back any double exactly, and 16 still prints as
    // "16". The longest result has 24 characters, well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", m.number);
    return buffer;
}

// Comparing parsed values makes the spelling irrelevant: "0.1" and "0.10000000000000001" are the
// same double. There is no tolerance, and NaN needs its own branch because it never equals itself.
bool same_number(const char *text, double value) {
    double expected = std::strtod(text, nullptr);
    if (std::isnan(expected)) return std::isnan(value);
    return expected == value;
}

TEST(As3ClassTables, HoldOneHundredThirtyOneClassesAndTheirMembersInRegistrationOrder) {
    std::vector<Row> rows = registration_order();
    // A wrong total stops the test here, before the fixed positions below are read.
    ASSERT_EQ(rows.size(), (size_t)AS3_BUILTIN_CLASS_COUNT);
    size_t named = 0, members = 0;
    for (const Row &r : rows) {
        // The comparison adds 1 for a named class and 0 otherwise. One row has no name, so 130
        // names go with 131 rows.
        named += r.cls->name != nullptr;
        members += r.cls->member_count;
    }
    EXPECT_EQ(named, 130u);
    EXPECT_EQ(members, (size_t)AS3_BUILTIN_MEMBER_COUNT);
    EXPECT_EQ(str(rows.front().cls->name), "Object");
    EXPECT_EQ(rows[6].cls->name, nullptr) << "the unnamed exception holder follows uint";
    EXPECT_EQ(str(rows.back().cls->name), "IBitmapDrawable");
    // Each package's table is used whole, once.
    const As3BuiltinPackage *packages[] = {&as3_builtin_toplevel, &as3_builtin_flash_events, &as3_builtin_flash_geom,
                                           &as3_builtin_flash_ui, &as3_builtin_flash_display, &as3_builtin_flash_system,
                                           &as3_builtin_flash_filters, &as3_builtin_flash_net, &as3_builtin_flash_utils,
                                           &as3_builtin_flash_media, &as3_builtin_flash_text, &as3_builtin_flash_external};
    for (const As3BuiltinPackage *p : packages) {
        // Each class has a counter: 0 at the end means that no run registers it, 2 that runs
        // overlap. A run reaching past the package's count makes at() throw instead of writing out
        // of bounds.
        std::vector<int> uses(p->count, 0);
        for (uint32_t r = 0; r < as3_builtin_order_runs; r++)
            if (as3_builtin_order[r].package == p)
                for (uint32_t i = 0; i < as3_builtin_order[r].count; i++) uses.at(as3_builtin_order[r].first + i)++;
        for (uint32_t i = 0; i < p->count; i++) EXPECT_EQ(uses[i], 1) << str(p->name) << " class " << i;
    }
}

TEST(As3ClassTables, EveryClassRowMatchesTheExpectedTable) {
    std::vector<Row> rows = registration_order();
    // The loop pairs both tables by position, so equal lengths are required before it starts.
    ASSERT_EQ(rows.size(), LUMO_ARRAY_COUNT(expected::classes));
    for (size_t i = 0; i < rows.size(); i++) {
        const As3BuiltinClass &c = *rows[i].cls;
        const expected::Class &e = expected::classes[i];
        SCOPED_TRACE(str(e.name));
        EXPECT_EQ(str(rows[i].package), str(e.package));
        EXPECT_EQ(str(c.name), str(e.name));
        EXPECT_EQ(str(c.super_name), str(e.super_name));
        EXPECT_EQ(c.constructor, e.constructor);
        EXPECT_EQ(c.finaliser, e.finaliser);
        EXPECT_EQ(c.instance_size, e.instance_size);
        // The expected table stores a whole flags value where the built-in row has single bits.
        // Only 22 and 17 are tied to the interface and abstract bits, so a row with both bits set
        // always fails.
        EXPECT_EQ((c.flags & AS3_BUILTIN_INTERFACE) != 0, e.flags == 22);
        EXPECT_EQ((c.flags & AS3_BUILTIN_ABSTRACT) != 0, e.flags == 17);
        EXPECT_EQ(c.member_count, (uint32_t)e.member_count);
    }
}

TEST(As3ClassTables, EveryMemberRowMatchesTheExpectedTable) {
    std::vector<Row> rows = registration_order();
    for (size_t i = 0; i < rows.size(); i++) {
        const As3BuiltinClass &c = *rows[i].cls;
        const expected::Class &ec = expected::classes[i];
        // The shorter count bounds the loop; a difference in counts is reported by the class row
        // test. Members of one class lie together in the expected table, so with first_member 40
        // the row k = 2 is compared with entry 42.
        for (uint32_t k = 0; k < c.member_count && k < (uint32_t)ec.member_count; k++) {
            const As3BuiltinMember &m = c.members[k];
            const expected::Member &e = expected::members[ec.first_member + k];
            // The kind is part of the trace because a getter and its setter share one name.
            SCOPED_TRACE(str(ec.name) + "." + str(e.name) + " (" + e.kind + ")");
            EXPECT_EQ(side_of(m), e.side);
            EXPECT_EQ(kind_of(m), e.kind);
            EXPECT_EQ(str(m.name), str(e.name));
            EXPECT_EQ((m.flags & AS3_ROW_SWF10) != 0, e.swf10);
            // A field of 0 or more marks an accessor that works directly on a field at that
            // offset, as a flag or a float. A negative one means that the row is bound to a native
            // function instead.
            if (e.field >= 0) {
                EXPECT_EQ(m.op, e.flag ? AS3_ROW_FLAG_FIELD : AS3_ROW_FLOAT_FIELD);
                EXPECT_EQ((int)m.field, e.field);
            } else {
                EXPECT_EQ(m.native, e.native);
            }
            // For these rows the same field member holds the slot id instead of an offset.
            if (m.kind == AS3_TRAIT_HIDDEN || m.op == AS3_ROW_INSTANCE_SLOT) {
                EXPECT_EQ((int)m.field, e.slot);
            }
            if (m.op == AS3_ROW_INSTANCE_SLOT || m.op == AS3_ROW_CLASS_SLOT) {
                EXPECT_EQ(str(m.type), str(e.type));
            }
            if (m.op == AS3_ROW_CLASS_SLOT) {
                // Both comparisons below need a text, so a missing one ends the whole test, not
                // just this row.
                ASSERT_NE(e.value, nullptr);
                // Texts and Booleans have one spelling and are compared as strings; other numbers
                // are compared by value.
                if (m.text || (m.type && std::strcmp(m.type, "Boolean") == 0)) {
                    EXPECT_EQ(value_of(m), e.value);
                } else {
                    EXPECT_TRUE(same_number(e.value, m.number)) << e.value << " vs " << m.number;
                }
            }
        }
    }
}

TEST(As3ClassTables, NumbersAndTextsThatScriptsReadFirst) {
    // A case with a text is checked by text and its number is ignored; a null text means that the
    // number counts.
    struct Case {
        const char *cls, *member;
        const char *text;
        double number;
    } cases[] = {
        {"Number", "MIN_VALUE", nullptr, 2.2250738585072014e-308}, {"Number", "MAX_VALUE", nullptr, 1.7976931348623157e+308},
        {"int", "MIN_VALUE", nullptr, -2147483648.0},               {"uint", "MAX_VALUE", nullptr, 4294967295.0},
        {"Array", "NUMERIC", nullptr, 16},                          {"Array", "UNIQUESORT", nullptr, 4},
        {"Keyboard", "A", nullptr, 65},                             {"Keyboard", "NUMPAD_0", nullptr, 96},
        {"Keyboard", "F15", nullptr, 126},                          {"Keyboard", "KEYNAME_F35", "F35", 0},
        {"KeyLocation", "NUM_PAD", nullptr, 3},                     {"EventPhase", "AT_TARGET", nullptr, 2},
        {"BitmapFilterQuality", "HIGH", nullptr, 3},                {"Security", "LOCAL_WITH_FILE", "localWithFile", 0},
        {"IMEConversionMode", "KOREAN", "KOREAN", 0},               {"StageAlign", "TOP_LEFT", "TL", 0},
        {"LumoFunctions", "HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT", nullptr, 4},
        {"LumoFunctions", "inLumo", nullptr, 1},
    };
    std::vector<Row> rows = registration_order();
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cls) + "." + k.member);
        const As3BuiltinMember *found = nullptr;
        for (const Row &r : rows)
            if (r.cls->name && std::strcmp(r.cls->name, k.cls) == 0)
                for (uint32_t i = 0; i < r.cls->member_count; i++)
                    if (r.cls->members[i].name && std::strcmp(r.cls->members[i].name, k.member) == 0) found = &r.cls->members[i];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->op, AS3_ROW_CLASS_SLOT);
        if (k.text) EXPECT_STREQ(found->text, k.text);
        else EXPECT_EQ(found->number, k.number);
    }
}

TEST(As3ClassTables, TextFieldFlagAccessorsAddressTheFlagBytesInOrder) {
    // The order of this list is part of the test: entry i must sit i bytes after
    // always_show_selection, so multiline, entry 7, is at first + 7. Moving a flag in
    // TextFieldState breaks it.
    const char *names[] = {"alwaysShowSelection", "background", "border", "condenseWhite", "displayAsPassword",
                           "embedFonts", "mouseWheelEnabled", "multiline", "selectable", "useRichTextClipboard",
                           "wordWrap"};
    const As3BuiltinClass *text_field = nullptr;
    // The list is a temporary, but the class pointer stays valid because it leads into the static
    // tables.
    for (const Row &r : registration_order())
        if (r.cls->name && std::strcmp(r.cls->name, "TextField") == 0) text_field = r.cls;
    ASSERT_NE(text_field, nullptr);
    size_t first = offsetof(TextFieldState, always_show_selection);
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(names); i++) {
        int getters = 0;
        for (uint32_t k = 0; k < text_field->member_count; k++) {
            const As3BuiltinMember &m = text_field->members[k];
            // Testing the op first also keeps rows of other kinds, whose name may be null, away
            // from strcmp.
            if (m.op != AS3_ROW_FLAG_FIELD || std::strcmp(m.name, names[i]) != 0) continue;
            EXPECT_EQ(m.field, first + i) << names[i];
            // Getters and setters both have their offset checked, but only getters are counted, so
            // a flag with no getter fails below.
            getters += m.kind == AS3_TRAIT_NATIVE_GETTER;
        }
        EXPECT_EQ(getters, 1) << names[i];
    }
}

}  // namespace
