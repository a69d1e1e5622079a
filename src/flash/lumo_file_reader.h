// The converted-file reader: the 32-byte header, the section table, loading the sections (in place or
// copied), and the byte-coded fix-up programs that turn self-relative pointers into addresses and swap or
// repack the fields of a file written on a machine of another byte order or bitfield packing. What the
// movie data means is the creation path's business (swf_converted.cpp); this layer only knows sections.
//
// The header and the section table are little-endian whatever the writer's byte order (as this machine
// reads them); only the bytes of data sections are in the writer's order.
#ifndef LUMO_FILE_READER_H
#define LUMO_FILE_READER_H

#include "lumo_base.h"

enum {
    LUMO_FILE_HEADER_SIZE = 32,
    LUMO_FILE_SECTION_SIZE = 16,
    LUMO_FILE_VERSION = 0x900,
    LUMO_FILE_POINTER_BITS = 64,
    LUMO_FILE_PROGRAM_MAX = 65536,   // a fix-up program is run from a scratch copy of this size
    LUMO_FILE_RECORDED_MAX = 32,     // data sections recorded by the creation path
    LUMO_FILE_SECTION_ALIGN = 16     // data sections start on this boundary (copies, and data used in place)
};

// LumoFileSectionKind
enum {
    LUMO_SECTION_FIXUPS = 0,
    LUMO_SECTION_MOVIE = 1,
    LUMO_SECTION_TEXTURE_METADATA = 8
};

// Header flags: bit 0 byte-order fix-ups present, bit 1 bitfield fix-ups present.
enum { LUMO_FILE_HAS_SWAP_FIXUPS = 1, LUMO_FILE_HAS_BITFIELD_FIXUPS = 2 };

// lumo_file_read's results. 5 and 6 both mean a damaged file (the programs, the section table).
enum {
    LUMO_FILE_OK = 0,
    LUMO_FILE_BAD_HEADER = 1,
    LUMO_FILE_BAD_VERSION = 2,
    LUMO_FILE_BAD_POINTER_SIZE = 3,
    LUMO_FILE_OLD_VERSION = 4,
    LUMO_FILE_BAD_FIXUPS = 5,
    LUMO_FILE_BAD_SECTIONS = 6,
    LUMO_FILE_NO_FIXUPS = 7,
    LUMO_FILE_IN_USE = 8             // the bytes were already fixed up in place by an earlier creation
};

// Fix-up kinds of a group entry. 0 and 1 exist only in prepared templates.
enum {
    LUMO_FIXUP_SWAP_RELOCATE = 0,    // a pointer to swap, then relocate
    LUMO_FIXUP_RELOCATE = 1,         // a pointer to relocate
    LUMO_FIXUP_POINTER = 2,          // a self-relative pointer (1 = null) as the file states it
    LUMO_FIXUP_BITS = 3,             // a bitfield byte
    LUMO_FIXUP_SWAP16 = 4,
    LUMO_FIXUP_SWAP32 = 5,
    LUMO_FIXUP_SWAP64 = 6,
    LUMO_FIXUP_VALUE = 8,            // 8-11: the caller's 64-bit value kind - 8
    LUMO_FIXUP_BYTE = 12             // 12-15: the caller's byte kind - 12
};

// Opcodes of a program's stream.
enum {
    LUMO_OP_TEMPLATE_LAST = 127,     // 0-127: apply that template
    LUMO_OP_REPEAT = 128,            // 128-191: apply the template named by the next byte op - 127 times
    LUMO_OP_ADVANCE2 = 192,          // 192-207: advance by (op - 191) x 2 bytes
    LUMO_OP_RUN = 208,               // 208-223: a run of next byte + 1 items of kind op & 15
    LUMO_OP_SKIP = 252,              // skip the next byte
    LUMO_OP_INLINE = 253,            // an inline group follows
    LUMO_OP_ADVANCE_BYTE = 254,      // advance by the next byte + 1
    LUMO_OP_ADVANCE_WORD = 255       // advance by the next 32-bit value (little-endian)
};

// The value stored in the file's pointer slot for null.
#define LUMO_FILE_NULL_POINTER ((uint64_t)1)

typedef struct LumoFileHeader {
    uint8_t magic[4];                // 'L', 'u', 0x0A, 0xED
    uint32_t version;
    uint8_t byte_order;              // 1: the writer's byte order is this machine's
    uint8_t pointer_bits;
    uint8_t packing;                 // 1: the writer packs bitfields as this machine does
    uint8_t fixup_flags;             // LUMO_FILE_HAS_*
    uint32_t swf_version;
    uint8_t unread[8];
    uint32_t in_use;                 // set by the reader once the bytes were fixed up in place
    uint32_t section_count;
} LumoFileHeader;
static_assert(sizeof(LumoFileHeader) == LUMO_FILE_HEADER_SIZE, "converted-file header is 32 bytes");
static_assert(offsetof(LumoFileHeader, swf_version) == 12 && offsetof(LumoFileHeader, in_use) == 24 &&
                  offsetof(LumoFileHeader, section_count) == 28,
              "converted-file header layout");

typedef struct LumoFileSection {
    uint8_t kind;                    // LumoFileSectionKind; other kinds are skipped
    uint8_t copy;                    // non-zero: never use the bytes in place
    uint8_t target;                  // fix-up programs: the recorded data section they fix
    uint8_t flag;
    uint32_t size;
    uint32_t unread;
    uint32_t offset;
} LumoFileSection;
static_assert(sizeof(LumoFileSection) == LUMO_FILE_SECTION_SIZE, "section entry is 16 bytes");

// A loaded data section.
typedef struct LumoLoadedSection {
    uint8_t *address;
    uint32_t size;
    uint8_t kind;
    uint8_t target;
    uint8_t flag;
    uint8_t copied;                  // 1 when copied, 0 when used in place
} LumoLoadedSection;

// The caller's substitution values of kinds 8-15.
typedef struct LumoFixupTables {
    uint64_t values[4];
    uint8_t bytes[4];
} LumoFixupTables;

// Where fix-ups may write: the target section, how the file differs from this machine, the values.
typedef struct LumoFixupTarget {
    uint8_t *start;
    uint8_t *end;
    const LumoFixupTables *tables;
    uint8_t swap;                    // the byte order differs
    uint8_t repack;                  // the bitfield packing differs
} LumoFixupTarget;

// One read: what to load and where the results go.
typedef struct LumoFileRead {
    uint32_t load_mask;              // bit n: load data sections of kind n
    uint32_t heap_mask;              // bit n: copies of kind n come from the heap, not the arena
    LumoLoadedSection *sections;     // output table
    uint32_t capacity;
    uint32_t count;                  // out: sections recorded
    const LumoFixupTables *tables;
    Lumo *owner;                     // the record whose arena or heap holds the copies
    int32_t may_use_in_place;
    int32_t used_in_place;           // out: some section was used in place
    uint32_t swf_version;            // out
    uint8_t *scratch;                // LUMO_FILE_PROGRAM_MAX bytes for the programs
} LumoFileRead;

// Reads a converted file: 0, or one of the LUMO_FILE_* errors. Data used in place is written (the fix-ups
// run on it) and marked in use, so that a second read of the same bytes is refused with LUMO_FILE_IN_USE.
int32_t lumo_file_read(const void *data, size_t size, LumoFileRead *read);

// Applies a prepared template (advance byte, count byte, count pairs of offset and kind 0, 1, 3-6, 8-15) at
// base; returns the next base, or null when an entry or the advance leaves the target (or a pointer is
// relocated outside it).
uint8_t *lumo_file_apply_fixups(const LumoFixupTarget *target, uint8_t *base, const uint8_t *group);
// Applies an inline group of the file's own kinds (2-6, 8-15; bits are reversed whenever the packing
// differs); returns the next base, or null for an unknown kind or a write outside the target.
uint8_t *lumo_file_apply_inline_fixups(const LumoFixupTarget *target, uint8_t *base, const uint8_t *group);

// Runs one fix-up program (templates, then opcodes) over its target; the program is prepared in place, so
// it must be a writable copy. 0, or LUMO_FILE_BAD_FIXUPS.
int32_t lumo_file_run_program(const LumoFixupTarget *target, uint8_t *program, size_t length);

#endif
