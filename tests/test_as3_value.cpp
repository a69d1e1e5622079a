// Script values and the object model: the value word, the permanent objects, the number constructors,
// object layouts, character blocks and strings, value arrays, trait objects and the temporary-root stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "as3_test_vm.h"
#include "lumo_strings.h"

namespace {

// Checks how script values are encoded in a word, how the objects behind them are laid out, and
// what the functions that make them return. The tests of the value word run without a virtual
// machine; the others get one from As3VmTest. units_of() and number_of() turn a String or a boxed
// Number back into plain C++ data for comparison. An allocation may collect and move objects, so a
// value needed across one is held in a handle or on the root stack and read again from there
// afterwards.
std::u16string units_of(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    return units ? std::u16string((const char16_t *)units, (size_t)length) : std::u16string();
}

// Gives the double inside a boxed Number. A small integer must not be passed, since its word is no
// address to read from.
double number_of(As3Value v) {
    EXPECT_TRUE(as3_is_object(v));
    EXPECT_EQ(as3_kind_of(v), (uint32_t)AS3_KIND_NUMBER);
    return ((As3Number *)as3_to_object(v))->value;
}

// ---- the value word ----

TEST(As3ValueWord, SmallIntegersAreStoredDoubledAndSignExtended) {
    // The word is n * 2, which leaves the lowest bit 0 as the mark of a small integer. The
    // largest, 4294967295, becomes 8589934590, and the smallest, -2147483648, becomes -4294967296,
    // or 0xFFFFFFFF00000000. The range thus spans both the signed and the unsigned 32-bit
    // integers.
    const struct {
        int64_t n;
        uint64_t word;
    } cases[] = {
        {0, 0},
        {1, 2},
        {-1, 0xFFFFFFFFFFFFFFFEull},
        {AS3_SMALL_INT_MAX, 8589934590ull},
        {AS3_SMALL_INT_MIN, 0xFFFFFFFF00000000ull},
        {12345, 24690},
    };
    for (const auto &c : cases) {
        As3Value v = as3_from_small_int(c.n);
        EXPECT_EQ(v, c.word) << c.n;
        EXPECT_TRUE(as3_is_small_int(v)) << c.n;
        EXPECT_FALSE(as3_is_object(v)) << c.n;
        EXPECT_FALSE(as3_is_name(v)) << c.n;
        EXPECT_EQ(as3_small_int(v), c.n);
    }
}

TEST(As3ValueWord, SmallIntegersTellTheIntAnd31BitRanges) {
    // A small integer can be too wide for an int, and ToInt32 then keeps its low 32 bits:
    // 2147483648 reads as INT32_MIN and 4294967295 as -1.
    const struct {
        int64_t n;
        bool int32, int31;
        int32_t low;  // ToInt32
    } cases[] = {
        {0, true, true, 0},
        {AS3_INT31_MAX, true, true, AS3_INT31_MAX},
        {AS3_INT31_MIN, true, true, AS3_INT31_MIN},
        {AS3_INT31_MAX + 1, true, false, AS3_INT31_MAX + 1},
        {AS3_INT31_MIN - 1, true, false, AS3_INT31_MIN - 1},
        {INT32_MAX, true, false, INT32_MAX},
        {INT32_MIN, true, false, INT32_MIN},
        {(int64_t)INT32_MAX + 1, false, false, INT32_MIN},
        {AS3_SMALL_INT_MAX, false, false, -1},
    };
    for (const auto &c : cases) {
        As3Value v = as3_from_small_int(c.n);
        EXPECT_EQ(as3_is_int32(v), c.int32) << c.n;
        EXPECT_EQ(as3_is_int31(v), c.int31) << c.n;
        EXPECT_EQ(as3_small_int32(v), c.low) << c.n;
        EXPECT_EQ(as3_small_uint32(v), (uint32_t)c.low) << c.n;
    }
    // The range tests must look at the tag too: an object's word is refused whatever its address
    // is. The alignment to 8 keeps the low bits of the address free for that tag.
    alignas(8) static uint64_t record[2];
    EXPECT_FALSE(as3_is_int32(as3_from_object(record)));
    EXPECT_FALSE(as3_is_int31(as3_from_object(record)));
}

TEST(As3ValueWord, TagsTellObjectsNamesAndTheTwoImmediates) {
    alignas(8) static uint64_t record[4];
    // An object's word is its address plus 1 and a name's is its address plus 3. Both are odd,
    // unlike a small integer, and they differ in the second bit.
    As3Value object = as3_from_object(record);
    EXPECT_EQ(object, (As3Value)(uintptr_t)record + 1);
    EXPECT_TRUE(as3_is_object(object));
    EXPECT_FALSE(as3_is_small_int(object));
    EXPECT_EQ((void *)as3_to_object(object), (void *)record);

    As3Value name = (As3Value)(uintptr_t)record + 3;
    EXPECT_TRUE(as3_is_name(name));
    EXPECT_FALSE(as3_is_object(name));

    // These two words belong to none of the three classes, so a value that is neither an object
    // nor a name is not yet proved to be a small integer.
    for (As3Value immediate : {(As3Value)AS3_NONE, (As3Value)AS3_DELETED}) {
        EXPECT_FALSE(as3_is_object(immediate));
        EXPECT_FALSE(as3_is_name(immediate));
        EXPECT_FALSE(as3_is_small_int(immediate));
    }
}

TEST(As3ValueWord, TheWordPointsAtTheGcByteAndTheKindPrecedesIt) {
    As3Value v = AS3_TRUE;
    // Because of the added 1, the word used as a plain address lands on the second byte of the
    // header. This holds only while the kind is the header's first byte and the collector's byte
    // follows it.
    const uint8_t *target = (const uint8_t *)(uintptr_t)v;
    EXPECT_EQ(target[0], AS3_GC_PERMANENT);
    EXPECT_EQ(target[-1], AS3_KIND_BOOLEAN);
}

TEST(As3ValueWord, PermanentObjects) {
    // Both booleans have the same kind, and the header's extra field tells them apart: 0 for
    // false, 1 for true.
    const struct {
        As3Value value;
        uint32_t kind;
        uint32_t extra;
    } cases[] = {
        {AS3_NULL, AS3_KIND_NULL, 0},       {AS3_UNDEFINED, AS3_KIND_UNDEFINED, 0},
        {AS3_FALSE, AS3_KIND_BOOLEAN, 0},   {AS3_TRUE, AS3_KIND_BOOLEAN, 1},
        {AS3_NAN, AS3_KIND_NUMBER, 0},      {AS3_INFINITY, AS3_KIND_NUMBER, 0},
    };
    for (const auto &c : cases) {
        As3ObjectHeader *h = as3_to_object(c.value);
        EXPECT_EQ(h->kind, c.kind);
        EXPECT_EQ(h->gc, AS3_GC_PERMANENT);
        EXPECT_EQ(h->extra, c.extra);
    }
    uint64_t bits;
    // The bits are compared because a NaN is not equal even to itself.
    std::memcpy(&bits, &as3_nan_object.value, 8);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    EXPECT_EQ(as3_infinity_object.value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(lumo_float_nan_bits, 0x7FC00000u);
    EXPECT_EQ(lumo_double_negative_infinity_bits, 0xFFF0000000000000ull);
    EXPECT_EQ(as3_boolean_values[0], AS3_FALSE);
    EXPECT_EQ(as3_boolean_values[1], AS3_TRUE);
    // These shared tables have room for one pair but a count of 0, and the pair holds AS3_NONE and
    // undefined. A new bare object points at one of them, so it has a table to read without
    // allocating its own.
    for (As3ValueArray *table : as3_empty_tables) {
        EXPECT_EQ(table->header.kind, AS3_KIND_VALUE_ARRAY);
        EXPECT_EQ(table->header.gc, 0x30);
        EXPECT_EQ(table->header.extra, 2);
        EXPECT_EQ(table->header.count, 2u);
        EXPECT_EQ(table->count, 0);
        const As3Value *pair = (const As3Value *)(table + 1);
        EXPECT_EQ(pair[0], (As3Value)AS3_NONE);
        EXPECT_EQ(pair[1], AS3_UNDEFINED);
    }
}

// ---- numbers ----

class As3Numbers : public As3VmTest {};

TEST_F(As3Numbers, MakeNumber) {
    const double nan = std::nan("");
    // Whole numbers from -2147483648 to 4294967295 become small integers and everything else is
    // boxed. One step past either end, or a fraction such as 4294967294.5, needs a box. Negative
    // zero becomes the integer 0 and loses its sign.
    const struct {
        double x;
        bool small;
        int64_t n;
    } cases[] = {
        {0.0, true, 0},
        {-0.0, true, 0},
        {3.0, true, 3},
        {-7.0, true, -7},
        {1073741824.0, true, 1073741824},
        {4294967295.0, true, AS3_SMALL_INT_MAX},
        {-2147483648.0, true, AS3_SMALL_INT_MIN},
        {4294967296.0, false, 0},
        {-2147483649.0, false, 0},
        {4294967294.5, false, 0},
        {0.5, false, 0},
        {-2.25, false, 0},
        {nan, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const auto &c : cases) {
        As3Value v = lumo_make_number(vm, c.x);
        if (c.small) {
            ASSERT_TRUE(as3_is_small_int(v)) << c.x;
            EXPECT_EQ(as3_small_int(v), c.n) << c.x;
        } else {
            ASSERT_TRUE(as3_is_object(v)) << c.x;
            double got = number_of(v);
            if (std::isnan(c.x))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, c.x);
            EXPECT_NE(v, AS3_NAN) << "a new Number, not the permanent one";
        }
    }
    // Checks the raw words as well: 1073741823 * 2 = 2147483646.
    EXPECT_EQ(lumo_make_number(vm, 1073741823.0), 2147483646u);
    EXPECT_EQ(lumo_make_number(vm, 4294967295.0), 8589934590u);
}

TEST_F(As3Numbers, MakeIntAndUint) {
    // Every int and uint value is a small integer.
    const struct {
        int64_t n;
        bool is_signed;
    } cases[] = {
        {0, true},          {0x3FFFFFFF, true},  {0x40000000, true}, {-0x40000001, true}, {INT32_MIN, true},
        {INT32_MAX, true},  {0, false},          {0x40000000, false}, {0x80000000, false}, {0xFFFFFFFF, false},
    };
    for (const auto &c : cases) {
        // The table stores 64-bit numbers so that INT32_MIN and 0xFFFFFFFF fit one column, and the
        // flag picks the constructor. As a uint, 0xFFFFFFFF must come back as 4294967295 and not
        // as -1.
        As3Value v = c.is_signed ? lumo_make_int(vm, (int32_t)c.n) : lumo_make_uint(vm, (uint32_t)c.n);
        ASSERT_TRUE(as3_is_small_int(v)) << c.n;
        EXPECT_EQ(as3_small_int(v), c.n);
    }
}

TEST_F(As3Numbers, MakeNumberFloor) {
    const double two31 = 2147483648.0, two32 = 4294967296.0;
    // The floor goes towards negative infinity, so -0.5 gives -1. Near the limits the floored
    // value decides: 4294967295.5 gives 4294967295, which still fits, while -2147483648.5 would
    // give -2147483649, which does not.
    const struct {
        double x;
        bool small;
        int64_t n;
    } cases[] = {
        {-0.5, true, -1},  {2.5, true, 2},    {-3.0, true, -3},       {7.999, true, 7},
        {-0.0, true, 0},   {0.25, true, 0},   {-two31, true, AS3_SMALL_INT_MIN},
        {-two31 + 0.5, true, AS3_SMALL_INT_MIN},
        {two32 - 0.5, true, AS3_SMALL_INT_MAX},
        {two32, false, 0}, {-two31 - 0.5, false, 0}, {std::nan(""), false, 0},
    };
    for (const auto &c : cases) {
        As3Value v = lumo_make_number_floor(vm, c.x);
        if (c.small) {
            ASSERT_TRUE(as3_is_small_int(v)) << c.x;
            EXPECT_EQ(as3_small_int(v), c.n) << c.x;
        } else {
            // A value out of range comes back boxed as it went in, without the floor:
            // -2147483648.5 keeps its fraction.
            double got = number_of(v);
            EXPECT_TRUE(std::isnan(c.x) ? std::isnan(got) : got == c.x) << c.x;
        }
    }
}

TEST_F(As3Numbers, BoxNumberAlwaysBoxes) {
    // lumo_make_number would give a small integer for 4.0. The box is two words, the header and
    // the double, and its traced count is 0 so that the collector does not take the double's bits
    // for a value.
    As3Value v = lumo_box_number(vm, 4.0);
    ASSERT_TRUE(as3_is_object(v));
    As3ObjectHeader *h = as3_to_object(v);
    EXPECT_EQ(h->words.size, 2);
    EXPECT_EQ(h->words.traced, 0);
    EXPECT_EQ(number_of(v), 4.0);
}

// ---- layouts ----

class As3Layouts : public As3VmTest {};

TEST_F(As3Layouts, HeadersOfEveryConstructedKind) {
    // Each value is kept on the root stack while the next is made, so this runs under stress too.
    As3Value *kept = vm->root_top;
    // The pushes land at kept[0] to kept[4] in this order, and the reads further down rely on it.
    as3vm_root_push(vm, lumo_new_string_data(vm, nullptr, 0));
    as3vm_root_push(vm, lumo_new_string_utf8z(vm, "abc"));
    as3vm_root_push(vm, lumo_new_array_storage(vm, 6, 2));
    as3vm_root_push(vm, lumo_new_bare_object(vm, AS3_KIND_OBJECT));
    as3vm_root_push(vm, lumo_new_private_namespace(vm));
    const As3Value slots[3] = {as3_from_small_int(1), as3_from_small_int(2), AS3_NULL};
    As3Value instance = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 8, 2, slots);
    // The values are read back only after the last allocation, since any earlier one may have
    // moved them. Once the stack is cut back nothing more is allocated, so the plain copies stay
    // good for the checks.
    As3Value chars = kept[0], string = kept[1], array = kept[2], bare = kept[3], ns = kept[4];
    vm->root_top = kept;
    // The array storage has four fixed words and room for six values, which makes 10. A trait
    // object has five fixed words, so the bare one is 5 and the one with three slots is 8.
    const struct {
        As3Value v;
        uint32_t kind;
        uint32_t size_words;  // as the collector computes it
        int32_t traced;       // -1: kinds 1 and 2 have no traced field
    } cases[] = {
        {chars, AS3_KIND_CHARS, 3, -1},   {string, AS3_KIND_STRING, 2, 1},   {array, AS3_KIND_VALUE_ARRAY, 10, -1},
        {bare, AS3_KIND_OBJECT, 5, 0},    {ns, AS3_KIND_NAMESPACE, 3, 0},    {instance, AS3_KIND_OBJECT, 8, 2},
    };
    for (const auto &c : cases) {
        As3ObjectHeader *h = as3_to_object(c.v);
        EXPECT_EQ(h->kind, c.kind);
        EXPECT_EQ(as3_object_size_words(h), c.size_words) << (int)c.kind;
        if (c.traced >= 0) {
            EXPECT_EQ(h->words.traced, c.traced) << (int)c.kind;
        }
    }
    EXPECT_EQ(as3_to_object(ns)->extra, AS3_NAMESPACE_KIND_PRIVATE);
    As3TraitObject *o = (As3TraitObject *)as3_to_object(instance);
    EXPECT_EQ(o->traits, nullptr);
    EXPECT_EQ(o->call_or_hash, 0u);
    EXPECT_EQ(o->table, 0u);
    // The slots are copied to directly behind the fixed part of the object.
    EXPECT_EQ(std::memcmp(o + 1, slots, sizeof slots), 0);
    As3TraitObject *b = (As3TraitObject *)as3_to_object(bare);
    // Only the bare object starts with a shared empty table; the object from
    // as3vm_new_trait_object has 0 there.
    EXPECT_EQ(b->table, as3_from_object(as3_empty_tables[AS3_EMPTY_TABLE_OBJECTS]));
}

TEST_F(As3Layouts, FieldOffsetsOfTheFixedLayouts) {
    // The trait object's last field is its table at 32, so the fixed part ends at 40, which is
    // where As3Function and As3FunctionInstance have a field of their own. A field added to the
    // fixed part would shift those and change the sizes checked above.
    EXPECT_EQ(offsetof(As3ValueArray, count), 8u);
    EXPECT_EQ(offsetof(As3ValueArray, weak_link), 16u);
    EXPECT_EQ(offsetof(As3ValueArray, extra), 24u);
    EXPECT_EQ(offsetof(As3TraitObject, traits), 8u);
    EXPECT_EQ(offsetof(As3TraitObject, table), 32u);
    EXPECT_EQ(offsetof(As3Function, method), 40u);
    EXPECT_EQ(offsetof(As3Function, scope), 56u);
    EXPECT_EQ(offsetof(As3ArrayObject, storage), 48u);
    EXPECT_EQ(offsetof(As3FunctionInstance, prototype), 40u);
    EXPECT_EQ(offsetof(As3MethodClosure, receiver), 24u);
    EXPECT_EQ(offsetof(As3String, chars), 8u);
    EXPECT_EQ(offsetof(As3HandleBlock, slots), 24u);
}

TEST_F(As3Layouts, ArrayStorageCountsAndUndefinedFill) {
    As3Value v = lumo_new_array_storage(vm, 8, 3);
    As3ValueArray *a = (As3ValueArray *)as3_to_object(v);
    // The header's count is the room, here 8, while the storage's own count is the length in use,
    // here 3. Mixing them up would read values that were never filled in.
    EXPECT_EQ(a->header.count, 8u);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->weak_link, 0u);
    EXPECT_EQ(a->extra, 0u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(as3_array_values(a)[i], AS3_UNDEFINED);
}

TEST_F(As3Layouts, StorageWithLengthZeroTracesOnlyItsExtraReference) {
    // With stress off the two Strings made below are not moved by a collection at each allocation,
    // so the plain copies can still be stored into the storage.
    lumo_gc_set_stress(vm, 0);
    As3Value v = lumo_new_array_storage(vm, 8, 0);
    As3Value *handle = as3vm_handle_alloc(vm, v, 0);
    As3Value extra = lumo_new_string_utf8z(vm, "extra");
    As3Value slot = lumo_new_string_utf8z(vm, "slot");
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*handle);
    a->extra = extra;
    // The length is 0, so this value lies in the room behind it, where the collector must not
    // look.
    as3_array_values(a)[0] = slot;
    uint32_t blocks = vm->gc.live_blocks;
    lumo_gc_tenure(vm);
    // Tenuring moved the storage out of the nursery and updated the handle, so the pointer has to
    // be fetched again.
    a = (As3ValueArray *)as3_to_object(*handle);
    EXPECT_FALSE(lumo_gc_is_young(vm, a));
    EXPECT_FALSE(lumo_gc_is_young(vm, as3_to_object(a->extra)));
    EXPECT_EQ(units_of(a->extra), u"extra");
    // Storage, the extra String and its characters: the word beyond the count is not followed.
    EXPECT_EQ(vm->gc.live_blocks - blocks, 3u);
    EXPECT_EQ(as3_array_values(a)[0], slot);
    // The word still holds the old nursery address of a String that did not survive, so it is
    // cleared before anything can take it for a live value.
    as3_array_values(a)[0] = 0;
}

// ---- character blocks and strings ----

class As3Strings : public As3VmTest {};

TEST_F(As3Strings, CharacterBlockSizes) {
    const struct {
        int32_t length;
        uint32_t words;
    } cases[] = {{0, 3}, {1, 3}, {3, 3}, {5, 3}, {6, 4}, {9, 4}, {10, 5}, {100, 27}};
    for (const auto &c : cases) {
        EXPECT_EQ(as3_chars_words((uint32_t)c.length), c.words) << c.length;
        As3Value v = lumo_new_string_data(vm, nullptr, c.length);
        As3Chars *chars = (As3Chars *)as3_to_object(v);
        EXPECT_EQ(chars->header.kind, AS3_KIND_CHARS);
        EXPECT_EQ(chars->header.count, c.words) << c.length;
        EXPECT_EQ(chars->length, (uint32_t)c.length);
        EXPECT_GE(c.words * 8, 12u + 2u * (uint32_t)std::max(c.length + 1, 4)) << "room for the units";
        // The terminator is there even when no text was given to copy.
        EXPECT_EQ(chars->units[c.length], 0);
    }
}

TEST_F(As3Strings, Utf16WithCountAndTerminator) {
    const lumo_char16 text[] = {'h', 'i', 0x263A, 0};
    // A count of -1 reads up to the terminator, while a count of 2 stops before the third
    // character.
    EXPECT_EQ(units_of(lumo_new_string_utf16(vm, text, -1)), u"hi\u263A");
    EXPECT_EQ(units_of(lumo_new_string_utf16(vm, text, 2)), u"hi");
    As3Value blank = lumo_new_string_utf16(vm, nullptr, 4);
    int32_t length = 0;
    as3vm_string_units(blank, &length);
    EXPECT_EQ(length, 4) << "room for the caller to fill";
    As3String *s = (As3String *)as3_to_object(lumo_new_string_utf16(vm, text, 3));
    EXPECT_EQ(s->header.extra, 0);
    // One traced field: the reference to the character block, which the collector must follow and
    // update.
    EXPECT_EQ(s->header.words.traced, 1);
}

TEST_F(As3Strings, Utf8zKeepsAtMost63Units) {
    std::string long_text(100, 'x');
    // The cut at 63 units is silent, so a longer text has to go through lumo_new_string_utf8, as
    // the next test shows.
    EXPECT_EQ(units_of(lumo_new_string_utf8z(vm, long_text.c_str())).size(), 63u);
    EXPECT_EQ(units_of(lumo_new_string_utf8z(vm, "caf\xC3\xA9")), u"caf\u00E9");
    EXPECT_EQ(units_of(lumo_new_string_utf8z(vm, "")), u"");
}

TEST_F(As3Strings, Utf8NeverTruncatesAndReplacesBadBytes) {
    std::string long_text;
    // 350 letters of one byte and 350 euro signs of three make 1400 bytes but only 700 units, so
    // the expected length differs from the byte count passed in.
    for (int i = 0; i < 700; i++) long_text += (i % 2) ? "\xE2\x82\xAC" : "a";  // 'a' and the euro sign
    std::u16string expected;
    for (int i = 0; i < 700; i++) expected += (i % 2) ? u'\u20AC' : u'a';
    EXPECT_EQ(units_of(lumo_new_string_utf8(vm, long_text.data(), (int32_t)long_text.size())), expected);
    // The literal is split because the hex escape would otherwise take the 'b' as another digit.
    // The bad byte becomes a single '?' and the text goes on behind it.
    EXPECT_EQ(units_of(lumo_new_string_utf8(vm, "a\xFF" "b", 3)), u"a?b");
    // The count bounds the text here, not the terminator.
    EXPECT_EQ(units_of(lumo_new_string_utf8(vm, "abc", 2)), u"ab");
    EXPECT_EQ(units_of(lumo_new_string_utf8(vm, "", 0)), u"");
}

TEST_F(As3Strings, StaticStringsArePermanentAndOutsideTheHeap) {
    As3Value s = lumo_new_static_string_bytes(vm, "Infinity");
    As3ObjectHeader *h = as3_to_object(s);
    // The String and its character block are two objects, and both must be permanent: a permanent
    // String over a block that moves would be left with an old address.
    As3Value chars = ((As3String *)h)->chars;
    EXPECT_EQ(h->gc, AS3_GC_PERMANENT);
    EXPECT_EQ(as3_to_object(chars)->gc, AS3_GC_PERMANENT);
    EXPECT_FALSE(lumo_gc_is_young(vm, h));
    EXPECT_EQ(units_of(s), u"Infinity");
    EXPECT_EQ(((As3Chars *)as3_to_object(chars))->units[8], 0) << "the terminator is copied";
    const lumo_char16 wide[] = {0x4E2D, 0x6587, 0};
    EXPECT_EQ(units_of(lumo_new_static_string_utf16(vm, wide)), u"\u4E2D\u6587");
    As3Value *handle = as3vm_handle_alloc(vm, s, 0);
    lumo_gc_tenure(vm);
    EXPECT_EQ(*handle, s) << "permanent objects never move";
}

TEST_F(As3Strings, CreationMadeTheConstantTexts) {
    // The order matters, as the texts are found by index. These are String objects stored inside
    // the virtual machine, so their address is turned into a value first, whereas typeof_texts
    // holds values already.
    const char16_t *constants[] = {u"undefined", u"null", u"true", u"false", u"NaN", u"0", u"Infinity", u"-Infinity"};
    for (int i = 0; i < AS3_CONSTANT_STRINGS; i++)
        EXPECT_EQ(units_of(as3_from_object(&vm->constant_strings[i])), constants[i]);
    const char16_t *typeofs[] = {u"opaque", u"undefined", u"boolean", u"number", u"string", u"function", u"object"};
    for (int i = 0; i < AS3_TYPEOF_TEXTS; i++) EXPECT_EQ(units_of(vm->typeof_texts[i]), typeofs[i]);
    EXPECT_EQ(units_of(vm->empty_string), u"");
    EXPECT_EQ(vm->next_event_type, 133);
    EXPECT_EQ(vm->call_timing_depth, -1);
    EXPECT_EQ(as3_kind_of(vm->global_object), (uint32_t)AS3_KIND_OBJECT);
}

// ---- trait objects ----

TEST_F(As3Layouts, TraitObjectInTheOldHeapCatchesUpWithTheBarrier) {
    lumo_gc_set_stress(vm, 0);
    // Fill the nursery so that a large object goes to the old heap.
    As3Value young = lumo_new_string_utf8z(vm, "young");
    // Filling the nursery may collect, and the handle keeps the String alive and its address up to
    // date meanwhile.
    As3Value *keep = as3vm_handle_alloc(vm, young, 0);
    std::vector<As3Value> slots(200, as3_from_small_int(0));
    while ((size_t)(vm->gc.nursery_end - vm->gc.nursery_bump) >= 205 * 8) lumo_new_array_storage(vm, 4, 0);
    // Read from the handle only now, after the loop, since the plain copy in young may be out of
    // date.
    slots.back() = *keep;
    As3Value big = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 205, 1, slots.data());
    As3ObjectHeader *h = as3_to_object(big);
    EXPECT_TRUE(h->gc & AS3_GC_OLD);
    // A collection of the nursery does not search the whole old heap. Without this mark the slot
    // would be missed and keep the address the String had before it moved.
    EXPECT_TRUE(h->gc & AS3_GC_REMEMBERED) << "its young slot put it on the remembered set";
    As3Value *held = as3vm_handle_alloc(vm, big, 0);
    lumo_gc_tenure(vm);
    // Word 204 is the last slot: five fixed words plus index 199.
    As3Value moved = ((As3Value *)as3_to_object(*held))[204];
    EXPECT_FALSE(lumo_gc_is_young(vm, as3_to_object(moved)));
    EXPECT_EQ(units_of(moved), u"young");
}

// ---- the temporary-root stack ----

class As3RootStack : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.sizes.root_stack = 64;  // 8 entries
        return o;
    }
};

TEST_F(As3RootStack, PushedValuesSurviveAndFollowTheirObjects) {
    EXPECT_EQ(vm->root_end - vm->root_base, 8);
    As3Value s = lumo_new_string_utf8z(vm, "kept");
    as3vm_root_push(vm, s);
    as3vm_root_push(vm, as3_from_small_int(5));
    lumo_gc_tenure(vm);
    // The stack gives back the last value first. The small integer is no address, so the collector
    // leaves its word as it was.
    EXPECT_EQ(as3_small_int(as3vm_root_pop(vm)), 5);
    As3Value moved = as3vm_root_pop(vm);
    // The collector rewrote the entry on the stack but not the local copy, so s is only good for
    // this comparison.
    EXPECT_NE(moved, s);
    EXPECT_FALSE(lumo_gc_is_young(vm, as3_to_object(moved)));
    EXPECT_EQ(units_of(moved), u"kept");
    EXPECT_EQ(vm->root_top, vm->root_base);
}

TEST_F(As3RootStack, ConstructorsKeepTheirLinkedValueAcrossTheAllocation) {
    lumo_gc_set_stress(vm, 1);  // the String's allocation collects and moves the character block
    As3Value s = lumo_new_string_utf8z(vm, "across");
    EXPECT_EQ(units_of(s), u"across");
    // Whatever a constructor pushes it must also pop, or each String made would use up some of the
    // stack's few entries.
    EXPECT_EQ(vm->root_top, vm->root_base);
}

TEST_F(As3RootStack, PushingPastTheCapacityRaisesInsteadOfWritingPastIt) {
    // as3_test_catch returns the code raised inside the function, or 0 if it ran through. Eight
    // pushes fill the stack exactly, which is not yet an error.
    LumoResult code = as3_test_catch(player, [&] {
        for (int i = 0; i < 8; i++) as3vm_root_push(vm, as3_from_small_int(i));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(vm->root_top, vm->root_end);
    code = as3_test_catch(player, [&] { as3vm_root_push(vm, as3_from_small_int(8)); });
    EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
    // The ninth push is refused before it writes, so the top has not moved past the end.
    EXPECT_EQ(vm->root_top, vm->root_end);
    // Drops the eight values, so the stack is empty again when the fixture is torn down.
    as3vm_root_reset(vm);
}

}  // namespace
