// The ABC block loader: reads one block's constant pool, method infos, metadata, instance, class and script
// infos and method bodies into the file context, has every body verified and converted, lays out the
// block's classes and creates its scripts' objects and global definitions.
//
// Every index read from the block is checked against the table it names before it is used, every count
// against the bytes left in the block, so that a malformed block is refused with one report and never read
// out of step or out of bounds.
#include <stdarg.h>

#include "as3vm_abc.h"
#include "as3vm_verify.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "lumo_strings.h"

static const char k_constant_out_of_range[] = "Verification error: ConstantOutOfRange";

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
    Lumo *player = file->vm->player;
    // One report per player: what follows a first failure is its consequence.
    if (player->pending_error != 0) return 0;
    va_list args;
    va_start(args, format);
    lumo_report_v(player, LUMO_ERROR_LOAD, format, args);
    va_end(args);
    return 0;
}

static int32_t failed(const As3AbcFile *file) { return file->vm->player->pending_error != 0; }

// ---------------------------------------------------------------------------------------------------------
// Reading

typedef struct AbcReader {
    const uint8_t *at;
    const uint8_t *end;
    uint32_t overrun;  // bytes asked for past the end (read as zeros)
} AbcReader;

static inline uint8_t read_u8(AbcReader *r) {
    if (LUMO_LIKELY(r->at < r->end)) return *r->at++;
    r->overrun++;
    return 0;
}

static uint32_t read_u16(AbcReader *r) {
    uint32_t lo = read_u8(r);
    return lo | ((uint32_t)read_u8(r) << 8);
}

static uint32_t read_u30(AbcReader *r) {
    uint32_t value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7) {
        uint32_t byte = read_u8(r);
        value |= shift < 28 ? (byte & 0x7F) << shift : byte << 28;
        if (shift == 28 || !(byte & 0x80)) break;
    }
    return value;
}

uint32_t as3vm_abc_read_u30(const uint8_t *code, uint32_t position, uint32_t limit, uint32_t *out) {
    uint32_t value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7) {
        if (position >= limit) {
            *out = 0;
            return 0;
        }
        uint32_t byte = code[position++];
        value |= shift < 28 ? (byte & 0x7F) << shift : byte << 28;
        if (shift == 28 || !(byte & 0x80)) break;
    }
    *out = value;
    return position;
}

static uint32_t bytes_left(const AbcReader *r) { return (uint32_t)(r->end - r->at); }

// A count of entries of at least min_bytes each that cannot fit in what is left of the block is refused
// before anything is allocated for it.
static int32_t count_fits(As3AbcFile *file, const AbcReader *r, uint32_t count, uint32_t min_bytes,
                          const char *what) {
    if ((uint64_t)count * min_bytes <= bytes_left(r)) return 1;
    return as3vm_verify_error(file, "Verification error: ABC block is truncated (%s)", what);
}

// A pool count c announces c - 1 entries (0 and 1 both mean none).
static uint32_t pool_entries(uint32_t count) { return count > 0 ? count - 1 : 0; }

// ---------------------------------------------------------------------------------------------------------
// Memory

static void *temp_alloc(As3AbcFile *file, size_t size) {
    void *block = lumo_arena_alloc(file->temp, size == 0 ? 8 : size);
    if (!block) lumo_raise(file->vm->player, LUMO_ERROR_OUT_OF_MEMORY);
    return block;
}

// Zeroed load-time data of the block in the player's arena.
static void *file_alloc(As3AbcFile *file, size_t size, uint32_t category) {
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
    if (v >= SMALL_INT_CONSTANT_MIN && v <= SMALL_INT_CONSTANT_MAX) return as3_from_small_int(v);
    return permanent_number(file, (double)v);
}

static As3Value uint_constant(As3AbcFile *file, uint32_t v) {
    if (v <= (uint32_t)SMALL_INT_CONSTANT_MAX) return as3_from_small_int((int32_t)v);
    return permanent_number(file, (double)v);
}

static int32_t read_numbers(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "int constants")) return 0;
    file->int_count = LUMO_MAX(count, 1u);
    file->ints = (As3Value *)file_alloc(file, 8 * (size_t)file->int_count, LUMO_MEM_AS3_FILE_CONSTANT);
    for (uint32_t i = 1; i < count; i++) file->ints[i] = int_constant(file, (int32_t)read_u30(r));

    count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "uint constants")) return 0;
    file->uint_count = LUMO_MAX(count, 1u);
    file->uints = (As3Value *)file_alloc(file, 8 * (size_t)file->uint_count, LUMO_MEM_AS3_FILE_CONSTANT);
    for (uint32_t i = 1; i < count; i++) file->uints[i] = uint_constant(file, read_u30(r));

    count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 8, "double constants")) return 0;
    file->double_count = LUMO_MAX(count, 1u);
    file->doubles = (As3Value *)file_alloc(file, 8 * (size_t)file->double_count, LUMO_MEM_AS3_FILE_CONSTANT);
    file->doubles[0] = 0;
    for (uint32_t i = 1; i < count; i++) {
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
    if (lumo_translate_loadtime(vm->player, text, (int32_t)length, &translated, &translated_length)) {
        As3InternedString *s = as3vm_intern_string(vm, translated_length, translated, 1);
        lumo_free_loadtime_translation(vm->player, translated, translated_length);
        return s;
    }
    if (length == 0) return as3vm_intern_string(vm, 0, nullptr, 1);
    int32_t units = lumo_utf8_to_utf16(nullptr, 0, text, (int32_t)length, '?', 1);
    if (units <= 0) return as3vm_intern_string(vm, 0, nullptr, 1);
    lumo_char16 *buffer = (lumo_char16 *)temp_alloc(file, 2 * ((size_t)units + 1));
    units = lumo_utf8_to_utf16(buffer, units + 1, text, (int32_t)length, '?', 1);
    return as3vm_intern_string(vm, LUMO_MAX(units, 0), buffer, 1);
}

static int32_t read_strings(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "string constants")) return 0;
    file->string_count = LUMO_MAX(count, 1u);
    file->strings = (As3InternedString **)file_alloc(file, 8 * (size_t)file->string_count,
                                                     LUMO_MEM_AS3_FILE_CONSTANT_STRING);
    file->strings[0] = as3vm_intern_string(file->vm, 0, nullptr, 1);
    for (uint32_t i = 1; i < count; i++) {
        uint32_t length = read_u30(r);
        if (!count_fits(file, r, length, 1, "string constants")) return 0;
        file->strings[i] = string_constant(file, (const char *)r->at, length);
        r->at += length;
    }
    return 1;
}

// ABC namespace kind bytes to the machine's namespace kinds (0: not a namespace kind).
static uint32_t namespace_kind(uint32_t abc_kind) {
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
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 2, "namespace constants")) return 0;
    file->namespace_count = LUMO_MAX(count, 1u);
    file->namespaces = (As3Namespace **)file_alloc(file, 8 * (size_t)file->namespace_count,
                                                   LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    for (uint32_t i = 1; i < count; i++) {
        uint32_t abc_kind = read_u8(r);
        uint32_t name = read_u30(r);
        uint32_t kind = namespace_kind(abc_kind);
        if (kind == 0) return as3vm_verify_error(file, "Verification error: invalid namespace type %d", (int32_t)abc_kind);
        if (name >= file->string_count) return as3vm_verify_error(file, k_constant_out_of_range);
        file->namespaces[i] = as3vm_find_namespace(file->vm, kind, file->strings[name]);
    }

    count = read_u30(r);
    if (!count_fits(file, r, pool_entries(count), 1, "namespace sets")) return 0;
    file->namespace_set_count = LUMO_MAX(count, 1u);
    file->namespace_sets = (As3NamespaceSet **)file_alloc(file, 8 * (size_t)file->namespace_set_count,
                                                          LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    for (uint32_t i = 1; i < count; i++) {
        uint32_t n = read_u30(r);
        if (!count_fits(file, r, n, 1, "namespace sets")) return 0;
        As3NamespaceSet *set = (As3NamespaceSet *)file_alloc(file, 8 + 8 * (size_t)LUMO_MAX(n, 1u),
                                                             LUMO_MEM_AS3_FILE_CONSTANT_NAME);
        set->count = n;
        As3Namespace **ns = (As3Namespace **)((uint8_t *)set + 8);
        for (uint32_t k = 0; k < n; k++) {
            uint32_t index = read_u30(r);
            if (index == 0 || index >= file->namespace_count)
                return as3vm_verify_error(file, "Verification error: Namespace constant out of range");
            ns[k] = file->namespaces[index];
        }
        // Lookups try the public namespace first: it leads the set wherever the block listed it.
        for (uint32_t k = 1; k < n; k++) {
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

static As3Value runtime_name(As3AbcFile *file, As3InternedString *name, uint64_t ns) {
    As3RuntimeName *record = (As3RuntimeName *)file_alloc(file, sizeof(As3RuntimeName), LUMO_MEM_AS3_FILE_CONSTANT_NAME);
    record->name = name;
    record->ns = ns;
    return (As3Value)(uintptr_t)record + AS3_TAG_RUNTIME_NAME;
}

static int32_t is_qname_kind(uint32_t kind) { return kind == 0x07 || kind == 0x0D; }

// A TypeName constant (Vector.<T>): one parameter. Its base and parameter may come later in the pool (a
// real compiler writes them so), so that they are checked once the whole pool is read.
static int32_t read_type_name(As3AbcFile *file, AbcReader *r, As3Value *out) {
    uint32_t base = read_u30(r);
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 1, "multiname constants")) return 0;
    uint32_t parameter = 0;
    for (uint32_t k = 0; k < count; k++) parameter = read_u30(r);
    if (count != 1) return as3vm_verify_error(file, "Verification error: Malformed TypeName multiname");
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
        int32_t valid = t->base != 0 && t->base < file->multiname_count && t->parameter < file->multiname_count &&
                        t->parameter != i && is_qname_kind(file->multiname_kinds[t->base]);
        if (valid) {
            As3Value word = file->multinames[t->base];
            // A QName with namespace index 0 is a bare name (tagged + 3), not a QName record.
            valid = (word & AS3_TAG_MASK) == 0;
            if (valid) {
                const As3InternedString *name = ((const As3QName *)(uintptr_t)word)->name;
                valid = as3_interned_length(name) == 6 && memcmp(as3_interned_units(name), k_vector, sizeof k_vector) == 0;
            }
        }
        if (!valid) return as3vm_verify_error(file, "Verification error: Malformed TypeName multiname");
    }
    return 1;
}

static int32_t read_multinames(As3AbcFile *file, AbcReader *r) {
    As3Vm *vm = file->vm;
    uint32_t count = read_u30(r);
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
        file->multiname_kinds[i] = (uint8_t)kind;
        As3Value word = AS3_NAME_NONE;
        switch (kind) {
        case 0x07:  // QName
        case 0x0D: {
            uint32_t ns = read_u30(r);
            uint32_t name = read_u30(r);
            if (ns >= file->namespace_count || name >= file->string_count)
                return as3vm_verify_error(file, "Verification error: Multiname QName pool constant out of range");
            As3InternedString *local = file->strings[name];
            word = ns == 0 ? as3_interned_name(local) : (As3Value)(uintptr_t)as3vm_find_qname(vm, local, file->namespaces[ns], 1);
            break;
        }
        case 0x0F:  // RTQName
        case 0x10: {
            uint32_t name = read_u30(r);
            if (name >= file->string_count)
                return as3vm_verify_error(file, "Verification error: Multiname RTName constant out of range");
            word = runtime_name(file, file->strings[name], AS3_RUNTIME_NS_FROM_STACK);
            break;
        }
        case 0x11:  // RTQNameL
        case 0x12:
            word = runtime_name(file, nullptr, AS3_RUNTIME_NS_FROM_STACK);
            break;
        case 0x09:  // Multiname
        case 0x0E: {
            uint32_t name = read_u30(r);
            uint32_t set = read_u30(r);
            if (name >= file->string_count || set == 0 || set >= file->namespace_set_count)
                return as3vm_verify_error(file, "Verification error: Multiname pool constant out of range");
            word = as3vm_make_multiname(vm, file->strings[name], file->namespace_sets[set], 1);
            break;
        }
        case 0x1B:  // MultinameL
        case 0x1C: {
            uint32_t set = read_u30(r);
            if (set == 0 || set >= file->namespace_set_count)
                return as3vm_verify_error(file, "Verification error: Multiname pool constant out of range");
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
    return check_type_names(file);
}

int32_t as3vm_abc_pool_value(const As3AbcFile *file, uint32_t pool, uint32_t index, As3Value *out) {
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
    case AS3_POOL_NAMESPACE: *out = index == 0 ? AS3_NULL : as3_from_object(file->namespaces[index]); break;
    default: *out = file->multinames[index]; break;
    }
    return 1;
}

// The ABC constant of a slot default or an optional parameter, by constant kind (for the class layout's
// default values). 0 for a kind that is no constant or an index outside its pool.
static int32_t abc_constant(As3AbcFile *file, uint32_t kind, uint32_t index, As3Value *out) {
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

static int32_t read_method_infos(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 4, "method infos")) return 0;
    file->method_count = count;
    file->methods = (As3MethodInfo *)file_alloc(file, sizeof(As3MethodInfo) * (size_t)count, LUMO_MEM_AS3_FILE_METHOD_INFO);
    for (uint32_t i = 0; i < count; i++) {
        As3MethodInfo *m = &file->methods[i];
        m->method.header.kind = AS3_KIND_METHOD;
        m->method.header.gc = AS3_GC_PERMANENT;
        m->method.header.extra = AS3_METHOD_COMPILED;
        m->method.info = m;
        uint32_t params = read_u30(r);
        if (params > PARAMETER_LIMIT)
            return as3vm_verify_error(file, "Verification error: Method cannot have more than 255 parameters (had %d)",
                                      (int32_t)params);
        m->param_count = (uint8_t)params;
        m->return_type_index = read_u30(r);
        m->param_type_indices = (uint32_t *)file_alloc(file, 4 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMTYPES);
        m->param_types = (As3Class **)file_alloc(file, 8 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMTYPES);
        for (uint32_t p = 0; p < params; p++) {
            m->param_type_indices[p] = read_u30(r);
            if (m->param_type_indices[p] >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        }
        m->name_index = read_u30(r);
        m->flags = read_u8(r);
        if (m->return_type_index >= file->multiname_count || m->name_index >= file->string_count)
            return as3vm_verify_error(file, k_constant_out_of_range);
        if (m->flags & AS3_METHOD_HAS_OPTIONAL) {
            uint32_t options = read_u30(r);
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
                m->optional_indices[o] = read_u30(r);
                m->optional_kinds[o] = read_u8(r);
            }
        }
        if (m->flags & AS3_METHOD_HAS_PARAM_NAMES) {
            m->param_names = (uint32_t *)file_alloc(file, 4 * (size_t)params, LUMO_MEM_AS3_FILE_METHOD_PARAMNAMES);
            for (uint32_t p = 0; p < params; p++) {
                m->param_names[p] = read_u30(r);
                if (m->param_names[p] >= file->string_count) return as3vm_verify_error(file, k_constant_out_of_range);
            }
        }
    }
    return 1;
}

static int32_t read_metadata(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 2, "metadata")) return 0;
    file->metadata_count = count;
    file->metadata = (As3MetadataInfo *)file_alloc(file, sizeof(As3MetadataInfo) * (size_t)count, LUMO_MEM_AS3_FILE_METADATA);
    for (uint32_t i = 0; i < count; i++) {
        As3MetadataInfo *m = &file->metadata[i];
        m->name_index = read_u30(r);
        m->item_count = read_u30(r);
        if (!count_fits(file, r, m->item_count, 2, "metadata")) return 0;
        m->items = (uint32_t *)file_alloc(file, 8 * (size_t)m->item_count, LUMO_MEM_AS3_FILE_METADATA);
        for (uint32_t k = 0; k < 2 * m->item_count; k++) m->items[k] = read_u30(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Traits

static int32_t read_trait(As3AbcFile *file, AbcReader *r, As3TraitSpec *t) {
    uint32_t name = read_u30(r);
    if (name == 0) return as3vm_verify_error(file, "Verification error: trait name was 0");
    if (name >= file->multiname_count) return as3vm_verify_error(file, "Verification error: trait name out of range");
    As3Value word = file->multinames[name];
    if (!is_qname_kind(file->multiname_kinds[name]) || (word & AS3_TAG_MASK) != 0)
        return as3vm_verify_error(file, "Verification error: trait name not qname");
    t->qname = (As3QName *)(uintptr_t)word;
    uint32_t kind_byte = read_u8(r);
    t->kind = (uint8_t)(kind_byte & 0x0F);
    t->attributes = (uint8_t)(kind_byte >> 4);
    switch (t->kind) {
    case AS3_TRAIT_SLOT:
    case AS3_TRAIT_CONST:
        t->id = read_u30(r);
        t->type_index = read_u30(r);
        t->index = read_u30(r);
        if (t->index != 0) t->value_kind = read_u8(r);
        if (t->type_index >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    case AS3_TRAIT_METHOD:
    case AS3_TRAIT_GETTER:
    case AS3_TRAIT_SETTER:
    case AS3_TRAIT_FUNCTION:
        t->id = read_u30(r);
        t->index = read_u30(r);
        if (t->index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    case AS3_TRAIT_CLASS:
        t->id = read_u30(r);
        t->index = read_u30(r);
        if (t->index >= file->class_count) return as3vm_verify_error(file, k_constant_out_of_range);
        break;
    default:
        return as3vm_verify_error(file, "Verification error: unknown trait kind %d", (int32_t)t->kind);
    }
    if (t->attributes & 0x04) {  // metadata: read and dropped
        uint32_t n = read_u30(r);
        if (!count_fits(file, r, n, 1, "trait metadata")) return 0;
        for (uint32_t k = 0; k < n; k++) read_u30(r);
    }
    return 1;
}

// A trait list into an array of the given arena (the player's for bodies, the temporary one otherwise).
static int32_t read_traits(As3AbcFile *file, AbcReader *r, uint32_t *out_count, As3TraitSpec **out, int32_t permanent) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 3, "traits")) return 0;
    size_t bytes = sizeof(As3TraitSpec) * (size_t)count;
    As3TraitSpec *traits = permanent ? (As3TraitSpec *)file_alloc(file, bytes, LUMO_MEM_AS3_FILE_CLASS_SCRIPTTRAIT)
                                     : (As3TraitSpec *)temp_alloc(file, bytes);
    memset(traits, 0, bytes);
    *out_count = count;
    *out = traits;
    for (uint32_t i = 0; i < count; i++)
        if (!read_trait(file, r, &traits[i])) return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Instances, classes and scripts

static int32_t read_instances(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    // Each class has an instance info and a class info, four bytes at the least together.
    if (!count_fits(file, r, count, 4, "classes")) return 0;
    file->class_count = count;
    file->classes = (As3Class **)file_alloc(file, 8 * (size_t)count, LUMO_MEM_AS3_FILE_CLASS_CLASS);
    file->instances = (As3InstanceDescription *)temp_alloc(file, sizeof(As3InstanceDescription) * (size_t)count);
    memset(file->instances, 0, sizeof(As3InstanceDescription) * (size_t)count);
    for (uint32_t i = 0; i < count; i++) {
        As3InstanceDescription *d = &file->instances[i];
        d->name_index = read_u30(r);
        d->base_index = read_u30(r);
        d->flags = read_u8(r);
        if (d->base_index >= file->multiname_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (d->flags & AS3_INSTANCE_PROTECTED_NS) {
            d->protected_ns_index = read_u30(r);
            if (d->protected_ns_index == 0 || d->protected_ns_index >= file->namespace_count)
                return as3vm_verify_error(file, "Verification error: Namespace constant out of range");
        }
        uint32_t interfaces = read_u30(r);
        // The count is kept in a byte: a longer list would be read out of step.
        if (interfaces > INTERFACE_LIMIT)
            return as3vm_verify_error(file, "Verification error: Class implements more than 255 interfaces");
        d->interface_count = interfaces;
        d->interface_indices = (uint32_t *)temp_alloc(file, 4 * (size_t)interfaces);
        for (uint32_t k = 0; k < interfaces; k++) {
            d->interface_indices[k] = read_u30(r);
            if (d->interface_indices[k] == 0 || d->interface_indices[k] >= file->multiname_count)
                return as3vm_verify_error(file, k_constant_out_of_range);
        }
        d->initializer_index = read_u30(r);
        if (d->initializer_index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!read_traits(file, r, &d->count, &d->traits, 0)) return 0;
        d->capacity = d->count;
    }
    return 1;
}

static int32_t read_classes(As3AbcFile *file, AbcReader *r) {
    uint32_t count = file->class_count;
    file->class_infos = (As3ClassDescription *)temp_alloc(file, sizeof(As3ClassDescription) * (size_t)LUMO_MAX(count, 1u));
    memset(file->class_infos, 0, sizeof(As3ClassDescription) * (size_t)LUMO_MAX(count, 1u));
    for (uint32_t i = 0; i < count; i++) {
        As3ClassDescription *d = &file->class_infos[i];
        d->initializer_index = read_u30(r);
        if (d->initializer_index >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!read_traits(file, r, &d->count, &d->traits, 0)) return 0;
        d->capacity = d->count;
    }
    return 1;
}

static int32_t read_scripts(As3AbcFile *file, AbcReader *r) {
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 2, "scripts")) return 0;
    file->script_count = count;
    file->scripts = (As3ScriptInfo *)temp_alloc(file, sizeof(As3ScriptInfo) * (size_t)LUMO_MAX(count, 1u));
    memset(file->scripts, 0, sizeof(As3ScriptInfo) * (size_t)LUMO_MAX(count, 1u));
    for (uint32_t i = 0; i < count; i++) {
        As3ScriptInfo *s = &file->scripts[i];
        s->initializer_index = read_u30(r);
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
    uint32_t count = read_u30(r);
    if (count > BODY_LIMIT) {
        as3vm_verify_error(file, "Verification error: Method has more than 64K exception handlers");
        return 0;
    }
    if (!count_fits(file, r, count, 5, "exception handlers")) return 0;
    body->exception_count = (uint16_t)count;
    body->exceptions = (As3ExceptionEntry *)file_alloc(file, sizeof(As3ExceptionEntry) * (size_t)count,
                                                       LUMO_MEM_AS3_FILE_METHOD_EXCEPTION);
    for (uint32_t i = 0; i < count; i++) {
        As3ExceptionEntry *e = &body->exceptions[i];
        e->from = read_u30(r);
        e->to = read_u30(r);
        e->target = read_u30(r);
        e->type_index = read_u30(r);
        uint32_t name = read_u30(r);
        if (e->type_index >= file->multiname_count || name >= file->multiname_count)
            return as3vm_verify_error(file, k_constant_out_of_range);
        e->type_name = e->type_index ? file->multinames[e->type_index] : 0;
        e->var_name = name ? file->multinames[name] : 0;
    }
    return 1;
}

static int32_t read_method_bodies(As3AbcFile *file, AbcReader *r) {
    Lumo *player = file->vm->player;
    uint32_t count = read_u30(r);
    if (!count_fits(file, r, count, 8, "method bodies")) return 0;
    file->bodies = (As3MethodBody *)file_alloc(file, sizeof(As3MethodBody) * (size_t)count, LUMO_MEM_AS3_FILE_METHOD_BODY);
    for (uint32_t i = 0; i < count; i++) {
        As3MethodBody *body = &file->bodies[i];
        uint32_t method = read_u30(r);
        uint32_t max_stack = read_u30(r);
        uint32_t locals = read_u30(r);
        uint32_t init_scope = read_u30(r);
        uint32_t max_scope = read_u30(r);
        uint32_t code_length = read_u30(r);
        if (method >= file->method_count) return as3vm_verify_error(file, k_constant_out_of_range);
        if (!count_fits(file, r, code_length, 1, "method body")) return 0;
        check_body_limits(file, max_stack, locals, init_scope, max_scope, code_length);
        file->body_count = i + 1;  // bodies counted so far own their code block
        body->info = &file->methods[method];
        body->max_stack = (uint16_t)LUMO_MIN(max_stack, (uint32_t)BODY_LIMIT);
        body->local_count = (uint16_t)LUMO_MIN(locals, (uint32_t)BODY_LIMIT);
        body->init_scope = (uint8_t)LUMO_MIN(init_scope, (uint32_t)SCOPE_LIMIT);
        body->max_scope = (uint8_t)LUMO_MIN(max_scope, (uint32_t)SCOPE_LIMIT);
        body->code_length = (uint16_t)LUMO_MIN(code_length, (uint32_t)BODY_LIMIT);
        body->abc_code = (uint8_t *)lumo_alloc(player, player, LUMO_MAX(body->code_length, 1u), LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
        memcpy(body->abc_code, r->at, body->code_length);
        r->at += code_length;
        if (!read_exceptions(file, r, body)) return 0;
        uint32_t traits = 0;
        if (!read_traits(file, r, &traits, &body->traits, 1)) return 0;
        if (traits > BODY_LIMIT) as3vm_verify_error(file, "Verification error: Method has more than 64K private traits");
        body->trait_count = (uint16_t)LUMO_MIN(traits, (uint32_t)BODY_LIMIT);
    }
    return 1;
}

// The ABC code of bodies that were never converted goes back to the heap.
static void release_abc_code(As3AbcFile *file) {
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
        m->return_type = file->multiname_classes[m->return_type_index];
        for (uint32_t p = 0; p < m->param_count; p++) m->param_types[p] = file->multiname_classes[m->param_type_indices[p]];
        for (uint32_t o = 0; o < m->optional_count; o++) {
            As3Value value = AS3_UNDEFINED;
            if (!abc_constant(file, m->optional_kinds[o], m->optional_indices[o], &value))
                return as3vm_verify_error(file, "Verification error: invalid constant");
            m->optional_values[o] = value;
        }
    }
    return 1;
}

static void link_bodies(As3AbcFile *file) {
    for (uint32_t i = 0; i < file->body_count; i++) {
        As3MethodBody *body = &file->bodies[i];
        As3MethodInfo *m = body->info;
        m->body = body;
        m->method.body = body;
        m->method.entry = nullptr;  // the interpreter's entry, once it exists
    }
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
// The block

static int32_t decode_sections(As3AbcFile *file, AbcReader *r) {
    uint32_t minor = read_u16(r);
    uint32_t major = read_u16(r);
    if (major != ABC_MAJOR || (minor != ABC_MINOR_FIRST && minor != ABC_MINOR_LAST))
        return as3vm_verify_error(file, "Verification error: AS3 version number not supported: %d.%d", (int32_t)major,
                                  (int32_t)minor);
    if (!read_numbers(file, r) || !read_strings(file, r) || !read_namespaces(file, r) || !read_multinames(file, r))
        return 0;
    if (failed(file) || !read_method_infos(file, r) || failed(file)) return 0;
    if (!read_metadata(file, r) || failed(file)) return 0;
    if (!read_instances(file, r) || !read_classes(file, r) || failed(file)) return 0;
    if (!resolve_method_types(file)) return 0;
    if (!read_scripts(file, r) || !read_method_bodies(file, r) || failed(file)) return 0;
    if (r->overrun != 0) return as3vm_verify_error(file, "Verification error: ABC block is truncated (%s)", "end");
    link_bodies(file);
    if (!verify_bodies(file)) return 0;
    return !failed(file);
}

int32_t as3vm_abc_decode(As3AbcFile *file, const uint8_t *data, uint32_t length, int32_t library_slot) {
    As3Vm *vm = file->vm;
    file->library_slot = library_slot;
    file->temp = lumo_arena_create(TEMP_CHUNK, TEMP_CHUNK, vm->player->heap);
    if (!file->temp) lumo_raise(vm->player, LUMO_ERROR_OUT_OF_MEMORY);
    AbcReader reader = {data, data + length, 0};
    int32_t ok = decode_sections(file, &reader);
    as3vm_verify_release(file);
    release_abc_code(file);
    lumo_arena_destroy(file->temp);
    file->temp = nullptr;
    file->instances = nullptr;
    file->class_infos = nullptr;
    file->scripts = nullptr;
    return ok;
}
