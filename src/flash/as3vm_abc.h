// The ABC block loader: one block of script code read from memory into the file context (constant pool
// turned into the machine's values and names, method infos, bodies, class records), its bodies verified
// and converted, its classes laid out and its scripts' objects and global definitions created.
//
// Failures are reported with 406 (which also becomes the player's pending error) once per player: a block
// that went on reading after a report is still refused because the error is pending.
#ifndef AS3VM_ABC_H
#define AS3VM_ABC_H

#include "as3vm_access.h"
#include "as3vm_class.h"

struct As3TraitSpec;

// ---- method infos and bodies ----

// ABC method flags.
enum {
    AS3_METHOD_NEED_ARGUMENTS = 0x01,
    AS3_METHOD_NEED_ACTIVATION = 0x02,
    AS3_METHOD_NEED_REST = 0x04,
    AS3_METHOD_HAS_OPTIONAL = 0x08,
    AS3_METHOD_SET_DXNS = 0x40,
    AS3_METHOD_HAS_PARAM_NAMES = 0x80
};

// One method of a block (player arena). Its As3Method record comes first, so that the record of a
// compiled method leads back to its info (method.info) and the info to its record.
typedef struct As3MethodInfo {
    As3Method method;               // kind 16, compiled; body and call entry once the bodies are read
    struct As3MethodBody *body;     // null for a method without a body (interface and native methods)
    uint32_t *param_type_indices;   // multiname index per parameter
    As3Class **param_types;         // the class of each parameter's type, or null (untyped or unknown)
    uint32_t return_type_index;
    As3Class *return_type;
    As3QName *name;                 // set by the class layout when a trait names the method
    uint32_t name_index;            // string index
    uint8_t param_count;
    uint8_t flags;                  // AS3_METHOD_*
    uint8_t optional_count;
    uint8_t reserved;
    uint8_t *optional_kinds;        // ABC constant kind of each optional value
    uint32_t *optional_indices;     // constant index of each optional value
    As3Value *optional_values;      // the resolved default values (the last optional_count parameters)
    uint32_t *param_names;          // string index per parameter (flag 0x80 only)
} As3MethodInfo;

// One entry of a body's exception table. From, to and target are ABC byte offsets until the body is
// converted, unit indices afterwards.
typedef struct As3ExceptionEntry {
    uint32_t from;
    uint32_t to;
    uint32_t target;
    uint32_t type_index;  // multiname index of the caught type (0 = any)
    As3Value var_name;    // the catch variable's name operand (a QName), or 0 for none
    As3Class *type;       // the caught type's class; null for any type, and for a type that names no class
    As3Value type_name;   // the caught type's name operand (0 for any)
} As3ExceptionEntry;

// One method body (player arena).
typedef struct As3MethodBody {
    As3MethodInfo *info;
    As3Class *owner_class;      // the class whose initializer or method this is, or null
    uint16_t max_stack;
    uint16_t local_count;
    uint16_t code_length;       // ABC bytes until converted, then 16-bit units (the final returnvoid included)
    uint8_t init_scope;
    uint8_t max_scope;
    uint16_t exception_count;
    uint16_t trait_count;
    uint16_t constant_count;    // entries of the constant table
    uint8_t needs_activation;   // the code creates an activation object (newactivation)
    uint8_t has_code;           // 1 once verified and converted; 0 for a body that failed
    uint8_t *abc_code;          // the ABC code (heap, category "lumo/load/growabletemp") until converted
    uint16_t *code;             // the converted code
    As3Value *constants;        // the constant table: 8-byte entries the operand units index
    As3ExceptionEntry *exceptions;
    struct As3TraitSpec *traits;
    As3Traits *activation_traits;
    // What frame set-up needs of the body, worked out when it first runs (as3vm_prepare_body).
    uint8_t prepared;
    uint8_t setup_flags;    // AS3_SETUP_*
    uint8_t return_check;   // the quick test of the declared return type (AS3_TYPE_CHECK_*)
    uint8_t reserved_setup;
    uint32_t frame_words;   // value-stack words of a frame: operand area, registers, scopes, the chain slot
    uint64_t param_checks;  // the quick test of each declared parameter type, 4 bits each (the first 16)
    // The registers after this and the parameters that some path may read before it writes them (bit r;
    // bit 63 stands for register 63 and every one after it); when there is any, frame set-up makes the
    // registers after the parameters undefined, else 0. The verifier works it out.
    uint64_t unwritten_reads;
    As3Value frame_fill;  // what frame set-up fills a frame with: undefined when there is any such read, else 0
} As3MethodBody;

// ---- the file context ----

// Metadata entries of a block: read and kept; nothing else uses them.
typedef struct As3MetadataInfo {
    uint32_t name_index;
    uint32_t item_count;
    uint32_t *items;  // key, value index pairs
} As3MetadataInfo;

typedef struct As3ScriptInfo {
    uint32_t initializer_index;
    uint32_t trait_count;
    As3TraitSpec *traits;
    As3MethodInfo *initializer;
} As3ScriptInfo;

// A TypeName constant (Vector.<T>): laid out like a QName with a hash of 0 and no name, so that it is
// never mistaken for one; the class of its multiname is the Vector class of its parameter's class. Base
// and parameter may stand before or after it in the pool.
typedef struct As3AbcTypeName {
    uint32_t hash;       // 0
    uint32_t reserved;
    As3InternedString *name;  // null
    uint64_t parameter;  // the parameter's multiname index
    uint64_t base;       // the base's multiname index
} As3AbcTypeName;

// Run-time multiname operands (As3RuntimeName of the access layer) are tagged + 2.
enum { AS3_TAG_RUNTIME_NAME = 2 };
static inline int32_t as3_is_runtime_name(As3Value word) { return (word & 3) == AS3_TAG_RUNTIME_NAME; }
static inline As3RuntimeName *as3_runtime_name(As3Value word) { return (As3RuntimeName *)(uintptr_t)(word - 2); }

typedef struct As3AbcFile {
    struct As3AbcFile *next;  // the list of files of the player or of one library slot
    As3Vm *vm;
    int32_t library_slot;     // -1 for the movie's own blocks

    // Constant pool: counts include entry 0, which holds the default.
    uint32_t int_count;
    uint32_t uint_count;
    uint32_t double_count;
    uint32_t string_count;
    uint32_t namespace_count;
    uint32_t namespace_set_count;
    uint32_t multiname_count;
    As3Value *ints;            // small integers or permanent Numbers
    As3Value *uints;
    As3Value *doubles;         // permanent Numbers
    As3InternedString **strings;
    As3Namespace **namespaces;          // entry 0 null
    As3NamespaceSet **namespace_sets;   // entry 0 null
    As3Value *multinames;      // name operands; entry 0 the none name
    uint8_t *multiname_kinds;  // ABC kind byte of each multiname
    As3Class **multiname_classes;  // the class each QName or TypeName constant names, else null
    uint8_t *type_name_looked_up;  // the converter resolved this index once (through the class map)

    // Sections.
    uint32_t method_count;
    As3MethodInfo *methods;
    uint32_t metadata_count;
    As3MetadataInfo *metadata;
    uint32_t class_count;
    As3Class **classes;        // one per instance info: this block's record, or the class that existed
    As3InstanceDescription *instances;  // temporary arena
    As3ClassDescription *class_infos;   // temporary arena
    uint32_t script_count;
    As3ScriptInfo *scripts;             // temporary arena
    uint32_t body_count;
    As3MethodBody *bodies;

    int32_t run_entry;           // the movie's block whose last script starts with the movie
    int32_t cut;                 // the movie ends inside the block's tag (its tail reads as zeros)
    As3Value *entry_script;      // that script's object (a strong handle) until it has run

    LumoArena *temp;  // the block's temporary arena while it loads
    void *verify_work;          // the verifier's working memory, kept between the bodies of the block
    size_t verify_work_bytes;
} As3AbcFile;

// ---- interfaces ----

// Decodes one block of length bytes into a zeroed file context: 1, or 0 after a 406 report. Reading past
// the end of the block yields zero bytes.
int32_t as3vm_abc_decode(As3AbcFile *file, const uint8_t *data, uint32_t length, int32_t library_slot);
// Frees what a decode holds only while it runs (its temporary arena, ABC code not yet converted, the
// verifier's memory); decoding does it itself, and a decode cut short by out of memory leaves it to the
// destruction of the machine.
void as3vm_abc_release(As3AbcFile *file);

// The ABC variable-length unsigned number at code[position]: up to five bytes of seven bits, least
// significant first; the fifth byte's eight bits land at bit 28 (bits beyond 32 dropped). Returns the
// position after it, or 0 when it does not end before limit (the value is then 0).
static inline uint32_t as3vm_abc_read_u30(const uint8_t *code, uint32_t position, uint32_t limit, uint32_t *out) {
    if (LUMO_LIKELY(position < limit && code[position] < 0x80)) {
        *out = code[position];
        return position + 1;
    }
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

// Reports a load or verification failure with 406 on the file's player (once per player: nothing is
// reported while an error is pending). Returns 0.
int32_t as3vm_verify_error(As3AbcFile *file, const char *format, ...);

// The constant pools, and the value of one entry: small integers or Numbers, Numbers, interned Strings,
// namespaces (null for entry 0), name operands. 0 when the index lies outside the pool.
enum As3AbcPool { AS3_POOL_INT, AS3_POOL_UINT, AS3_POOL_DOUBLE, AS3_POOL_STRING, AS3_POOL_NAMESPACE, AS3_POOL_MULTINAME };
int32_t as3vm_abc_pool_value(const As3AbcFile *file, uint32_t pool, uint32_t index, As3Value *out);

// The class a multiname constant names, or null: QNames and TypeNames as resolved when the block was read,
// other names looked up in the class map once and remembered.
As3Class *as3vm_abc_class_of_name(As3AbcFile *file, uint32_t index);

// 1 when every interface of the class, and recursively theirs, is built.
int32_t as3vm_interfaces_built(const As3Class *cls);

#endif
