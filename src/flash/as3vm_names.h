// Names of the virtual machine: interned strings (one String per distinct UTF-16 text), namespaces,
// qualified names (one per name and namespace) and multinames (a name with a namespace set, expanded lazily
// into the QNames it can denote). Records are unique per VM and compared by pointer.
//
// Names of ABC blocks, of the built-in classes and of the host are permanent (in the arena). A name that
// script code makes from a String at run time (a dynamic property key, a Dictionary key) is a run-time name:
// its record, with the QNames made of it, comes from the VM's pool of name blocks on the player's heap, and
// it goes back there once marking found nothing holding it. What holds one: a String value of the record
// itself, a String that shares its text (interning switched the String to the record's text), a property
// table with one of its QNames as a key (such a table carries AS3_TABLE_HEAP_NAMES and marking follows its
// keys), the error context and the temporary name lists. The intern table holds run-time names weakly; a
// permanent interning of the same text makes the record permanent in place ("pins" it). Native code that
// keeps a run-time name across anything that may collect keeps a String of it on the root stack, as it
// would an object.
//
// Name operands are words in one of these forms: an untagged As3QName address; an As3Multiname (or an
// As3TempNameList, which has the layout of an expanded multiname) address plus 1, the word 1 alone being the
// none name; an interned string address plus 3 (a bare local name, in any namespace).
#ifndef AS3VM_NAMES_H
#define AS3VM_NAMES_H

#include "as3vm.h"

// ---- namespace kinds ----
enum As3NamespaceKind {
    AS3_NS_INVALID = 0,
    AS3_NS_PUBLIC = 2,  // public or package
    AS3_NS_PACKAGE_INTERNAL = 3,
    AS3_NS_PROTECTED = 4,
    AS3_NS_EXPLICIT = 5,
    AS3_NS_STATIC_PROTECTED = 6,
    AS3_NS_PRIVATE = 7,  // never shared
    AS3_NS_ANY = 255     // lookup only: the first namespace of the URI
};

// ---- records ----

// An interned string: a String object whose character record is embedded at a fixed place, so that a
// character block marked 'c' leads back to its interned string. A run-time name's record and its text carry
// the colours of an old object (marking shades them as leaves); a permanent one's carry 48.
typedef struct As3InternedString {
    As3ObjectHeader header;         // kind 8, extra 'X', 16-bit fields 0; GC flags permanent or old
    As3Value chars;                 // the embedded character record, tagged
    As3Namespace *namespaces;       // head of the chain of namespaces with this URI
    uint64_t qname_cache;           // 0: no key uses this name; 1: several QNames do; else the one QName
    uint32_t hash;                  // (player generator << 16) + intern counter at creation
    uint32_t flags;                 // AS3_NAME_HEAP
    As3Chars text;                  // kind 1, extra 'c', spare byte the As3StringCode; GC flags as the header's
} As3InternedString;
static_assert(offsetof(As3InternedString, text) == 40, "the character record sits 40 bytes in");

typedef struct As3QName {
    uint32_t hash;  // (player generator << 16) + QName table counter at creation
    uint32_t flags;  // AS3_QNAME_HEAP
    As3InternedString *name;
    As3Namespace *ns;
} As3QName;
static_assert(offsetof(As3QName, hash) == 0, "the hash comes first, as for every name record");

// A further QName of a run-time name, on its list (a block of the name pool).
typedef struct As3HeapQName {
    As3QName qname;
    struct As3HeapQName *next;
} As3HeapQName;

// A run-time name's block: the first QName made of it (namespace null while none), the list of the others,
// then the record.
typedef struct As3HeapName {
    As3QName qname;
    As3HeapQName *more;
    As3InternedString string;
} As3HeapName;
static_assert(offsetof(As3HeapName, string) == 32, "a run-time name's record follows its QNames");

typedef struct As3NamespaceSet {
    uint32_t count;
    uint32_t reserved;
    As3Namespace *ns[1];  // count entries; the public namespace of the empty URI first when present
} As3NamespaceSet;

// Multinames and temporary name lists carry a permanent-looking header so that a tagged word of either,
// met in a traced slot, is left alone by the collector; the header's count field is the state word.
typedef struct As3Multiname {
    As3ObjectHeader header;  // kind 0, permanent flags, extra 'M'; count: -1 unexpanded, else the candidates
    As3InternedString *name;
    As3NamespaceSet *set;
    uint64_t expanded_at;     // vm->namespaced_qnames when the candidates were found
    As3QName *candidates[1];  // room for one per namespace of the set
} As3Multiname;

// After a list's header: the list kept before it (tagged + 1, or 0) and the value-stack mark of the frame
// whose resolution made it.
typedef struct As3TempNameLink {
    As3Value older;
    uintptr_t stack_mark;
} As3TempNameLink;

typedef struct As3TempNameList {
    As3ObjectHeader header;  // as an expanded multiname, extra 'T'; count: the QNames
    As3TempNameLink link;
    uint64_t spare;
    As3QName *qnames[1];
} As3TempNameList;
static_assert(offsetof(As3TempNameList, qnames) == offsetof(As3Multiname, candidates),
              "a name list reads as an expanded multiname");

enum {
    AS3_NAME_HEAP = 1,    // flags of an interned string: the record is a block of the name pool (made at run time)
    AS3_NAME_PINNED = 2,  // and it was made permanent since
    AS3_QNAME_HEAP = 1,   // flags of a QName: its name's record is a block of the name pool
    // and it is or was a key of a class prototype's table (never cleared): a name without it is on no
    // prototype, so a lookup that missed an object's own table need not walk the object's prototypes
    AS3_QNAME_ON_PROTOTYPE = 2,
    // the extra byte of a property table (beside sealed 1 and shared 2): a key was a QName of a run-time
    // name, so marking follows the keys to their names
    AS3_TABLE_HEAP_NAMES = 4,
    // interning: find only; add a permanent name (a run-time one of the text becomes permanent); add a
    // run-time name (an existing name of the text, of either kind, is returned as it is)
    AS3_INTERN_FIND = 0,
    AS3_INTERN_PERMANENT = 1,
    AS3_INTERN_RUN_TIME = 2,
    AS3_INTERN_SLOT_RUN_TIME = 1,  // flags of an intern table slot: its string is a run-time name
    AS3_NAME_NONE = 1,  // the none name: a lookup under it finds nothing
    AS3_MULTINAME_MARK = 'M',
    AS3_TEMP_NAMES_MARK = 'T',
    AS3_NAME_TABLE_CAPACITY = 512,
    AS3_HASH_LONG_TEXT = 50,  // longer texts hash only their first and last 15 units
    AS3_HASH_EDGE_UNITS = 15,
    AS3_WELL_KNOWN_LAST = 131,      // the last code of the well-known string table
    AS3_FIRST_EVENT_TYPE_CODE = 133 // further event type names are numbered from here to 254
};

// ---- name words ----
static inline As3Value as3_interned_value(const As3InternedString *s) { return as3_from_object(s); }
static inline As3Value as3_interned_name(const As3InternedString *s) { return (As3Value)(uintptr_t)s + 3; }
static inline As3Value as3_qname_key(const As3QName *q) { return (As3Value)(uintptr_t)q + 3; }
static inline As3QName *as3_key_qname(As3Value key) { return (As3QName *)(uintptr_t)(key - 3); }
static inline As3InternedString *as3_name_interned(As3Value name) {
    return (As3InternedString *)(uintptr_t)(name - 3);
}
static inline As3Value as3_multiname_word(const As3Multiname *m) { return (As3Value)(uintptr_t)m + 1; }
static inline As3Multiname *as3_word_multiname(As3Value word) { return (As3Multiname *)(uintptr_t)(word - 1); }
static inline int32_t as3_multiname_expanded(const As3Multiname *m) { return (int32_t)m->header.count >= 0; }
// The candidates of an expanded multiname (or the QNames of a name list), header.count of them.
static inline As3QName *const *as3_multiname_candidates(const As3Multiname *m) { return m->candidates; }
static inline As3Namespace *const *as3_set_namespaces(const As3NamespaceSet *set) {
    return (As3Namespace *const *)((const uint8_t *)set + 8);
}

// The interned string that owns a character block marked 'c'.
static inline As3InternedString *as3_chars_interned(As3Chars *chars) {
    return (As3InternedString *)((uint8_t *)chars - offsetof(As3InternedString, text));
}
// The interned string a String value leads to without a lookup: the String itself when it is one, else the
// name whose text it shares (interning switched it to that text); null when its text was never interned
// through it.
static inline As3InternedString *as3_string_name(As3Value string) {
    const As3String *s = (const As3String *)as3_to_object(string);
    if (s->header.extra == AS3_STRING_MARK_INTERNED) return (As3InternedString *)(uintptr_t)s;
    if (!s->chars) return nullptr;
    As3Chars *c = (As3Chars *)as3_to_object(s->chars);
    return c->header.extra == AS3_CHARS_MARK_INTERNED ? as3_chars_interned(c) : nullptr;
}
// A run-time name, which the collector frees once nothing holds it.
static inline int32_t as3_name_is_run_time(const As3InternedString *s) {
    return (s->flags & (AS3_NAME_HEAP | AS3_NAME_PINNED)) == AS3_NAME_HEAP;
}
static inline As3HeapName *as3_heap_name_of(As3InternedString *s) {
    return (As3HeapName *)((uint8_t *)s - offsetof(As3HeapName, string));
}
// Permanent objects carry flag 16 without flag 8 (marking never walks them).
static inline int32_t as3_header_is_permanent(const As3ObjectHeader *h) {
    return (h->gc & AS3_GC_BLACK) == AS3_GC_SCANNED;
}
// A table key that is a QName of a run-time name, or of one pinned since (an interned-name key reads as
// flags 0).
static inline int32_t as3_is_heap_name_key(As3Value key) {
    return (key & AS3_TAG_MASK) == AS3_TAG_NAME && key > AS3_NONE &&
           (((const As3QName *)(uintptr_t)(key - 3))->flags & AS3_QNAME_HEAP) != 0;
}
static inline uint32_t as3_interned_length(const As3InternedString *s) { return s->text.length; }
static inline const lumo_char16 *as3_interned_units(const As3InternedString *s) { return s->text.units; }
// The well-known string code (1-131) or event type code (133-254); 0 for ordinary names.
static inline uint32_t as3_interned_code(const As3InternedString *s) { return s->text.header.spare; }
static inline void as3_interned_set_code(As3InternedString *s, uint32_t code) {
    s->text.header.spare = (uint8_t)code;
}

// ---- tables ----

// Creates the QName table and then the intern table, 512 slots each; once per VM, before any interning.
void as3vm_names_init(As3Vm *vm);
void as3vm_intern_table_init(As3Vm *vm, As3InternTable *table, int32_t capacity);
void as3vm_qname_table_init(As3Vm *vm, As3QNameTable *table, int32_t capacity);

// The text hash: the length, then a rotate-and-add step per unit (texts over 50 units: the first and the
// last 15 units with a mix between), then a final mix.
uint32_t as3vm_hash_utf16(const lumo_char16 *text, int32_t length);
// The mix step of the text hash (also the intern table's probe step before it is made odd).
uint32_t as3vm_hash_mix(uint32_t h);

// ---- interned strings ----

// The interned string of a UTF-16 text (length in units, no terminator needed); null when absent and add
// is AS3_INTERN_FIND. AS3_INTERN_PERMANENT makes a permanent name (and a run-time name of the text permanent);
// AS3_INTERN_RUN_TIME makes a run-time name when the text has none (only in the VM's own table; others make
// permanent names). Length 0 gives the interned empty string (text may be null).
As3InternedString *as3vm_intern_string(As3Vm *vm, int32_t length, const lumo_char16 *text, int32_t add);
As3InternedString *as3vm_intern_table_find(As3Vm *vm, As3InternTable *table, int32_t length,
                                           const lumo_char16 *text, int32_t add);
// Makes the permanent record (hash word, chain and cache are the table's to set).
As3InternedString *as3vm_new_interned_string(int32_t length, const lumo_char16 *text, As3Vm *vm);
// Makes a run-time name permanent in place (nothing for a permanent one).
void as3vm_pin_name(As3Vm *vm, As3InternedString *name);

// ---- run-time names and the collector ----

// Marks the names that the error context and the temporary name lists hold (roots of every marking).
void as3vm_names_mark_roots(As3Vm *vm);
// At the end of marking: every run-time name whose record and text are both unmarked goes back to the pool,
// with its QNames, and leaves its intern table slot; the others turn white for the next cycle.
void as3vm_names_finalize(As3Vm *vm);
// Frees the tables and the name pool (the VM's destruction).
void as3vm_names_destroy(As3Vm *vm);
// For the heap checker: whether memory lies in a block of the name pool (nothing there is read); whether an
// object outside the heap is the record or the text of a run-time name that the intern table holds (read
// only when the pool holds it); and what is wrong with a key of a table of the heap, null when nothing (with
// colours, also a black table holding the key of an unmarked name).
int32_t as3vm_name_pool_holds(const As3Vm *vm, const void *p);
int32_t as3vm_is_live_heap_name(As3Vm *vm, const As3ObjectHeader *object);
const char *as3vm_name_key_fault(As3Vm *vm, const As3ValueArray *table, As3Value key, int32_t colours);

// ---- namespaces ----

// Kind 255: the first namespace of the URI (one of kind 255 made when there is none); kind 7: always a
// new private namespace, not linked into the chain; other kinds: the URI's namespace of that kind, made
// and pushed at the head of the chain when absent.
As3Namespace *as3vm_find_namespace(As3Vm *vm, uint32_t kind, As3InternedString *uri);

// ---- qualified names ----

// The QName of (name, namespace): the name's cached QName when it has that namespace, else the table (a
// run-time name's own QNames); created when absent and add is non-zero, else null.
As3QName *as3vm_find_qname_uncached(As3Vm *vm, As3InternedString *name, As3Namespace *ns, int32_t add);
static inline As3QName *as3vm_find_qname(As3Vm *vm, As3InternedString *name, As3Namespace *ns, int32_t add) {
    uint64_t cached = name->qname_cache;
    if (cached > 1 && ((As3QName *)(uintptr_t)cached)->ns == ns) return (As3QName *)(uintptr_t)cached;
    return as3vm_find_qname_uncached(vm, name, ns, add);
}
As3QName *as3vm_qname_table_find(As3Vm *vm, As3QNameTable *table, As3InternedString *name, As3Namespace *ns,
                                 int32_t add);
// Records that a QName became the key of a property or trait table (the name's one-entry cache moves
// from 0 to that QName, and to 1 when a second QName of the name becomes a key).
void as3vm_note_qname_key(As3QName *qname);
// The QName of a class given its local name and package URI, through the class map; 1 when none.
As3Value as3vm_find_defined_qname(As3Vm *vm, As3InternedString *name, As3InternedString *uri);

// ---- multinames ----

// With collapse non-zero an empty set gives the none name and a one-namespace set its QName (created
// when absent); otherwise a new unexpanded multiname, tagged + 1.
As3Value as3vm_make_multiname(As3Vm *vm, As3InternedString *name, As3NamespaceSet *set, int32_t collapse);
// Fixes the candidate QNames of a multiname: the QNames of its name in its namespaces that exist (the
// public one made), found again when a QName of another namespace was made since they were last found
// (nothing for a name list).
void as3vm_expand_multiname(As3Vm *vm, As3Multiname *multiname);
// 1 when the multiname's candidates are the ones it would expand to now.
int32_t as3vm_multiname_current(const As3Vm *vm, const As3Multiname *multiname);
// The local name of a multiname or name list; null for an expanded one without candidates.
As3InternedString *as3vm_multiname_local_name(const As3Multiname *multiname);
// A name computed at run time over a namespace set: a QName (untagged), the none name 1, or, for several
// matches, a new As3TempNameList tagged + 1 that the caller frees with as3vm_free_temp_names.
As3Value as3vm_resolve_name_in_set(As3Vm *vm, As3InternedString *name, const As3NamespaceSet *set, int32_t add);
// Frees a name word when it is a temporary name list; any other word is left alone.
void as3vm_free_temp_names(As3Vm *vm, As3Value word);
// The link words of a temporary name list.
As3TempNameLink *as3vm_temp_names_link(As3Value list);
// Frees the lists of a chain (newest first, as as3vm_resolve_name keeps them) made at or below the value-stack
// mark; returns what is left of the chain (0 when nothing). A mark of UINTPTR_MAX frees the whole chain.
As3Value as3vm_release_temp_names(As3Vm *vm, As3Value chain, uintptr_t stack_mark);

#endif
