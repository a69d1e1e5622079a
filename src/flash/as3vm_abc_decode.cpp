// The ABC block loader: reads one block's constant pool, method infos, metadata, instance, class and script
// infos and method bodies into the file context, has every body verified and converted, lays out the
// block's classes and creates its scripts' objects and global definitions.
//
// Every index read from the block is checked against the table it names before it is used, every count
// against the bytes left in the block, so that a malformed block is refused with one report and never read
// out of step or out of bounds.
#include <stdarg.h>

#include "as3vm_abc.h"
#include "as3vm_interp.h"
#include "as3vm_props.h"
#include "as3vm_verify.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_as3vm_registry.h"

// Passed straight as the format of as3vm_verify_error with no arguments behind it, so this text
// must not come to hold a percent sign.
static const char k_constant_out_of_range[] = "Verification error: ConstantOutOfRange";

// BODY_LIMIT, SCOPE_LIMIT and PARAMETER_LIMIT are the largest values of the uint16_t and uint8_t
// fields that the checked numbers are cast to. Raising one of them without widening its fields
// would let a count wrap, as 65536 would become 0 in sixteen bits.
enum {
    ABC_MAJOR = 46,
    ABC_MINOR_FIRST = 16,
    ABC_MINOR_LAST = 18,
    TEMP_CHUNK = 8192,
    SMALL_INT_CONSTANT_MIN = -(1 << 30),
    SMALL_INT_CONSTANT_MAX = (1 << 26) - 1,  // constants above this become permanent Numbers
    BODY_LIMIT = 65535,
    SCOPE_LIMIT = 255,
    PARAMETER_LIMIT = 255,
    INTERFACE_LIMIT = 255
};

// ---------------------------------------------------------------------------------------------------------
// Reporting

int32_t as3vm_verify_error(As3AbcFile *file, const char *format, ...) {
    // Returns 0 whether or not it reports, which is the failure value of the reading functions, so
    // that a caller can report and fail in one return statement. It does not unwind: a caller that
    // drops the result, as check_body_limits does, runs on, and someone has to ask failed() later.
    Lumo *player = file->vm->player;
    // One report per player: what follows a first failure is its consequence.
    if (player->pending_error != 0) return 0;
    va_list args;
    va_start(args, format);
    lumo_report_v(player, LUMO_ERROR_LOAD, format, args);
    va_end(args);
    return 0;
}

// Asks the player and not the block: an error that was pending before this block began counts too,
// and makes decode_sections give up right after the constant pool.
static int32_t failed(const As3AbcFile *file) { return file->vm->player->pending_error != 0; }

// ---------------------------------------------------------------------------------------------------------
// Reading

typedef struct AbcReader {
    // Stays at or before end: read_u8 stops there, and the two places that advance it by hand
    // (string texts and method code) pass count_fits first. The unsigned subtraction in bytes_left
    // depends on this.
    const uint8_t *at;
    const uint8_t *end;
    uint32_t overrun;  // bytes asked for past the end (read as zeros)
} AbcReader;

// Past the end it gives zeros instead of failing, so that single fields need no check of their
// own. A zero also has no continuation bit, which ends a variable-length number at once.
// decode_sections tests overrun once, after the last section.
static inline uint8_t read_u8(AbcReader *r) {
    if (LUMO_LIKELY(r->at < r->end)) return *r->at++;
    r->overrun++;
    return 0;
}

static uint32_t read_u16(AbcReader *r) {
    // The low byte is read in a statement of its own because C leaves the order of two calls
    // within one expression open, and a swap would exchange the bytes.
    uint32_t lo = read_u8(r);
    return lo | ((uint32_t)read_u8(r) << 8);
}

static uint32_t as3vm_read_u30(AbcReader *r) {
    // Each byte brings seven bits, lowest first, and its top bit says that another follows. The
    // bytes E5 8E 26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485.
    // Despite the name, the result can use all 32 bits, which negative int constants need.
    uint32_t value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7) {
        uint32_t byte = read_u8(r);
        // The fifth byte has room for four bits only, and the shift by 28 drops its upper ones. FF
        // FF FF FF 0F therefore gives 0xFFFFFFFF, which read_numbers casts to the int -1.
        value |= shift < 28 ? (byte & 0x7F) << shift : byte << 28;
        // Stops after the fifth byte even if its continuation bit is set, so that one number takes
        // at most five bytes.
        if (shift == 28 || !(byte & 0x80)) break;
    }
    return value;
}

static uint32_t bytes_left(const AbcReader *r) { return (uint32_t)(r->end - r->at); }

// A count of entries of at least min_bytes each that cannot fit in what is left of the block is refused
// before anything is allocated for it.
static int32_t count_fits(As3AbcFile *file, const AbcReader *r, uint32_t count, uint32_t min_bytes,
                          const char *what) {
    // The product is taken in 64 bits. In 32 bits a count of 0x20000001 entries of 8 bytes would
    // wrap round to 8 and pass in almost any block.
    if ((uint64_t)count * min_bytes <= bytes_left(r)) return 1;
    return as3vm_verify_error(file, "Verification error: ABC block is truncated (%s)", what);
}

// A pool count c announces c - 1 entries (0 and 1 both mean none).
static uint32_t pool_entries(uint32_t count) { return count > 0 ? count - 1 : 0; }

// ---------------------------------------------------------------------------------------------------------
// Memory

static void *temp_alloc(As3AbcFile *file, size_t size) {
    // Memory that lasts until as3vm_abc_release destroys the arena. Its contents are not cleared
    // here, so callers that rely on zeros use memset. Callers use the result untested and so count
    // on lumo_raise not returning.
    void *block = lumo_arena_alloc(file->temp, size == 0 ? 8 : size);
    if (!block) lumo_raise(file->vm->player, LUMO_ERROR_OUT_OF_MEMORY);
    return block;
}

// Zeroed load-time data of the block in the player's arena.
static void *file_alloc(As3AbcFile *file, size_t size, uint32_t category) {
    // What is allocated here outlives as3vm_abc_release, unlike temp_alloc memory. Callers lean on
    // the zeros: entry 0 of the namespace table stays null, and a method keeps a null body until
    // link_bodies gives it one. A size of 0 still yields a block, so empty lists have a pointer.
    Lumo *player = file->vm->player;
    void *block = lumo_arena_alloc_aligned_tagged(player, player, size == 0 ? 8 : size, 8, category);
    memset(block, 0, size == 0 ? 8 : size);
    return block;
}

// A permanent boxed Number outside the collected heap.
static As3Value permanent_number(As3AbcFile *file, double value) {
    As3Number *n = (As3Number *)file_alloc(file, sizeof(As3Number), LUMO_MEM_AS3_FILE_CONSTANT_DOUBLE);
    n->header.kind = AS3_KIND_NUMBER;
    n->header.gc = AS3_GC_PERMANENT;
    n->header.words.size = AS3_NUMBER_WORDS;
    n->value = value;
    return as3_from_object(n);
}

// ---------------------------------------------------------------------------------------------------------
// Constant pool

static As3Value int_constant(As3AbcFile *file, int32_t v) {
    // The range is not symmetric: 67108863 stays a small integer and 67108864 becomes a boxed
    // Number, while on the negative side -1073741824 is still small.
    if (v >= SMALL_INT_CONSTANT_MIN && v <= SMALL_INT_CONSTANT_MAX) return as3_from_small_int(v);
    return permanent_number(file, (double)v);
}

static As3Value uint_constant(As3AbcFile *file, uint32_t v) {
    // Compared as unsigned, so that a value such as 0xFFFFFFFF is not taken for -1: it fails the
    // test and becomes the Number 4294967295.
    if (v <= (uint32_t)SMALL_INT_CONSTANT_MAX) return as3_from_small_int((int32_t)v);
    return permanent_number(file, (double)v);
}

static int32_t read_numbers(As3AbcFile *file, AbcReader *r) {
    // The three number pools follow each other in the block with no lengths between them, so each
    // has to be read to its last entry before the next count can be found.
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "int constants")) return 0;
    // Entry 0 is not stored in the block, which is why the loops start at 1. The table still has
    // at least one entry, so that index 0 passes the bounds checks even when the pool is empty.
    file->int_count = LUMO_MAX(count, 1u);
    file->ints = (As3Value *)file_alloc(file, 8 * (size_t)file->int_count, LUMO_MEM_AS3_FILE_CONSTANT);
    for (uint32_t i = 1; i < count; i++) file->ints[i] = int_constant(file, (int32_t)as3vm_read_u30(r));

    count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "uint constants")) return 0;
    file->uint_count = LUMO_MAX(count, 1u);
    file->uints = (As3Value *)file_alloc(file, 8 * (size_t)file->uint_count, LUMO_MEM_AS3_FILE_CONSTANT);
    for (uint32_t i = 1; i < count; i++) file->uints[i] = uint_constant(file, as3vm_read_u30(r));

    count = as3vm_read_u30(r);
    // Doubles are stored at a fixed eight bytes, so the minimum here is exact, unlike the one byte
    // taken for a variable-length integer.
    if (!count_fits(file, r, pool_entries(count), 8, "double constants")) return 0;
    file->double_count = LUMO_MAX(count, 1u);
    file->doubles = (As3Value *)file_alloc(file, 8 * (size_t)file->double_count, LUMO_MEM_AS3_FILE_CONSTANT);
    file->doubles[0] = 0;
    for (uint32_t i = 1; i < count; i++) {
        // Put together byte by byte, lowest first, so that the result does not depend on the
        // machine's byte order. Six zero bytes followed by F0 3F give 0x3FF0000000000000, which is
        // 1.0. The memcpy then moves the bits without converting them.
        uint64_t bits = 0;
        for (uint32_t b = 0; b < 8; b++) bits |= (uint64_t)read_u8(r) << (8 * b);
        double d;
        memcpy(&d, &bits, 8);
        file->doubles[i] = permanent_number(file, d);
    }
    return 1;
}

// A string constant: the host's load-time translation when it gives one, else the UTF-8 text as UTF-16
// (invalid sequences become '?'), interned.
static As3InternedString *string_constant(As3AbcFile *file, const char *text, uint32_t length) {
    As3Vm *vm = file->vm;
    const lumo_char16 *translated = nullptr;
    int32_t translated_length = 0;
    // The translation is handed back right after it is interned, so no pointer to it may be kept
    // beyond this branch.
    if (lumo_translate_loadtime(vm->player, text, (int32_t)length, &translated, &translated_length)) {
        As3InternedString *s = as3vm_intern_string(vm, translated_length, translated, 1);
        lumo_free_loadtime_translation(vm->player, translated, translated_length);
        return s;
    }
    if (length == 0) return as3vm_intern_string(vm, 0, nullptr, 1);
    // The first call has no buffer and only measures. The second converts into a buffer of that
    // many units plus one. A measured length of zero or less gives the empty string.
    int32_t units = lumo_utf8_to_utf16(nullptr, 0, text, (int32_t)length, '?', 1);
    if (units <= 0) return as3vm_intern_string(vm, 0, nullptr, 1);
    // The buffer is not freed after its string: it stays in the temporary arena until the whole
    // block is done, so the conversions of a large string pool add up there.
    lumo_char16 *buffer = (lumo_char16 *)temp_alloc(file, 2 * ((size_t)units + 1));
    units = lumo_utf8_to_utf16(buffer, units + 1, text, (int32_t)length, '?', 1);
    return as3vm_intern_string(vm, LUMO_MAX(units, 0), buffer, 1);
}

static int32_t read_strings(As3AbcFile *file, AbcReader *r) {
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "string constants")) return 0;
    file->string_count = LUMO_MAX(count, 1u);
    file->strings = (As3InternedString **)file_alloc(file, 8 * (size_t)file->string_count,
                                                     LUMO_MEM_AS3_FILE_CONSTANT_STRING);
    // Entry 0 is the empty string and not null, so that code that follows a name index needs no
    // special case for 0.
    file->strings[0] = as3vm_intern_string(file->vm, 0, nullptr, 1);
    for (uint32_t i = 1; i < count; i++) {
        uint32_t length = as3vm_read_u30(r);
        // The length is checked before the text is touched, because string_constant reads it in
        // place from the block and the reader is then moved past it by hand.
        if (!count_fits(file, r, length, 1, "string constants")) return 0;
        file->strings[i] = string_constant(file, (const char *)r->at, length);
        r->at += length;
    }
    return 1;
}

// ABC namespace kind bytes to the machine's namespace kinds (0: not a namespace kind).
static uint32_t namespace_kind(uint32_t abc_kind) {
    // Used for constants too: abc_constant passes any kind it does not know through here and takes
    // 0 as a refusal, so no namespace kind of the machine may be 0.
    switch (abc_kind) {
    case 0x05: return AS3_NS_PRIVATE;
    case 0x08:
    case 0x16: return AS3_NS_PUBLIC;
    case 0x17: return AS3_NS_PACKAGE_INTERNAL;
    case 0x18: return AS3_NS_PROTECTED;
    case 0x19: return AS3_NS_EXPLICIT;
    case 0x1A: return AS3_NS_STATIC_PROTECTED;
    default: return 0;
    }
}

static int32_t read_namespaces(As3AbcFile *file, AbcReader *r) {
    // Needs the string pool, since each namespace names its URI by string index. The sets behind
    // it need the finished namespace table in turn.
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 2, "namespace constants")) return 0;
    file->namespace_count = LUMO_MAX(count, 1u);
    file->namespaces = (As3Namespace **)file_alloc(file, 8 * (size_t)file->namespace_count,
                                                   LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    // Entry 0 stays null from file_alloc. Sets, protected namespaces and namespace constants
    // refuse index 0, a QName takes it as having no namespace, and as3vm_abc_pool_value returns
    // null for it.
    for (uint32_t i = 1; i < count; i++) {
        uint32_t abc_kind = read_u8(r);
        uint32_t name = as3vm_read_u30(r);
        uint32_t kind = namespace_kind(abc_kind);
        if (kind == 0) return as3vm_verify_error(file, "Verification error: invalid namespace type %d", (int32_t)abc_kind);
        if (name >= file->string_count) return as3vm_verify_error(file, k_constant_out_of_range);
        file->namespaces[i] = as3vm_find_namespace(file->vm, kind, file->strings[name]);
    }

    count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "namespace sets")) return 0;
    file->namespace_set_count = LUMO_MAX(count, 1u);
    file->namespace_sets = (As3NamespaceSet **)file_alloc(file, 8 * (size_t)file->namespace_set_count,
                                                          LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    for (uint32_t i = 1; i < count; i++) {
        uint32_t n = as3vm_read_u30(r);
        if (!count_fits(file, r, n, 1, "namespace sets")) return 0;
        // One allocation holds an 8-byte head with the count and, behind it, the pointers: a set
        // of three takes 8 + 24 = 32 bytes. An empty set is accepted and still gets room for one
        // pointer.
        As3NamespaceSet *set = (As3NamespaceSet *)file_alloc(file, 8 + 8 * (size_t)LUMO_MAX(n, 1u),
                                                             LUMO_MEM_AS3_FILE_CONSTANT_NAME);
        set->count = n;
        As3Namespace **ns = (As3Namespace **)((uint8_t *)set + 8);
        for (uint32_t k = 0; k < n; k++) {
            uint32_t index = as3vm_read_u30(r);
            if (index == 0 || index >= file->namespace_count)
                return as3vm_verify_error(file, "Verification error: Namespace constant out of range");
            ns[k] = file->namespaces[index];
        }
        // Lookups try the public namespace first: it leads the set wherever the block listed it.
        for (uint32_t k = 1; k < n; k++) {
            // The public namespace is found by comparing pointers and swapped with the first
            // entry, so the rest keep their places: A, B, public, C becomes public, B, A, C. The
            // search starts at 1 because an entry already in front needs no move.
            if (ns[k] != file->vm->public_namespace) continue;
            As3Namespace *first = ns[0];
            ns[0] = ns[k];
            ns[k] = first;
            break;
        }
        file->namespace_sets[i] = set;
    }
    return 1;
}

// The record's address and its tag share one word, which works because file_alloc aligns to eight
// bytes and leaves the low bits free. Callers pass a null name for the kinds whose name is not in
// the pool.
static As3Value runtime_name(As3AbcFile *file, As3InternedString *name, uint64_t ns) {
    As3RuntimeName *record = (As3RuntimeName *)file_alloc(file, sizeof(As3RuntimeName), LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    record->name = name;
    record->ns = ns;
    return (As3Value)(uintptr_t)record + AS3_TAG_RUNTIME_NAME;
}

// The kind alone does not promise a record: a QName without a namespace has this kind too but is
// stored as a tagged bare name. Code that wants an As3QName pointer therefore also tests the tag
// bits of the word.
static int32_t is_qname_kind(uint32_t kind) { return kind == 0x07 || kind == 0x0D; }

// A TypeName constant (Vector.<T>): one parameter. Its base and parameter may come later in the pool (a
// real compiler writes them so), so that they are checked once the whole pool is read.
static int32_t read_type_name(As3AbcFile *file, AbcReader *r, As3Value *out) {
    uint32_t base = as3vm_read_u30(r);
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, count, 1, "multiname constants")) return 0;
    uint32_t parameter = 0;
    // Runs over the parameters and keeps the last, which is the right one because any count other
    // than 1 is refused just below.
    for (uint32_t k = 0; k < count; k++) parameter = as3vm_read_u30(r);
    if (count != 1) return as3vm_verify_error(file, "Verification error: Malformed TypeName multiname");
    // The pointer is stored without a tag, just like that of a QName record, so the word cannot
    // tell the two apart. Check multiname_kinds before casting such a word to either type.
    As3AbcTypeName *record = (As3AbcTypeName *)file_alloc(file, sizeof(As3AbcTypeName), LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    record->parameter = parameter;
    record->base = base;
    *out = (As3Value)(uintptr_t)record;
    return 1;
}

// Every TypeName's base must be the QName "Vector", its parameter another entry of the pool.
static int32_t check_type_names(As3AbcFile *file) {
    static const lumo_char16 k_vector[] = {'V', 'e', 'c', 't', 'o', 'r'};
    for (uint32_t i = 1; i < file->multiname_count; i++) {
        if (file->multiname_kinds[i] != 0x1D) continue;
        const As3AbcTypeName *t = (const As3AbcTypeName *)(uintptr_t)file->multinames[i];
        // A TypeName that names itself as parameter is refused here. Longer loops, such as entry 5
        // naming 4 and 4 naming 5, pass this test and are caught by resolve_type_name. Parameter 0
        // is let through and later gives a null element class.
        int32_t valid = t->base != 0 && t->base < file->multiname_count && t->parameter < file->multiname_count &&
                        t->parameter != i && is_qname_kind(file->multiname_kinds[t->base]);
        if (valid) {
            As3Value word = file->multinames[t->base];
            // A QName with namespace index 0 is a bare name (tagged + 3), not a QName record.
            valid = (word & AS3_TAG_MASK) == 0;
            if (valid) {
                const As3InternedString *name = ((const As3QName *)(uintptr_t)word)->name;
                // The length is compared first, so that memcmp reads its twelve bytes only from a
                // name that has six units. The namespace of the base is not looked at.
                valid = as3_interned_length(name) == 6 && memcmp(as3_interned_units(name), k_vector, sizeof k_vector) == 0;
            }
        }
        if (!valid) return as3vm_verify_error(file, "Verification error: Malformed TypeName multiname");
    }
    return 1;
}

static int32_t read_multinames(As3AbcFile *file, AbcReader *r) {
    // Must run after the strings, namespaces and namespace sets are read, because each constant is
    // resolved into pointers to them at once. TypeNames are the exception: they keep plain indices
    // into this same pool.
    As3Vm *vm = file->vm;
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "multiname constants")) return 0;
    uint32_t n = LUMO_MAX(count, 1u);
    file->multiname_count = n;
    file->multinames = (As3Value *)file_alloc(file, 8 * (size_t)n, LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    file->multiname_kinds = (uint8_t *)file_alloc(file, n, LUMO_MEM_AS3_FILE_CLASS_INDICES);
    file->multiname_classes = (As3Class **)file_alloc(file, 8 * (size_t)n, LUMO_MEM_AS3_FILE_CLASS_INDICES);
    file->type_name_looked_up = (uint8_t *)file_alloc(file, n, LUMO_MEM_AS3_FILE_CLASS_INDICES);
    file->multinames[0] = AS3_NAME_NONE;
    for (uint32_t i = 1; i < count; i++) {
        uint32_t kind = read_u8(r);
        // The kind is kept beside the word because later steps choose by it: the word alone does
        // not separate a QName from a TypeName, and class lookups treat multinames differently
        // from both.
        file->multiname_kinds[i] = (uint8_t)kind;
        As3Value word = AS3_NAME_NONE;
        switch (kind) {
        case 0x07:  // QName
        case 0x0D: {
            uint32_t ns = as3vm_read_u30(r);
            uint32_t name = as3vm_read_u30(r);
            if (ns >= file->namespace_count || name >= file->string_count)
                return as3vm_verify_error(file, "Verification error: Multiname QName pool constant out of range");
            As3InternedString *local = file->strings[name];
            // Namespace index 0 does not become the public namespace: it gives a bare name with no
            // namespace, whose word is tagged. Traits and class definitions refuse such a name.
            word = ns == 0 ? as3_interned_name(local) : (As3Value)(uintptr_t)as3vm_find_qname(vm, local, file->namespaces[ns], 1);
            break;
        }
        case 0x0F:  // RTQName
        case 0x10: {
            uint32_t name = as3vm_read_u30(r);
            if (name >= file->string_count)
                return as3vm_verify_error(file, "Verification error: Multiname RTName constant out of range");
            // The name is known from the pool and the namespace comes from the stack at run time.
            // The next two kinds take both from there and so have no fields to read.
            word = runtime_name(file, file->strings[name], AS3_RUNTIME_NS_FROM_STACK);
            break;
        }
        case 0x11:  // RTQNameL
        case 0x12:
            word = runtime_name(file, nullptr, AS3_RUNTIME_NS_FROM_STACK);
            break;
        case 0x09:  // Multiname
        case 0x0E: {
            uint32_t name = as3vm_read_u30(r);
            uint32_t set = as3vm_read_u30(r);
            if (name >= file->string_count || set == 0 || set >= file->namespace_set_count)
                return as3vm_verify_error(file, "Verification error: Multiname pool constant out of range");
            word = as3vm_make_multiname(vm, file->strings[name], file->namespace_sets[set], 1);
            break;
        }
        case 0x1B:  // MultinameL
        case 0x1C: {
            uint32_t set = as3vm_read_u30(r);
            if (set == 0 || set >= file->namespace_set_count)
                return as3vm_verify_error(file, "Verification error: Multiname pool constant out of range");
            // The set's address is a multiple of eight, so adding 1 marks bit 0 without losing any
            // of it. A reader of the record has to take the 1 off again before following the
            // pointer.
            word = runtime_name(file, nullptr, (uint64_t)(uintptr_t)file->namespace_sets[set] + 1);
            break;
        }
        case 0x1D:  // TypeName
            if (!read_type_name(file, r, &word)) return 0;
            break;
        default:
            return as3vm_verify_error(file, "Verification error: Unknown Multiname type %d", (int32_t)kind);
        }
        file->multinames[i] = word;
    }
    // Runs only now because a TypeName may refer to entries behind it, which had no word yet when
    // it was read.
    return check_type_names(file);
}

int32_t as3vm_abc_pool_value(const As3AbcFile *file, uint32_t pool, uint32_t index, As3Value *out) {
    // A pool number that is not listed leaves the count at 0, so every index fails the test below.
    // That is why the second switch can treat its default as the multiname pool. On failure 0 is
    // returned and *out is left as it was.
    uint32_t count = 0;
    switch (pool) {
    case AS3_POOL_INT: count = file->int_count; break;
    case AS3_POOL_UINT: count = file->uint_count; break;
    case AS3_POOL_DOUBLE: count = file->double_count; break;
    case AS3_POOL_STRING: count = file->string_count; break;
    case AS3_POOL_NAMESPACE: count = file->namespace_count; break;
    case AS3_POOL_MULTINAME: count = file->multiname_count; break;
    default: break;
    }
    if (index >= count) return 0;
    switch (pool) {
    case AS3_POOL_INT: *out = file->ints[index]; break;
    case AS3_POOL_UINT: *out = file->uints[index]; break;
    case AS3_POOL_DOUBLE: *out = file->doubles[index]; break;
    case AS3_POOL_STRING: *out = as3_interned_value(file->strings[index]); break;
    // Entry 0 of the namespace table is a null pointer, which must not be boxed as an object, so
    // it is given as the null value instead.
    case AS3_POOL_NAMESPACE: *out = index == 0 ? AS3_NULL : as3_from_object(file->namespaces[index]); break;
    default: *out = file->multinames[index]; break;
    }
    return 1;
}

// The ABC constant of a slot default or an optional parameter, by constant kind (for the class layout's
// default values). 0 for a kind that is no constant or an index outside its pool.
static int32_t abc_constant(As3AbcFile *file, uint32_t kind, uint32_t index, As3Value *out) {
    // The first four kinds are complete in themselves and ignore the index. The others use it in
    // the pool of their kind, and a bad index there comes back as 0 rather than as a report, so
    // the caller decides what to say.
    switch (kind) {
    case 0x00: *out = AS3_UNDEFINED; return 1;
    case 0x0A: *out = AS3_FALSE; return 1;
    case 0x0B: *out = AS3_TRUE; return 1;
    case 0x0C: *out = AS3_NULL; return 1;
    case 0x01: return as3vm_abc_pool_value(file, AS3_POOL_STRING, index, out);
    case 0x03: return as3vm_abc_pool_value(file, AS3_POOL_INT, index, out);
    case 0x04: return as3vm_abc_pool_value(file, AS3_POOL_UINT, index, out);
    case 0x06: return as3vm_abc_pool_value(file, AS3_POOL_DOUBLE, index, out);
    default: {
        uint32_t ns_kind = namespace_kind(kind);
        // Index 0 has to be refused along with the ones out of range, since entry 0 is null and
        // its header is read next.
        if (ns_kind == 0 || index == 0 || index >= file->namespace_count) return 0;
        As3Namespace *ns = file->namespaces[index];
        // A constant of another namespace kind names the namespace of its own kind with the same URI.
        if (ns->header.extra != ns_kind) ns = as3vm_find_namespace(file->vm, ns_kind, ns->uri);
        *out = as3_from_object(ns);
        return 1;
    }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Method infos and metadata

static int32_t as3vm_read_method_infos(As3AbcFile *file, AbcReader *r) {
    uint32_t count = as3vm_read_u30(r);
    // The shortest method info takes four bytes: parameter count, return type, name and flags, one
    // byte each.
    if (!count_fits(file, r, count, 4, "method infos")) return 0;
    file->method_count = count;
    file->methods = (As3MethodInfo *)file_alloc(file, sizeof(As3MethodInfo) * (size_t)count, LUMO_MEM_AS3_FILE_METHOD_INFO);
    for (uint32_t i = 0; i < count; i++) {
        As3MethodInfo *m = &file->methods[i];
        // Each info carries its As3Method inside it and is linked back to itself through info, so
        // the two share one lifetime. The body and entry fields stay zero here, and link_bodies
        // sets them for the methods that have code.
        m->method.header.kind = AS3_KIND_METHOD;
        m->method.header.gc = AS3_GC_PERMANENT;
        m->method.header.extra = AS3_METHOD_COMPILED;
        m->method.info = m;
        uint32_t params = as3vm_read_u30(r);
        // Tested before the cast to uint8_t: 300 parameters would otherwise be stored as 44, and
        // everything behind them would be read out of step.
        if (params > PARAMETER_LIMIT)
            return as3vm_verify_error(file, "Verification error: Method cannot have more than 255 parameters (had %d)",
                                      (int32_t)params);
        m->param_count = (uint8_t)params;
        m->return_type_index = as3vm_read_u30(r);
        m->param_type_indices = (uint32_t *)file_alloc(file, 4 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMTYPES);
        // Left null for now: no class of the block exists yet. resolve_method_types fills these
        // entries from the indices above once the classes are defined.
        m->param_types = (As3Class **)file_alloc(file, 8 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMTYPES);
        for (uint32_t p = 0; p < params; p++) {
            m->param_type_indices[p] = as3vm_read_u30(r);
            if (m->param_type_indices[p] >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        }
        m->name_index = as3vm_read_u30(r);
        m->flags = read_u8(r);
        if (m->return_type_index >= file->multiname_count || m->name_index >= file->string_count)
            return as3vm_verify_error(file, k_constant_out_of_range);
        if (m->flags & AS3_METHOD_HAS_OPTIONAL) {
            uint32_t options = as3vm_read_u30(r);
            if (options > PARAMETER_LIMIT)
                return as3vm_verify_error(file, "Verification error: Method cannot have more than 255 options (had %d)",
                                          (int32_t)options);
            // The defaults fill the last parameters: there cannot be more of them than parameters.
            if (options > params)
                return as3vm_verify_error(file, "Verification error: Method has more optional values than parameters");
            m->optional_count = (uint8_t)options;
            m->optional_kinds = (uint8_t *)file_alloc(file, options, LUMO_MEM_AS3_FILE_METHOD_OPTIONALVAL);
            m->optional_indices = (uint32_t *)file_alloc(file, 4 * (size_t)options, LUMO_MEM_AS3_FILE_METHOD_OPTIONALVAL);
            m->optional_values = (As3Value *)file_alloc(file, 8 * (size_t)options, LUMO_MEM_AS3_FILE_METHOD_OPTIONALVAL);
            for (uint32_t o = 0; o < options; o++) {
                // The index comes before the kind in the block. Neither is judged here, because
                // whether a default is valid also depends on the parameter's type, which
                // resolve_method_types knows later.
                m->optional_indices[o] = as3vm_read_u30(r);
                m->optional_kinds[o] = read_u8(r);
            }
        }
        if (m->flags & AS3_METHOD_HAS_PARAM_NAMES) {
            m->param_names = (uint32_t *)file_alloc(file, 4 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMNAMES);
            for (uint32_t p = 0; p < params; p++) {
                // Unlike the parameter types, the names are indices into the string pool and not
                // into the multinames. The list has no count of its own: it has one entry per
                // parameter.
                m->param_names[p] = as3vm_read_u30(r);
                if (m->param_names[p] >= file->string_count) return as3vm_verify_error(file, k_constant_out_of_range);
            }
        }
    }
    return 1;
}

static int32_t as3vm_read_metadata(As3AbcFile *file, AbcReader *r) {
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, count, 2, "metadata")) return 0;
    file->metadata_count = count;
    file->metadata = (As3MetadataInfo *)file_alloc(file, sizeof(As3MetadataInfo) * (size_t)count, LUMO_MEM_AS3_FILE_METADATA);
    for (uint32_t i = 0; i < count; i++) {
        As3MetadataInfo *m = &file->metadata[i];
        m->name_index = as3vm_read_u30(r);
        m->item_count = as3vm_read_u30(r);
        if (!count_fits(file, r, m->item_count, 2, "metadata")) return 0;
        // Each item is a pair of two 32-bit numbers, so three items take 24 bytes and the loop
        // below reads six values. Its 2 * item_count cannot wrap, because count_fits has just held
        // that product to the bytes left.
        m->items = (uint32_t *)file_alloc(file, 8 * (size_t)m->item_count, LUMO_MEM_AS3_FILE_METADATA);
        for (uint32_t k = 0; k < 2 * m->item_count; k++) m->items[k] = as3vm_read_u30(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Traits

static int32_t as3vm_read_trait(As3AbcFile *file, AbcReader *r, As3TraitSpec *t) {
    uint32_t name = as3vm_read_u30(r);
    if (name == 0) return as3vm_verify_error(file, "Verification error: trait name was 0");
    if (name >= file->multiname_count) return as3vm_verify_error(file, "Verification error: trait name out of range");
    As3Value word = file->multinames[name];
    // A trait needs a full QName record, as its namespace is part of the key under which it is
    // found. Multinames, runtime names and QNames without a namespace are refused.
    if (!is_qname_kind(file->multiname_kinds[name]) || (word & AS3_TAG_MASK) != 0)
        return as3vm_verify_error(file, "Verification error: trait name not qname");
    t->qname = (As3QName *)(uintptr_t)word;
    uint32_t kind_byte = read_u8(r);
    // One byte holds both: the low four bits are the kind, the high four the attributes. 0x46
    // gives kind 6 and attributes 4, and the 0x04 bit of the attributes announces a metadata list
    // at the end of the trait.
    t->kind = (uint8_t)(kind_byte & 0x0F);
    t->attributes = (uint8_t)(kind_byte >> 4);
    switch (t->kind) {
    case AS3_TRAIT_SLOT:
    case AS3_TRAIT_CONST:
        t->id = as3vm_read_u30(r);
        t->type_index = as3vm_read_u30(r);
        t->index = as3vm_read_u30(r);
        // The kind byte is in the block only when the index is not 0. Reading it regardless would
        // shift everything that follows by one byte. Without it, value_kind keeps the 0 that
        // read_traits put there.
        if (t->index != 0) t->value_kind = read_u8(r);
        if (t->type_index >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    case AS3_TRAIT_METHOD:
    case AS3_TRAIT_GETTER:
    case AS3_TRAIT_SETTER:
    case AS3_TRAIT_FUNCTION:
        t->id = as3vm_read_u30(r);
        t->index = as3vm_read_u30(r);
        // Checked here once and for all: record_method_owners and define_script use this index on
        // the method table without another test, and the class index below is relied on in the
        // same way.
        if (t->index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    case AS3_TRAIT_CLASS:
        t->id = as3vm_read_u30(r);
        t->index = as3vm_read_u30(r);
        // Works even for traits read in the middle of the instance infos, because
        // as3vm_read_instances sets class_count before its loop begins.
        if (t->index >= file->class_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    default:
        return as3vm_verify_error(file, "Verification error: unknown trait kind %d", (int32_t)t->kind);
    }
    if (t->attributes & 0x04) {  // metadata: read and dropped
        // The list has to be consumed although nothing is kept, since the next trait begins right
        // behind it.
        uint32_t n = as3vm_read_u30(r);
        if (!count_fits(file, r, n, 1, "trait metadata")) return 0;
        for (uint32_t k = 0; k < n; k++) as3vm_read_u30(r);
    }
    return 1;
}

// A trait list into an array of the given arena (the player's for bodies, the temporary one otherwise).
static int32_t read_traits(As3AbcFile *file, AbcReader *r, uint32_t *out_count, As3TraitSpec **out, int32_t permanent) {
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, count, 3, "traits")) return 0;
    size_t bytes = sizeof(As3TraitSpec) * (size_t)count;
    As3TraitSpec *traits = permanent ? (As3TraitSpec *)file_alloc(file, bytes, LUMO_MEM_AS3_FILE_CLASS_SCRIPTTRAIT)
                                     : (As3TraitSpec *)temp_alloc(file, bytes);
    // Temporary memory comes uncleared, and fields that a trait's kind does not have must read as
    // 0, such as the value kind of a slot without a default.
    memset(traits, 0, bytes);
    *out_count = count;
    *out = traits;
    for (uint32_t i = 0; i < count; i++)
        if (!as3vm_read_trait(file, r, &traits[i])) return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Instances, classes and scripts

static int32_t as3vm_read_instances(As3AbcFile *file, AbcReader *r) {
    uint32_t count = as3vm_read_u30(r);
    // Each class has an instance info and a class info, four bytes at the least together.
    if (!count_fits(file, r, count, 4, "classes")) return 0;
    // Set before any instance is read, so that class traits within the loop can be checked against
    // it. The class pointers are still null at this point, and define_classes fills them.
    file->class_count = count;
    file->classes = (As3Class **)file_alloc(file, 8 * (size_t)count, LUMO_MEM_AS3_FILE_CLASS_CLASS);
    // The descriptions are needed only while the block is loaded and go with the temporary arena.
    // Anything that a class must keep has to be copied into its As3Class, which lives in the
    // player's arena.
    file->instances = (As3InstanceDescription *)temp_alloc(file, sizeof(As3InstanceDescription) * (size_t)count);
    memset(file->instances, 0, sizeof(As3InstanceDescription) * (size_t)count);
    for (uint32_t i = 0; i < count; i++) {
        As3InstanceDescription *d = &file->instances[i];
        d->name_index = as3vm_read_u30(r);
        d->base_index = as3vm_read_u30(r);
        d->flags = read_u8(r);
        if (d->base_index >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        // The namespace index exists in the block only under this flag, so reading it has to
        // depend on the flag too. define_classes uses the index by the same condition.
        if (d->flags & AS3_INSTANCE_PROTECTED_NS) {
            d->protected_ns_index = as3vm_read_u30(r);
            if (d->protected_ns_index == 0 || d->protected_ns_index >= file->namespace_count)
                return as3vm_verify_error(file, "Verification error: Namespace constant out of range");
        }
        uint32_t interfaces = as3vm_read_u30(r);
        // The count is kept in a byte: a longer list would be read out of step.
        if (interfaces > INTERFACE_LIMIT)
            return as3vm_verify_error(file, "Verification error: Class implements more than 255 interfaces");
        d->interface_count = interfaces;
        d->interface_indices = (uint32_t *)temp_alloc(file, 4 * (size_t)interfaces);
        for (uint32_t k = 0; k < interfaces; k++) {
            d->interface_indices[k] = as3vm_read_u30(r);
            if (d->interface_indices[k] == 0 || d->interface_indices[k] >= file->multiname_count)
                return as3vm_verify_error(file, k_constant_out_of_range);
        }
        d->initializer_index = as3vm_read_u30(r);
        if (d->initializer_index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!read_traits(file, r, &d->count, &d->traits, 0)) return 0;
        d->capacity = d->count;
    }
    return 1;
}

static int32_t as3vm_read_classes(As3AbcFile *file, AbcReader *r) {
    // The block gives no count for this section: there is one class info for each instance info,
    // in the same order. Entry i of both tables therefore describes the same class, which
    // build_class relies on.
    uint32_t count = file->class_count;
    file->class_infos = (As3ClassDescription *)temp_alloc(file, sizeof(As3ClassDescription) * (size_t)LUMO_MAX(count, 1u));
    memset(file->class_infos, 0, sizeof(As3ClassDescription) * (size_t)LUMO_MAX(count, 1u));
    for (uint32_t i = 0; i < count; i++) {
        As3ClassDescription *d = &file->class_infos[i];
        d->initializer_index = as3vm_read_u30(r);
        if (d->initializer_index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!read_traits(file, r, &d->count, &d->traits, 0)) return 0;
        d->capacity = d->count;
    }
    return 1;
}

static int32_t as3vm_read_scripts(As3AbcFile *file, AbcReader *r) {
    uint32_t count = as3vm_read_u30(r);
    if (!count_fits(file, r, count, 2, "scripts")) return 0;
    file->script_count = count;
    // Temporary like the class descriptions, so this record is gone once the block is loaded. What
    // runs later hangs on the script object, which holds a method value from the permanent method
    // table.
    file->scripts = (As3ScriptInfo *)temp_alloc(file, sizeof(As3ScriptInfo) * (size_t)LUMO_MAX(count, 1u));
    memset(file->scripts, 0, sizeof(As3ScriptInfo) * (size_t)LUMO_MAX(count, 1u));
    for (uint32_t i = 0; i < count; i++) {
        As3ScriptInfo *s = &file->scripts[i];
        s->initializer_index = as3vm_read_u30(r);
        if (s->initializer_index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!read_traits(file, r, &s->trait_count, &s->traits, 0)) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Method bodies

// A body's limits are each reported; reading goes on, and the pending error refuses the block.
static void check_body_limits(As3AbcFile *file, uint32_t max_stack, uint32_t locals, uint32_t init_scope,
                              uint32_t max_scope, uint32_t code_length) {
    // When several limits are broken, the first one tested here gives the message, because
    // as3vm_verify_error drops the reports after it.
    if (max_stack > BODY_LIMIT)
        as3vm_verify_error(file, "Verification error: Method requires %d stack entries, Lumo limit is 64K", (int32_t)max_stack);
    if (locals > BODY_LIMIT)
        as3vm_verify_error(file, "Verification error: Method has %d locals, Lumo limit is 64K", (int32_t)locals);
    if (init_scope > SCOPE_LIMIT)
        as3vm_verify_error(file, "Verification error: Method has scope depth %d, Lumo limit is 255", (int32_t)init_scope);
    if (max_scope > SCOPE_LIMIT)
        as3vm_verify_error(file, "Verification error: Method has scope depth %d, Lumo limit is 255", (int32_t)max_scope);
    if (code_length > BODY_LIMIT)
        as3vm_verify_error(file, "Verification error: Method bytecode is %d bytes, Lumo limit is 64KB", (int32_t)code_length);
}

static int32_t read_exceptions(As3AbcFile *file, AbcReader *r, As3MethodBody *body) {
    uint32_t count = as3vm_read_u30(r);
    // Tested before the cast to uint16_t below, so that the stored count and the number of entries
    // read from the block agree.
    if (count > BODY_LIMIT) {
        as3vm_verify_error(file, "Verification error: Method has more than 64K exception handlers");
        return 0;
    }
    // Each handler has five numbers of at least one byte: from, to, target, type and variable
    // name.
    if (!count_fits(file, r, count, 5, "exception handlers")) return 0;
    body->exception_count = (uint16_t)count;
    body->exceptions = (As3ExceptionEntry *)file_alloc(file, sizeof(As3ExceptionEntry) * (size_t)count,
                                                       LUMO_MEM_AS3_FILE_METHOD_EXCEPTION);
    for (uint32_t i = 0; i < count; i++) {
        As3ExceptionEntry *e = &body->exceptions[i];
        e->from = as3vm_read_u30(r);
        e->to = as3vm_read_u30(r);
        e->target = as3vm_read_u30(r);
        e->type_index = as3vm_read_u30(r);
        uint32_t name = as3vm_read_u30(r);
        if (e->type_index >= file->multiname_count || name >= file->multiname_count)
            return as3vm_verify_error(file, k_constant_out_of_range);
        e->type_name = e->type_index ? file->multinames[e->type_index] : 0;
        // The class can be looked up this early because decode_sections defines the block's
        // classes before it reads any body. Type index 0 leaves both the name word and the class
        // empty.
        e->type = e->type_index ? as3vm_abc_class_of_name(file, e->type_index) : nullptr;
        e->var_name = name ? file->multinames[name] : 0;
    }
    return 1;
}

// The traits of a body's activation object: slots only, over no base; their table is shared.
static int32_t build_activation_traits(As3AbcFile *file, As3MethodBody *body) {
    As3Traits *t = as3vm_build_traits(file, file->vm, nullptr, body->trait_count, body->traits, nullptr, 1, 0, 1);
    if (!t) return 0;
    as3_table(t->property_hash)->header.extra |= AS3_TABLE_SHARED;
    body->activation_traits = t;
    return 1;
}

static int32_t as3vm_read_method_bodies(As3AbcFile *file, AbcReader *r) {
    Lumo *player = file->vm->player;
    uint32_t count = as3vm_read_u30(r);
    // Eight bytes is the shortest body: six numbers at the front, then the counts of exception
    // handlers and of traits.
    if (!count_fits(file, r, count, 8, "method bodies")) return 0;
    file->bodies = (As3MethodBody *)file_alloc(file, sizeof(As3MethodBody) * (size_t)count, LUMO_MEM_AS3_FILE_METHOD_BODY);
    for (uint32_t i = 0; i < count; i++) {
        As3MethodBody *body = &file->bodies[i];
        uint32_t method = as3vm_read_u30(r);
        uint32_t max_stack = as3vm_read_u30(r);
        uint32_t locals = as3vm_read_u30(r);
        uint32_t init_scope = as3vm_read_u30(r);
        uint32_t max_scope = as3vm_read_u30(r);
        uint32_t code_length = as3vm_read_u30(r);
        if (method >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!count_fits(file, r, code_length, 1, "method body")) return 0;
        check_body_limits(file, max_stack, locals, init_scope, max_scope, code_length);
        // Raised before the code block is allocated. Whatever fails from here on, release_abc_code
        // then visits this body too, and either frees its code or passes over the null that
        // file_alloc left.
        file->body_count = i + 1;  // bodies counted so far own their code block
        body->info = &file->methods[method];
        // Clamped because reading goes on after a broken limit: a plain cast would turn 65536 into
        // 0, and the copy below has to match the length stored here.
        body->max_stack = (uint16_t)LUMO_MIN(max_stack, (uint32_t)BODY_LIMIT);
        body->local_count = (uint16_t)LUMO_MIN(locals, (uint32_t)BODY_LIMIT);
        body->init_scope = (uint8_t)LUMO_MIN(init_scope, (uint32_t)SCOPE_LIMIT);
        body->max_scope = (uint8_t)LUMO_MIN(max_scope, (uint32_t)SCOPE_LIMIT);
        body->code_length = (uint16_t)LUMO_MIN(code_length, (uint32_t)BODY_LIMIT);
        // Taken from the heap rather than an arena, so that the code of a single body can be given
        // back by itself. Empty code still gets one byte.
        body->abc_code = (uint8_t *)lumo_alloc(player, player, LUMO_MAX(body->code_length, 1u), LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
        memcpy(body->abc_code, r->at, body->code_length);
        // Moves by the full length and not by the clamped one. For 70000 bytes of code 65535 are
        // copied but 70000 are skipped, so the exception table is still found where it begins.
        r->at += code_length;
        if (!read_exceptions(file, r, body)) return 0;
        uint32_t traits = 0;
        if (!read_traits(file, r, &traits, &body->traits, 1)) return 0;
        if (traits > BODY_LIMIT) as3vm_verify_error(file, "Verification error: Method has more than 64K private traits");
        body->trait_count = (uint16_t)LUMO_MIN(traits, (uint32_t)BODY_LIMIT);
        // The pending error is asked first because the limits above report without returning, and
        // nothing should be built from a trait count that was clamped.
        if (body->trait_count != 0 && !failed(file) && !build_activation_traits(file, body)) return 0;
    }
    return 1;
}

// The ABC code of bodies that were never converted goes back to the heap.
static void release_abc_code(As3AbcFile *file) {
    // A null pointer marks a body whose code is already gone. Clearing the pointer after the free
    // lets this run again over the same bodies without freeing anything twice.
    for (uint32_t i = 0; i < file->body_count; i++) {
        As3MethodBody *body = &file->bodies[i];
        if (body->abc_code == nullptr) continue;
        lumo_free(file->vm->player, body->abc_code);
        body->abc_code = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Linking and defaults

static int32_t resolve_method_types(As3AbcFile *file) {
    for (uint32_t i = 0; i < file->method_count; i++) {
        As3MethodInfo *m = &file->methods[i];
        // Must follow resolve_multiname_classes, since it only copies what that step found. A name
        // that found no class gives null and no error, as does index 0.
        m->return_type = file->multiname_classes[m->return_type_index];
        for (uint32_t p = 0; p < m->param_count; p++) m->param_types[p] = file->multiname_classes[m->param_type_indices[p]];
        // The defaults fill the last optional_count parameters.
        uint32_t first = (uint32_t)m->param_count - m->optional_count;
        // With five parameters and two defaults, first is 3, so default 0 goes with parameter 3
        // and default 1 with parameter 4. The subtraction cannot go below zero, because more
        // defaults than parameters were refused when the method was read.
        for (uint32_t o = 0; o < m->optional_count; o++) {
            // false, true and null take no constant: their index says nothing, whatever it is.
            uint32_t kind = m->optional_kinds[o];
            As3Value value = kind == 0x0A ? AS3_FALSE : kind == 0x0B ? AS3_TRUE : kind == 0x0C ? AS3_NULL
                : as3vm_trait_default_value(file, kind, m->optional_indices[o], m->param_types[first + o]);
            if (value == AS3_NONE) return as3vm_verify_error(file, "Verification error: invalid constant");
            m->optional_values[o] = value;
        }
    }
    return 1;
}

// A method given a second body is refused: the first would be verified and then dropped, and the method
// that the table left without one would be called as if it had code.
static int32_t link_bodies(As3AbcFile *file) {
    for (uint32_t i = 0; i < file->body_count; i++) {
        // Until this has run every method looks as if it had no body, so it has to come before
        // assign_initializers and before record_method_owners, which both go through the method to
        // its body.
        As3MethodBody *body = &file->bodies[i];
        As3MethodInfo *m = body->info;
        if (m->body != nullptr)
            return as3vm_verify_error(file, "Verification error: Method %d has a duplicate method body",
                                      (int32_t)(m - file->methods));
        m->body = body;
        m->method.body = body;
        // Set only for methods with a body. The others keep a null entry, and for initializers
        // that case is refused by has_body.
        m->method.entry = as3vm_call_compiled;
    }
    return 1;
}

static int32_t verify_bodies(As3AbcFile *file) {
    for (uint32_t i = 0; i < file->body_count; i++) {
        As3MethodBody *body = &file->bodies[i];
        if (!as3vm_verify_method(file, body)) {
            body->has_code = 0;
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Classes

// What the class layout asks of the block: method records (the trait's name recorded as the method's), class
// objects and slot types by index.
static As3Method *layout_method_of(As3AbcFile *file, uint32_t index, As3QName *name) {
    if (index >= file->method_count) return nullptr;
    As3MethodInfo *m = &file->methods[index];
    // A later trait that uses the same method overwrites the name, while a null name leaves the
    // recorded one alone.
    if (name) m->name = name;
    return &m->method;
}

static As3Value layout_class_object_of(As3AbcFile *file, uint32_t index) {
    As3Class *cls = index < file->class_count ? file->classes[index] : nullptr;
    // Null also stands for a class whose object does not exist yet, which is normal while classes
    // are being laid out one after another. fill_all_class_slots puts the objects in when all are
    // built.
    return cls && cls->class_object ? cls->class_object : AS3_NULL;
}

static As3Class *layout_type_of(As3AbcFile *file, uint32_t index) {
    return index < file->multiname_count ? file->multiname_classes[index] : nullptr;
}

// The class layout's questions to the loader, filled in the image: every player of the process shares them.
As3AbcConstantFunction as3vm_abc_constant_entry = abc_constant;
As3AbcLayoutHooks as3vm_abc_layout = {layout_method_of, layout_class_object_of, layout_type_of};

// A class of the class map that a block may use: a built one, or one of its own. A refused block leaves
// its classes in the map unfinished, marked unbuilt however far their layout went and belonging to no
// block: they name no class, and a later block that defines one takes its place.
static As3Class *finished_class(const As3AbcFile *file, As3Class *cls) {
    // Classes of the block being read pass although they are not built yet, because names and
    // bases are resolved before anything is laid out. Null goes in and comes out as null, so a
    // failed search can be passed straight through.
    return !cls || cls->built || (cls->defining_file != nullptr && cls->defining_file == file) ? cls : nullptr;
}

static void mark_classes_unfinished(As3AbcFile *file) {
    // The table is null if the block failed before its instances, and has null entries if
    // define_classes stopped halfway. Classes taken over from elsewhere have another defining file
    // and are left as they are.
    for (uint32_t i = 0; file->classes && i < file->class_count; i++) {
        As3Class *cls = file->classes[i];
        if (cls && cls->defining_file == file) {
            cls->built = 0;
            cls->defining_file = nullptr;
        }
    }
}

As3Class *as3vm_abc_class_of_name(As3AbcFile *file, uint32_t index) {
    if (index == 0 || index >= file->multiname_count) return nullptr;
    // A miss is remembered as well as a hit, so a multiname is searched for at most once. A class
    // that enters the map later is not found through this entry any more.
    if (!file->type_name_looked_up[index]) {
        file->type_name_looked_up[index] = 1;
        uint32_t kind = file->multiname_kinds[index];
        // QNames and TypeNames were resolved with the pool; multinames search the class map once.
        if (!file->multiname_classes[index] && (kind == 0x09 || kind == 0x0E))
            file->multiname_classes[index] = finished_class(file, as3vm_classmap_find_multiname(file->vm, file->multinames[index]));
    }
    return file->multiname_classes[index];
}

static int32_t is_interface_info(const As3InstanceDescription *d) { return (d->flags & AS3_INSTANCE_INTERFACE) != 0; }

// The block's own class records (records[i] == classes[i]); an entry whose class existed already uses that
// class, and its own record is marked built and unused.
static int32_t is_own_class(const As3AbcFile *file, As3Class *const *records, uint32_t i) {
    return records[i] == file->classes[i];
}

static int32_t define_classes(As3AbcFile *file, As3Class **records) {
    As3Vm *vm = file->vm;
    for (uint32_t i = 0; i < file->class_count; i++) {
        const As3InstanceDescription *d = &file->instances[i];
        // The name index was stored unchecked when the instance was read, so this test has to
        // stand before the first use of it.
        if (d->name_index == 0 || d->name_index >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        As3Value word = file->multinames[d->name_index];
        if (!is_qname_kind(file->multiname_kinds[d->name_index]) || (word & AS3_TAG_MASK) != 0)
            return as3vm_verify_error(file, "Verification error: Class name is not a QName");
        As3QName *qname = (As3QName *)(uintptr_t)word;
        As3Class *record = (As3Class *)file_alloc(file, sizeof(As3Class), LUMO_MEM_AS3_CLASS_STRUCT);
        records[i] = record;
        As3Class *existing = as3vm_classmap_find(vm, qname);
        int32_t replaces = existing && !finished_class(file, existing);
        if (replaces) existing = nullptr;
        // A class that exists already wins over the block's own definition. If a block lists one
        // name twice, the second entry finds the first one's record here, so classes[1] is the
        // same as classes[0] while records[1] differs, and is_own_class is false for entry 1.
        if (existing) {
            record->built = 1;
            record->flags = AS3_CLASS_UNUSED;
            file->classes[i] = existing;
            continue;
        }
        record->library_slot = (uint8_t)file->library_slot;
        record->defining_file = file;
        record->qname = qname;
        if (d->flags & AS3_INSTANCE_PROTECTED_NS) record->protected_ns = file->namespaces[d->protected_ns_index];
        // The whole loop runs before any base is resolved, so that a class can extend one that is
        // listed after it in the block.
        file->classes[i] = record;
        file->multiname_classes[d->name_index] = record;
        if (replaces) as3vm_classmap_replace(vm, qname, record);
        else as3vm_classmap_insert(vm, qname, record);
    }
    return 1;
}

// The Vector class of a TypeName's parameter class, the parameter resolved first when it is a TypeName
// too (Vector.<Vector.<T>> nests), on an explicit stack; state: 0 not yet, 1 in progress, 2 done.
static int32_t resolve_type_name(As3AbcFile *file, uint32_t index, uint8_t *state, uint32_t *stack) {
    // If entry 5 is Vector.<entry 4> and entry 4 is Vector.<int>, 5 is pushed, then 4. Entry 4
    // gets its class first, and 5 is then made from that. The stack needs no more than
    // multiname_count places, because an entry is pushed only in state 0.
    uint32_t depth = 0;
    stack[depth++] = index;
    state[index] = 1;
    while (depth > 0) {
        uint32_t top = stack[depth - 1];
        const As3AbcTypeName *t = (const As3AbcTypeName *)(uintptr_t)file->multinames[top];
        uint32_t parameter = (uint32_t)t->parameter;
        if (file->multiname_kinds[parameter] == 0x1D && state[parameter] != 2) {
            // A parameter that is itself in progress lies further down on this stack, so the types
            // contain each other and have no end.
            if (state[parameter] == 1) return as3vm_verify_error(file, "Verification error: Malformed TypeName multiname");
            state[parameter] = 1;
            stack[depth++] = parameter;
            continue;
        }
        // Null for parameter 0, and equally for a name that found no class: neither is reported
        // here.
        As3Class *element = parameter ? file->multiname_classes[parameter] : nullptr;
        file->multiname_classes[top] = as3vm_make_vector_class(file->vm, element);
        state[top] = 2;
        depth--;
    }
    return 1;
}

static int32_t resolve_multiname_classes(As3AbcFile *file) {
    // The QNames go first because the second loop takes its element classes from this table.
    // Multinames are left out and are searched by as3vm_abc_class_of_name or named_class when they
    // are needed.
    for (uint32_t i = 1; i < file->multiname_count; i++) {
        As3Value word = file->multinames[i];
        if (is_qname_kind(file->multiname_kinds[i]) && (word & AS3_TAG_MASK) == 0)
            file->multiname_classes[i] = finished_class(file, as3vm_classmap_find(file->vm, (As3QName *)(uintptr_t)word));
    }
    uint8_t *state = (uint8_t *)temp_alloc(file, file->multiname_count);
    uint32_t *stack = (uint32_t *)temp_alloc(file, 4 * (size_t)file->multiname_count);
    memset(state, 0, file->multiname_count);
    for (uint32_t i = 1; i < file->multiname_count; i++)
        if (file->multiname_kinds[i] == 0x1D && state[i] == 0 && !resolve_type_name(file, i, state, stack)) return 0;
    return 1;
}

// The class a base or interface name denotes: the class of a QName constant, else a class-map search.
static As3Class *named_class(As3AbcFile *file, uint32_t index) {
    As3Class *cls = file->multiname_classes[index];
    uint32_t kind = file->multiname_kinds[index];
    // TypeNames are kept out because their word points to an As3AbcTypeName, which is no name the
    // class map could search for, and runtime names because part of them is known only at run
    // time.
    if (!cls && kind != 0x1D && !as3_is_runtime_name(file->multinames[index]))
        cls = finished_class(file, as3vm_classmap_find_multiname(file->vm, file->multinames[index]));
    return cls;
}

static int32_t resolve_bases(As3AbcFile *file, As3Class *const *records) {
    for (uint32_t i = 0; i < file->class_count; i++) {
        // An entry that uses an existing class is skipped, since writing a base and interfaces
        // here would change a class that belongs to another definition.
        if (!is_own_class(file, records, i)) continue;
        As3Class *cls = file->classes[i];
        const As3InstanceDescription *d = &file->instances[i];
        if (d->base_index != 0) {
            cls->base = named_class(file, d->base_index);
            if (!cls->base)
                return as3vm_verify_error(file, "Verification error: Class extends undefined class %n",
                                          (void *)(uintptr_t)file->multinames[d->base_index]);
        }
        cls->interface_count = (uint16_t)d->interface_count;
        cls->interfaces = (As3Class **)file_alloc(file, 8 * (size_t)d->interface_count, LUMO_MEM_AS3_FILE_CLASS_CLASS);
        for (uint32_t k = 0; k < d->interface_count; k++) {
            uint32_t name = d->interface_indices[k];
            cls->interfaces[k] = named_class(file, name);
            if (!cls->interfaces[k])
                return as3vm_verify_error(file, "Verification error: Class implements unknown Interface %n",
                                          (void *)(uintptr_t)file->multinames[name]);
        }
    }
    return 1;
}

// Records the class as the owner of an initializer's body; a body owned by another class already is refused.
static int32_t own_initializer(As3AbcFile *file, As3MethodInfo *m, As3Class *cls, const char *refusal) {
    // A body may have the same owner recorded twice: a class that uses one method as both its
    // instance and its class initializer passes. Two different classes sharing one body are
    // refused.
    if (m->body == nullptr) return 1;
    if (m->body->owner_class && m->body->owner_class != cls) return as3vm_verify_error(file, refusal);
    m->body->owner_class = cls;
    return 1;
}

// Initializers always run (an interface's instance initializer excepted): one without a body is refused.
static int32_t has_body(As3AbcFile *file, const As3MethodInfo *m, const char *refusal) {
    return m->body != nullptr ? 1 : as3vm_verify_error(file, refusal);
}

static int32_t assign_initializers(As3AbcFile *file, As3Class *const *records) {
    for (uint32_t i = 0; i < file->script_count; i++) {
        file->scripts[i].initializer = &file->methods[file->scripts[i].initializer_index];
        if (!has_body(file, file->scripts[i].initializer, "Verification error: Script initializer has no body")) return 0;
    }
    for (uint32_t i = 0; i < file->class_count; i++) {
        if (!is_own_class(file, records, i)) continue;
        As3Class *cls = file->classes[i];
        const As3InstanceDescription *d = &file->instances[i];
        // An interface keeps a null instance initializer, but its class initializer is demanded
        // below like that of any other class.
        if (!is_interface_info(d)) {
            cls->instance_initializer = &file->methods[d->initializer_index];
            if (!has_body(file, cls->instance_initializer, "Verification error: Instance initializer has no body") ||
                !own_initializer(file, cls->instance_initializer, cls,
                                 "Verification error: Instance initializer used in multiple classes"))
                return 0;
        }
        cls->class_initializer = &file->methods[file->class_infos[i].initializer_index];
        if (!has_body(file, cls->class_initializer, "Verification error: Class initializer has no body") ||
            !own_initializer(file, cls->class_initializer, cls, "Verification error: Class initializer used in multiple classes"))
            return 0;
    }
    return 1;
}

int32_t as3vm_interfaces_built(const As3Class *cls) {
    // A class is built only once its interfaces are, so that the built flags of the direct interfaces
    // answer for theirs too.
    for (uint32_t i = 0; i < cls->interface_count; i++)
        if (!cls->interfaces[i] || !cls->interfaces[i]->built) return 0;
    return 1;
}

// The body of every method trait of a class records the class (methods without a body have none).
static void record_method_owners(As3AbcFile *file, As3Class *cls, const As3TraitSpec *traits, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const As3TraitSpec *t = &traits[i];
        if (t->kind != AS3_TRAIT_METHOD && t->kind != AS3_TRAIT_GETTER && t->kind != AS3_TRAIT_SETTER) continue;
        As3MethodBody *body = file->methods[t->index].body;
        // The first owner stays: an initializer's body, or a body shared by several traits, keeps
        // the class it was given first.
        if (body && !body->owner_class) body->owner_class = cls;
    }
}

static int32_t build_class(As3AbcFile *file, uint32_t i) {
    As3Class *cls = file->classes[i];
    // Pairs the class info and the instance info of the same entry: the first describes the class
    // side, the second the instances. build_classes tests dep->built for classes that went through
    // here, so a 1 from this function has to mean that the class is marked built.
    As3ClassBuilder builder = {&file->class_infos[i], &file->instances[i]};
    if (!as3vm_init_class(file, file->vm, cls, &builder)) {
        // The layout has reported what is wrong; this report names the class it was wrong in.
        lumo_report(file->vm->player, LUMO_ERROR_LOAD, "Problem class was %n",
                    (void *)(uintptr_t)file->multinames[file->instances[i].name_index]);
        return 0;
    }
    // The object is made only after the layout has succeeded. fill_all_class_slots and
    // define_script later store it into the slots that name this class.
    lumo_new_class_object(file->vm, cls);
    record_method_owners(file, cls, file->instances[i].traits, file->instances[i].count);
    record_method_owners(file, cls, file->class_infos[i].traits, file->class_infos[i].count);
    return 1;
}

// Which of the block's entries a class record of its own is: an open-addressed map from record to entry.
typedef struct ClassIndex {
    // A null key marks a free slot. The entries array is not cleared, so an entry means something
    // only where its key is set.
    As3Class **keys;
    uint32_t *entries;
    uint32_t mask;
} ClassIndex;

static uint32_t class_slot(const ClassIndex *map, const As3Class *cls) {
    // Records are aligned to eight bytes, so the three lowest address bits are the same for all
    // and are shifted out before the multiplication spreads the rest.
    uint32_t h = (uint32_t)(((uintptr_t)cls >> 3) * 0x9E3779B1u);
    return h & map->mask;
}

static void class_index_init(As3AbcFile *file, ClassIndex *map, As3Class *const *records) {
    // A power of two, so that the mask can replace a division, and at least twice the class count:
    // 20 classes give 64 slots. As half the slots or more stay free, the probing loops here and in
    // class_entry are sure to meet an empty one.
    uint32_t capacity = 16;
    while (capacity < 2 * file->class_count) capacity *= 2;
    map->keys = (As3Class **)temp_alloc(file, 8 * (size_t)capacity);
    map->entries = (uint32_t *)temp_alloc(file, 4 * (size_t)capacity);
    map->mask = capacity - 1;
    memset(map->keys, 0, 8 * (size_t)capacity);
    for (uint32_t i = 0; i < file->class_count; i++) {
        if (!is_own_class(file, records, i)) continue;
        uint32_t slot = class_slot(map, file->classes[i]);
        while (map->keys[slot]) slot = (slot + 1) & map->mask;
        map->keys[slot] = file->classes[i];
        map->entries[slot] = i;
    }
}

// The entry of a class record of the block, or -1 for a class from elsewhere.
static int64_t class_entry(const ClassIndex *map, const As3Class *cls) {
    // The search may stop at the first free slot because entries are never removed from this map.
    // The result is 64 bits wide so that -1 differs from every 32-bit entry number.
    for (uint32_t slot = class_slot(map, cls); map->keys[slot]; slot = (slot + 1) & map->mask)
        if (map->keys[slot] == cls) return map->entries[slot];
    return -1;
}

// The block's own classes, each after its base and its interfaces: a depth-first walk over what each one
// waits for, so that the order costs one visit per class and a cycle is found where it closes. The entries
// are listed in the order they were built.
static int32_t build_classes(As3AbcFile *file, const ClassIndex *map, As3Class *const *records, uint32_t *order,
                             uint32_t *built) {
    uint32_t n = file->class_count;
    *built = 0;
    if (n == 0) return 1;
    uint8_t *state = (uint8_t *)temp_alloc(file, n);  // 0 waiting, 1 on the walk, 2 built
    uint32_t *stack = (uint32_t *)temp_alloc(file, 4 * (size_t)n);
    memset(state, 0, n);
    for (uint32_t i = 0; i < n; i++)
        if (!is_own_class(file, records, i)) state[i] = 2;
    // If entry 0 extends entry 2 and entry 2 extends entry 1, the walk pushes 0, 2 and 1 and
    // builds them in the order 1, 2, 0. The later roots 1 and 2 are then found in state 2 and
    // skipped.
    for (uint32_t root = 0; root < n; root++) {
        if (state[root] != 0) continue;
        uint32_t depth = 0;
        stack[depth++] = root;
        state[root] = 1;
        while (depth > 0) {
            uint32_t top = stack[depth - 1];
            As3Class *cls = file->classes[top];
            // The first dependency of this block that is not built yet.
            int64_t wait = -1;
            // Step 0 looks at the base and step k at interface k - 1, which is why the loop runs
            // up to and including interface_count. It ends at the first class that has to be
            // waited for.
            for (uint32_t k = 0; k <= cls->interface_count && wait < 0; k++) {
                As3Class *dep = k == 0 ? cls->base : cls->interfaces[k - 1];
                if (dep && !dep->built) wait = class_entry(map, dep);
            }
            if (wait >= 0) {
                // State 1 means that the class is already waiting further down the stack. With A
                // extending B and B extending A, the walk goes from A to B and meets A again; a
                // class that extends itself is caught in the same way.
                if (state[wait] == 1) return as3vm_verify_error(file, "Verification error: Circular dependency in class hierarchy");
                state[wait] = 1;
                // The waiting class stays on the stack below its dependency. When it is on top
                // again its dependencies are gone through from the start, and those built
                // meanwhile are passed over.
                stack[depth++] = (uint32_t)wait;
                continue;
            }
            if (!build_class(file, top)) return 0;
            state[top] = 2;
            order[(*built)++] = top;
            depth--;
        }
    }
    return 1;
}

// Class-typed slots of a traits record hold the class object of the class their trait names and become
// constants: the record's own class traits by their name, the inherited ones as the base has them.
static void fill_class_slots(As3AbcFile *file, As3Traits *t, const As3Traits *base, const As3TraitSpec *traits,
                             uint32_t count) {
    if (!t || !t->instance_template) return;
    for (uint32_t i = 0; i < count; i++) {
        if (traits[i].kind != AS3_TRAIT_CLASS || !traits[i].qname) continue;
        As3Value *ref = as3vm_table_find(t->property_hash, as3_qname_key(traits[i].qname));
        // The class may have been given a table entry that is not a slot reference, or one with a
        // negative number. Such an entry cannot be used as a slot index and is left alone.
        if (!ref || !as3_is_trait_ref(*ref) || as3_trait_ref_number(*ref) < 0) continue;
        uint32_t n = (uint32_t)as3_trait_ref_number(*ref);
        if (n >= t->slot_count || t->slots[n].state != AS3_SLOT_CLASS) continue;
        As3Class *cls = file->classes[traits[i].index];
        // The slot offset counts bytes from the start of the object, while the template begins
        // behind the object's head. A slot 16 bytes behind the head is therefore word 2 of the
        // template.
        t->instance_template[t->slots[n].offset / 8 - AS3_TRAIT_HEAD_WORDS] = cls->class_object ? cls->class_object : AS3_NULL;
        t->slots[n].state = AS3_SLOT_CONSTANT;
        as3vm_class_roots_changed(file->vm);
    }
    // Own slots became constants above, so the slots still in the class state in this range are
    // the inherited ones. Slot n of a subclass corresponds to slot n of its base, and the smaller
    // count keeps the index within both tables.
    uint32_t inherited = base && base->instance_template ? LUMO_MIN(base->slot_count, t->slot_count) : 0;
    for (uint32_t n = 0; n < inherited; n++) {
        if (t->slots[n].state != AS3_SLOT_CLASS) continue;
        uint32_t word = t->slots[n].offset / 8 - AS3_TRAIT_HEAD_WORDS;
        t->instance_template[word] = base->instance_template[base->slots[n].offset / 8 - AS3_TRAIT_HEAD_WORDS];
        // The state is copied with the value. The base has to be finished before this runs, or the
        // subclass would take over a slot that is still open.
        t->slots[n].state = base->slots[n].state;
    }
}

// The class-typed slots of a script object, stored from the class records once the object exists: the
// template of script traits is no collector root, so it keeps null where the classes' objects go.
static void store_script_class_slots(As3AbcFile *file, As3Value object, As3Traits *t, const As3TraitSpec *traits,
                                     uint32_t count) {
    As3Vm *vm = file->vm;
    for (uint32_t i = 0; i < count; i++) {
        if (traits[i].kind != AS3_TRAIT_CLASS || !traits[i].qname) continue;
        As3Value *ref = as3vm_table_find(t->property_hash, as3_qname_key(traits[i].qname));
        if (!ref || !as3_is_trait_ref(*ref) || as3_trait_ref_number(*ref) < 0) continue;
        uint32_t n = (uint32_t)as3_trait_ref_number(*ref);
        // No test of the slot's state here, unlike in fill_class_slots: define_script calls that
        // function first, and it has already turned these slots into constants.
        if (n >= t->slot_count) continue;
        As3Class *cls = file->classes[traits[i].index];
        As3TraitObject *o = as3_trait_object(object);
        // Written through lumo_gc_store and not by plain assignment, because the script object
        // lives on the collected heap and the collector has to learn of the new reference.
        lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + t->slots[n].offset),
                      cls->class_object ? cls->class_object : AS3_NULL);
        if (t->instance_template) t->instance_template[t->slots[n].offset / 8 - AS3_TRAIT_HEAD_WORDS] = AS3_NULL;
    }
}

// In build order, so that a base's slots are final before its subclasses copy them.
static void fill_all_class_slots(As3AbcFile *file, const uint32_t *order, uint32_t built) {
    As3Class *class_class = file->vm->core_classes[AS3_CORE_CLASS];
    for (uint32_t k = 0; k < built; k++) {
        uint32_t i = order[k];
        if (is_interface_info(&file->instances[i])) continue;
        As3Class *cls = file->classes[i];
        fill_class_slots(file, cls->instance_traits, cls->base ? cls->base->instance_traits : nullptr,
                         file->instances[i].traits, file->instances[i].count);
        // A class object is an instance of Class, so its inherited slots come from the instance
        // traits of Class and not from the class side of its base class.
        fill_class_slots(file, cls->class_traits, class_class ? class_class->instance_traits : nullptr,
                         file->class_infos[i].traits, file->class_infos[i].count);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scripts

static int32_t define_script(As3AbcFile *file, As3Class *const *records, As3ScriptInfo *s) {
    As3Vm *vm = file->vm;
    As3Class *script_class = vm->core_classes[AS3_CORE_SCRIPT_OBJECT];
    As3Traits *base = script_class ? script_class->instance_traits : nullptr;
    As3Traits *t = as3vm_build_traits(file, vm, base, s->trait_count, s->traits, nullptr, 1, 0, 1);
    if (!t) return 0;
    fill_class_slots(file, t, base, s->traits, s->trait_count);
    t->script_mark = 1;
    t->scope_chain = vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
    t->owner = script_class;

    // The current top of the root stack is kept for two uses: slot[0] is where the script object
    // can be read back after calls that may allocate, and the top is reset to it at the end. The
    // failure return above comes before the push, so it leaves the stack balanced.
    As3Value *slot = vm->root_top;
    As3Value script = lumo_new_instance(vm, t, 0);
    As3TraitObject *o = as3_trait_object(script);
    o->traits = t;
    o->table = t->property_hash;
    as3vm_root_push(vm, script);
    store_script_class_slots(file, slot[0], t, s->traits, s->trait_count);
    // The initializer runs when the script's definitions are first needed.
    if (base && base->hidden_count) as3vm_store_slot(vm, slot[0], 0, as3_method_value(&s->initializer->method));
    for (uint32_t i = 0; i < s->trait_count; i++) {
        const As3TraitSpec *trait = &s->traits[i];
        if (trait->kind == AS3_TRAIT_CLASS) {
            uint32_t index = (uint32_t)trait->index;
            // A class that existed before this block keeps the script that defined it, and its
            // name is not pointed at this one.
            if (!is_own_class(file, records, index)) continue;
            As3Class *cls = file->classes[index];
            // Under global_names a name leads to the script object that defines it and not to the
            // value itself, so that a lookup can get the script's initializer run first.
            if (as3_is_trait_object(vm->global_names)) as3vm_table_put_name(vm, vm->global_names, trait->qname, slot[0]);
            cls->defining_script = slot[0];
            as3vm_class_roots_changed(vm);  // the class record now holds a heap value the collector must visit
        } else if (trait->kind == AS3_TRAIT_CONST) {
            As3Class *type = layout_type_of(file, (uint32_t)trait->type_index);
            As3Value value = as3vm_trait_default_value(file, trait->value_kind, (uint32_t)trait->index, type);
            if (value == AS3_NONE) value = AS3_UNDEFINED;  // refused by the layout already
            as3vm_table_put_name(vm, vm->global_object, trait->qname, value);
        }
        // Package-level variables, constants and functions are read from their script object, after its
        // initializer has run: the value on the global object is only the default.
        if ((trait->kind == AS3_TRAIT_SLOT || trait->kind == AS3_TRAIT_CONST || trait->kind == AS3_TRAIT_FUNCTION) &&
            as3_is_trait_object(vm->global_names))
            as3vm_table_put_name(vm, vm->global_names, trait->qname, slot[0]);
        // Methods take another way than variables: the method value itself goes on the global
        // object, and no entry is made in global_names.
        if (trait->kind == AS3_TRAIT_METHOD) {
            as3vm_table_put_name(vm, vm->global_object, trait->qname, as3_method_value(&file->methods[trait->index].method));
        }
    }
    // Names may now resolve to this script: lookups cached earlier check again.
    as3vm_cache_names_changed(vm);
    // The last script of the block is the entry point, and only for a block that is to be run and
    // belongs to no library slot. The handle keeps the object reachable after the root below is
    // dropped.
    if (file->run_entry && file->library_slot < 0 && s == &file->scripts[file->script_count - 1])
        file->entry_script = as3vm_handle_alloc(vm, slot[0], 0);
    vm->root_top = slot;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The block

static int32_t decode_sections(As3AbcFile *file, AbcReader *r) {
    uint32_t minor = read_u16(r);
    uint32_t major = read_u16(r);
    // The two minor versions are compared one by one and not as a range: 46.16 and 46.18 are read,
    // 46.17 is refused.
    if (major != ABC_MAJOR || (minor != ABC_MINOR_FIRST && minor != ABC_MINOR_LAST))
        return as3vm_verify_error(file, "Verification error: AS3 version number not supported: %d.%d", (int32_t)major,
                                  (int32_t)minor);
    // The pools must be read in this order, both because the block has them so and because each
    // uses the ones before: namespaces need the strings, multinames need strings, namespaces and
    // sets.
    if (!read_numbers(file, r) || !read_strings(file, r) || !read_namespaces(file, r) || !read_multinames(file, r))
        return 0;
    if (failed(file) || !as3vm_read_method_infos(file, r) || failed(file)) return 0;
    if (!as3vm_read_metadata(file, r) || failed(file)) return 0;
    if (!as3vm_read_instances(file, r) || !as3vm_read_classes(file, r) || failed(file)) return 0;
    As3Class **records = (As3Class **)temp_alloc(file, 8 * (size_t)LUMO_MAX(file->class_count, 1u));
    // All names enter the class map first, then the pool's names are resolved to classes, then
    // bases and interfaces are taken from that result. Reading the bodies later depends on it as
    // well, since exception handlers look up their types.
    if (!define_classes(file, records) || !resolve_multiname_classes(file) || !resolve_bases(file, records)) return 0;
    if (!resolve_method_types(file)) return 0;
    if (!as3vm_read_scripts(file, r) || !as3vm_read_method_bodies(file, r) || failed(file)) return 0;
    // Tested once for all sections, and before any body is linked or verified: a field that was
    // read past the end is a made-up zero that may have passed its own check.
    if (r->overrun != 0) return as3vm_verify_error(file, "Verification error: ABC block is truncated (%s)", "end");
    if (!link_bodies(file)) return 0;
    ClassIndex map;
    class_index_init(file, &map, records);
    uint32_t *order = (uint32_t *)temp_alloc(file, 4 * (size_t)LUMO_MAX(file->class_count, 1u));
    uint32_t built = 0;
    if (!verify_bodies(file) || !assign_initializers(file, records) || !build_classes(file, &map, records, order, &built))
        return 0;
    // Waits until every class is built, because a slot may name a class that comes later in the
    // build order and had no class object while its holder was laid out.
    fill_all_class_slots(file, order, built);
    for (uint32_t i = 0; i < file->script_count; i++)
        if (!define_script(file, records, &file->scripts[i])) return 0;
    // Some limits report without returning 0, so the pending error has the last word.
    return !failed(file);
}

int32_t as3vm_abc_decode(As3AbcFile *file, const uint8_t *data, uint32_t length, int32_t library_slot) {
    As3Vm *vm = file->vm;
    file->library_slot = library_slot;
    file->temp = lumo_arena_create(TEMP_CHUNK, TEMP_CHUNK, vm->player->heap);
    if (!file->temp) lumo_raise(vm->player, LUMO_ERROR_OUT_OF_MEMORY);
    AbcReader reader = {data, data + length, 0};
    // A block whose tag the movie's end cut short is not read: its tail of zeros would only be refused
    // for what they happen to make.
    int32_t ok = file->cut ? as3vm_verify_error(file, "Verification error: ABC block is truncated (%s)",
                                                "the movie ends inside it")
                           : decode_sections(file, &reader);
    // The classes were entered in the class map early, so a failure in any later section leaves
    // them there half made, and they have to be marked before another block meets them.
    if (!ok) mark_classes_unfinished(file);
    // Runs after success as well as failure: the descriptions and work tables served only the
    // loading, and code that was not converted is of no more use.
    as3vm_abc_release(file);
    return ok;
}

void as3vm_abc_release(As3AbcFile *file) {
    // Ends what belongs to loading and leaves the rest: classes, method infos, bodies and pools
    // live in the player's arena and stay valid. The three description tables lie in the temporary
    // arena, so their pointers are cleared together with it.
    as3vm_verify_release(file);
    release_abc_code(file);
    if (file->temp) lumo_arena_destroy(file->temp);
    file->temp = nullptr;
    file->instances = nullptr;
    file->class_infos = nullptr;
    file->scripts = nullptr;
}
