// Script values and the object model: the 64-bit value word, the object kinds, the 8-byte object header,
// the layout of every kind, the permanent objects and the value constructors.
//
// A value word is read by its low bits: bit 0 clear is a small integer stored doubled (every int and uint
// value, -2^31 to 2^32 - 1, so that 32-bit integer work never allocates); 01 is a heap object
// (address + 1); 11 is an interned name or QName (address + 3). The words 7 (none) and 3 (deleted table
// slot) are reserved immediates.
#ifndef AS3VM_VALUE_H
#define AS3VM_VALUE_H

#include "lumo_base.h"

struct As3Vm;
struct As3Method;
struct As3Traits;
struct As3InternedString;

typedef uint64_t As3Value;

enum {
    AS3_NONE = 7,     // not found, failed, exception pending, empty table slot, dead weak handle
    AS3_DELETED = 3,  // deleted table slot
    AS3_TAG_MASK = 3,
    AS3_TAG_OBJECT = 1,
    AS3_TAG_NAME = 3
};

// Small integers: every value of int and of uint.
#define AS3_SMALL_INT_MIN (-2147483647LL - 1)
#define AS3_SMALL_INT_MAX 4294967295LL
// The 31-bit range, -2^30 to 2^30 - 1, inside which the language's rules that tell integers from other
// numbers by their form take a number as an integer: the length argument of the Array and Vector
// constructors, the options of sort, the zero of an integer product or remainder (+0, where other
// numbers give -0). Integers beyond it follow those rules as the Numbers they were before the small
// integers spanned the 32-bit values.
#define AS3_INT31_MIN (-1073741824)
#define AS3_INT31_MAX 1073741823

// ---- object kinds (also the built-in type code of a class) ----
enum As3ObjectKind {
    AS3_KIND_CHARS = 1,             // UTF-16 character block
    AS3_KIND_VALUE_ARRAY = 2,       // As3ValueArray; also property tables
    AS3_KIND_UNDEFINED = 4,
    AS3_KIND_NULL = 5,
    AS3_KIND_BOOLEAN = 6,
    AS3_KIND_NUMBER = 7,
    AS3_KIND_STRING = 8,
    AS3_KIND_INT = 9,               // class type code only
    AS3_KIND_UINT = 10,             // class type code only
    AS3_KIND_NAMESPACE = 12,
    AS3_KIND_METHOD = 16,           // As3Method record (permanent)
    AS3_KIND_METHOD_CLOSURE = 18,
    AS3_KIND_FUNCTION = 20,
    AS3_KIND_ARRAY = 32,            // ' ' Array or Vector
    AS3_KIND_DICTIONARY = 33,       // '!'
    AS3_KIND_OBJECT = 35,           // '#' plain object or class instance
    AS3_KIND_DISPATCHER = 36,       // '$' instance of an EventDispatcher-derived class
    AS3_KIND_FUNCTION_INSTANCE = 37,// '%' made by new on a plain function
    AS3_KIND_CLASS_OBJECT = 38,     // '&'
    AS3_KIND_INTERNAL_FIRST = 39,
    AS3_KIND_INTERNAL_LAST = 41,
    AS3_KIND_INTERFACE = 42,        // '*' class type code only
    AS3_KIND_CALLABLE_BIT = 16,     // kinds 16 to 31 are callable
    AS3_KIND_TRAIT_FIRST = 20       // kinds 20 and above share the trait-object head
};

// ---- GC flag byte ----
enum As3GcFlags {
    AS3_GC_PREV_FREE = 1,   // the block before this one in its chunk is free
    AS3_GC_FORWARDED = 2,   // young object copied by the running minor collection
    AS3_GC_REMEMBERED = 4,  // on the remembered set (permanent objects: on the permanent-root list)
    AS3_GC_GREY = 8,        // reached by marking
    AS3_GC_SCANNED = 16,    // scanned by marking
    AS3_GC_BLACK = 24,
    AS3_GC_OLD = 32,
    AS3_GC_FREE = 64,       // free block of the old heap
    AS3_GC_PERMANENT = 48   // old and scanned: never traced, never freed
};

// ---- the object header ----
typedef struct As3ObjectHeader {
    uint8_t kind;   // As3ObjectKind
    uint8_t gc;     // As3GcFlags
    uint8_t extra;  // kind-specific
    uint8_t spare;  // kind-specific
    union {
        struct {
            uint16_t size;    // kinds 3 and above: words of the whole object, header included
            uint16_t traced;  // how many of the last words hold traced values
        } words;
        uint32_t count;  // kind 1: size in words; kind 2: capacity in value words; free block: bytes
    };
} As3ObjectHeader;
static_assert(sizeof(As3ObjectHeader) == 8, "As3ObjectHeader is 8 bytes");

// Character block (kind 1): the length, then the units. Room for max(length + 1, 4) units.
typedef struct As3Chars {
    As3ObjectHeader header;
    uint32_t length;
    lumo_char16 units[1];  // the units continue past the record
} As3Chars;
static_assert(offsetof(As3Chars, units) == 12, "character units follow the length");
static_assert(sizeof(As3Chars) == 16, "a character record with no units is 16 bytes");

// Value array (kind 2). Traced: the extra reference and the first count words (all capacity words when
// count is negative).
typedef struct As3ValueArray {
    As3ObjectHeader header;  // count field: capacity in value words
    int32_t count;
    uint32_t with_start;     // a captured scope chain: 1 + the index of its first with-scope, 0 none; else 0
    uint64_t weak_link;  // 0 ordinary; tables with weak keys: 1 off the weak list, else the next table
    As3Value extra;      // a property table's don't-enumerate flags, else 0
} As3ValueArray;
static_assert(sizeof(As3ValueArray) == 32, "value words start at word 4");

typedef struct As3Number {
    As3ObjectHeader header;  // 2 words, traced 0
    double value;
} As3Number;
static_assert(sizeof(As3Number) == 16, "Number is 2 words");

typedef struct As3String {
    As3ObjectHeader header;  // 2 words, traced 1; extra 'X' on interned Strings; spare: AS3_STRING_JOINED
    As3Value chars;          // the character block, tagged
} As3String;
static_assert(sizeof(As3String) == 16, "String is 2 words");

// A String made by concatenation whose text is the first length units of a shared growable block (a
// character block marked AS3_CHARS_MARK_GROWABLE, its length the units claimed so far): a concatenation
// whose left text ends where that block's claimed units end appends in place, so that building a text by
// += is linear. The length is a small integer, so the collector's trace of it finds nothing.
typedef struct As3StringSlice {
    As3ObjectHeader header;  // kind 8, 3 words, traced 2
    As3Value chars;
    As3Value length;
} As3StringSlice;
static_assert(offsetof(As3StringSlice, chars) == offsetof(As3String, chars), "slices read their block as Strings do");

typedef struct As3Namespace {
    As3ObjectHeader header;  // 3 words; extra byte: the namespace kind
    struct As3Namespace *next;
    struct As3InternedString *uri;
} As3Namespace;
static_assert(sizeof(As3Namespace) == 24, "Namespace is 3 words");

typedef struct As3MethodClosure {
    As3ObjectHeader header;  // 4 words, traced 1; spare byte: receiver mark
    struct As3Method *method;
    void *call_entry;
    As3Value receiver;
} As3MethodClosure;
static_assert(sizeof(As3MethodClosure) == 32, "method closure is 4 words");

// The head shared by trait objects (kinds 20 and above); the slots follow.
typedef struct As3TraitObject {
    As3ObjectHeader header;
    struct As3Traits *traits;
    uint64_t call_or_hash;  // callable kinds: the call entry; others: the 32-bit lazy hash
    uint64_t kind_word;
    As3Value table;  // dynamic-property table (tagged value array)
} As3TraitObject;
static_assert(sizeof(As3TraitObject) == 40, "the trait-object head is 5 words");

typedef struct As3Function {
    As3TraitObject head;  // 8 words, traced 2
    struct As3Method *method;
    As3Value receiver;  // 0 = none
    As3Value scope;     // captured outer scope chain
} As3Function;
static_assert(sizeof(As3Function) == 64, "function object is 8 words");

typedef struct As3ArrayObject {
    As3TraitObject head;  // 7 words, traced 1
    uint64_t slot0;
    As3Value storage;  // value array whose count is the length
} As3ArrayObject;
static_assert(sizeof(As3ArrayObject) == 56, "Array object is 7 words");

typedef struct As3FunctionInstance {
    As3TraitObject head;  // 6 words, traced 1
    As3Value prototype;
} As3FunctionInstance;
static_assert(sizeof(As3FunctionInstance) == 48, "function instance is 6 words");

enum {
    AS3_CHARS_MARK_INTERNED = 'c',
    AS3_CHARS_MARK_GROWABLE = 'g',  // a character block that slices share and appends grow in place
    AS3_STRING_JOINED = 1,          // spare byte of a String a concatenation made
    AS3_STRING_SLICE_WORDS = 3,
    AS3_STRING_MARK_INTERNED = 'X',
    AS3_NUMBER_WORDS = 2,
    AS3_STRING_WORDS = 2,
    AS3_NAMESPACE_WORDS = 3,
    AS3_CLOSURE_WORDS = 4,
    AS3_TRAIT_HEAD_WORDS = 5,
    AS3_FUNCTION_WORDS = 8,
    AS3_ARRAY_WORDS = 7,
    AS3_FUNCTION_INSTANCE_WORDS = 6,
    AS3_NAMESPACE_KIND_PRIVATE = 7
};

// ---- the value word ----
static inline int32_t as3_is_small_int(As3Value v) { return (v & 1) == 0; }
static inline int64_t as3_small_int(As3Value v) { return (int64_t)v >> 1; }
static inline As3Value as3_from_small_int(int64_t n) { return (As3Value)n << 1; }
// A small integer of the 31-bit range; of the int range (what an int-typed value holds).
// (The tests read the doubled word: n in [-2^30, 2^30) is 2n in [-2^31, 2^31), and so on.)
static inline int32_t as3_is_int31(As3Value v) { return as3_is_small_int(v) && v + 0x80000000ull < 0x100000000ull; }
static inline int32_t as3_is_int32(As3Value v) { return as3_is_small_int(v) && v + 0x100000000ull < 0x200000000ull; }
// 1 when the word of a sum or difference of two small integers, taken as it is, is a small integer again.
static inline int32_t as3_is_small_int_word(As3Value word) { return word + 0x100000000ull < 0x300000000ull; }
// ToInt32 and ToUint32 of a small integer: its low 32 bits.
static inline int32_t as3_small_int32(As3Value v) { return (int32_t)(uint32_t)as3_small_int(v); }
static inline uint32_t as3_small_uint32(As3Value v) { return (uint32_t)as3_small_int(v); }
// The word 1 (the none name) carries the object tag but no address: it is never a reference.
static inline int32_t as3_is_object(As3Value v) { return (v & AS3_TAG_MASK) == AS3_TAG_OBJECT && v != 1; }
// The same test for the word of a value in use, in one test: v - 5 turned right by 2 bits has its top 4
// bits clear for the words 4k + 1 with k >= 1 whose address lies below 2^62, as every object's does;
// another tag sets one of the top two bits, and the word 1 gives 2^62 - 1. (The collector's poison words,
// at addresses above, are no object to it.) The interpreter's value tests use it.
static inline int32_t as3_is_object_word(As3Value v) {
    As3Value w = v - 5;
    return (w >> 2 | w << 62) >> 60 == 0;
}
static inline int32_t as3_is_name(As3Value v) {
    return (v & AS3_TAG_MASK) == AS3_TAG_NAME && v != AS3_NONE && v != AS3_DELETED;
}
static inline As3ObjectHeader *as3_to_object(As3Value v) { return (As3ObjectHeader *)(uintptr_t)(v - 1); }
static inline As3Value as3_from_object(const void *object) { return (As3Value)(uintptr_t)object + 1; }
static inline uint32_t as3_kind_of(As3Value v) { return as3_to_object(v)->kind; }

static inline lumo_char16 *as3_chars_units(As3Chars *chars) { return chars->units; }
static inline As3Value *as3_array_values(As3ValueArray *array) { return (As3Value *)(array + 1); }
static inline As3Value *as3_object_words(As3ObjectHeader *object) { return (As3Value *)object; }

// Words of a character block of length units: (2 x max(length + 1, 4) + 19) / 8.
static inline uint32_t as3_chars_words(uint32_t length) {
    uint32_t room = length + 1 < 4 ? 4 : length + 1;
    return (2 * room + 19) / 8;
}

// Size of an object in words as the collector computes it.
static inline uint32_t as3_object_size_words(const As3ObjectHeader *h) {
    if (h->kind == AS3_KIND_CHARS) return h->count;
    if (h->kind == AS3_KIND_VALUE_ARRAY) return h->count + 4;
    return h->words.size;
}

// ---- permanent objects (static data, GC flags 48) ----
extern As3ObjectHeader as3_null_object;
extern As3ObjectHeader as3_undefined_object;
extern As3ObjectHeader as3_false_object;
extern As3ObjectHeader as3_true_object;
extern As3Number as3_nan_object;
extern As3Number as3_infinity_object;
extern const As3Value as3_boolean_values[2];  // {false, true}, indexed by a truth value
extern const uint32_t lumo_float_nan_bits;
extern const uint64_t lumo_double_nan_bits;
extern const uint64_t lumo_double_infinity_bits;
extern const uint64_t lumo_double_negative_infinity_bits;

// The two static empty property tables: one for the initial table of objects, one for the empty type
// chain and the empty table of interfaces.
enum { AS3_EMPTY_TABLE_OBJECTS = 0, AS3_EMPTY_TABLE_CHAINS = 1 };
extern As3ValueArray *const as3_empty_tables[2];

#define AS3_NULL as3_from_object(&as3_null_object)
#define AS3_UNDEFINED as3_from_object(&as3_undefined_object)
#define AS3_FALSE as3_from_object(&as3_false_object)
#define AS3_TRUE as3_from_object(&as3_true_object)
#define AS3_NAN as3_from_object(&as3_nan_object)
#define AS3_INFINITY as3_from_object(&as3_infinity_object)

// ---- constructors (all take the VM first and return a tagged value) ----
// 2^24: Strings that script builds (concatenations, joins, replacements) of this many units or more are
// refused with TypeError, so that a short script cannot make the player claim gigabytes.
enum { AS3_STRING_LIMIT = 16777216 };
As3Value lumo_box_number(struct As3Vm *vm, double value);
As3Value lumo_make_number(struct As3Vm *vm, double value);
// Every int and uint value is a small integer.
static inline As3Value lumo_make_int(struct As3Vm *, int32_t value) { return as3_from_small_int(value); }
static inline As3Value lumo_make_uint(struct As3Vm *, uint32_t value) { return as3_from_small_int(value); }
As3Value lumo_make_number_floor(struct As3Vm *vm, double value);
As3Value lumo_new_string_data(struct As3Vm *vm, const lumo_char16 *units, int32_t length);
As3Value lumo_new_string_object(struct As3Vm *vm, As3Value chars);
As3Value lumo_new_string_utf16(struct As3Vm *vm, const lumo_char16 *text, int32_t length);
As3Value lumo_new_string_utf8z(struct As3Vm *vm, const char *text);
As3Value lumo_new_string_utf8(struct As3Vm *vm, const char *text, int32_t length);
As3Value lumo_new_static_string_bytes(struct As3Vm *vm, const char *text);
As3Value lumo_new_static_string_utf16(struct As3Vm *vm, const lumo_char16 *text);
As3Value lumo_new_array_storage(struct As3Vm *vm, uint32_t capacity, int32_t count);
As3Value lumo_new_bare_object(struct As3Vm *vm, uint32_t kind);
As3Value lumo_new_private_namespace(struct As3Vm *vm);

// A trait object of words words (head included) whose last traced words are traced, with the slot area
// copied from a template (words - 5 values, or zeros without one). Allocation landing in the old heap runs
// the write barrier over the traced slots. The instance constructors of the class layer build on it.
As3Value as3vm_new_trait_object(struct As3Vm *vm, uint32_t kind, uint32_t words, uint32_t traced,
                                const As3Value *slot_template);

// Reads a String value's units and length (0 and null for anything else).
const lumo_char16 *as3vm_string_units(As3Value string, int32_t *out_length);

#endif
