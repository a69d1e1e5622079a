// The converted-file reader: header and section checks, loading the data sections in place or into
// blocks of the record, and the fix-up programs. Every write a program asks for, every advance of its base
// and every relocated pointer must stay inside the section it fixes; anything else refuses the file.
#include "lumo_file_reader.h"

#include "lumo_alloc.h"

// Checks a file image, brings the wanted sections into writable memory and patches them for this
// machine. lumo_file_read walks the section table in order: a data section stays in the caller's
// buffer or is copied to a block, and a fix-up section runs its program over a section recorded
// earlier. lumo_file_run_program decodes the opcodes and moves one base pointer through that
// section; the helpers that move it return the new base, or null to refuse. Kinds from the file
// must pass prepared_kind before apply_entry sees them.
static const uint8_t k_magic[4] = {'L', 'u', 0x0A, 0xED};

// Results of preparing one entry kind.
enum { KIND_DROPPED = -1, KIND_INVALID = -2 };

static uint16_t swap16(uint16_t v) { return (uint16_t)((v >> 8) | (v << 8)); }

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x13 becomes 0x31, 0xC4 and
// finally 0xC8.
static uint8_t reverse_bits(uint8_t b) {
    b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// What a kind of the file becomes for this machine: dropped when it has nothing to do here.
static int32_t prepared_kind(uint32_t kind, int32_t swap, int32_t repack) {
    switch (kind) {
    // Pointers are kept even when the byte order matches, because a stored offset has to become an
    // address on every machine.
    case LUMO_FIXUP_POINTER: return swap ? (int32_t)LUMO_FIXUP_SWAP_RELOCATE : (int32_t)LUMO_FIXUP_RELOCATE;
    case LUMO_FIXUP_BITS: return repack ? (int32_t)LUMO_FIXUP_BITS : (int32_t)KIND_DROPPED;
    case LUMO_FIXUP_SWAP16:
    case LUMO_FIXUP_SWAP32:
    case LUMO_FIXUP_SWAP64: return swap ? (int32_t)kind : KIND_DROPPED;
    default: return kind >= LUMO_FIXUP_VALUE && kind <= 15 ? (int32_t)kind : KIND_INVALID;
    }
}

// Bytes a prepared kind touches.
static uint32_t field_width(uint32_t kind) {
    switch (kind) {
    case LUMO_FIXUP_BITS: return 1;
    case LUMO_FIXUP_SWAP16: return 2;
    case LUMO_FIXUP_SWAP32: return 4;
    default: return kind >= LUMO_FIXUP_BYTE ? 1 : 8;
    }
}

// A self-relative pointer becomes an address inside the target (1 stays null).
static int32_t relocate(const LumoFixupTarget *target, uint8_t *field, int32_t swap) {
    uint64_t value;
    memcpy(&value, field, sizeof value);
    if (swap) value = __builtin_bswap64(value);
    uint64_t address = 0;
    // Null needs a marker of its own because an offset of 0 is meaningful: it points at the field
    // itself.
    if (value != LUMO_FILE_NULL_POINTER) {
        address = (uint64_t)(uintptr_t)field + value;  // wraps for offsets back from the field
        // The end is exclusive, so a pointer just past the last byte is refused. Only the address
        // is checked, not the extent of what it points to.
        if (address < (uintptr_t)target->start || address >= (uintptr_t)target->end) return 0;
    }
    memcpy(field, &address, sizeof address);
    return 1;
}

// Any width other than 2 or 4 is handled as 8. The copies through memcpy let the field lie at any
// alignment.
static void swap_field(uint8_t *field, uint32_t width) {
    if (width == 2) {
        uint16_t v;
        memcpy(&v, field, 2);
        v = swap16(v);
        memcpy(field, &v, 2);
    } else if (width == 4) {
        uint32_t v;
        memcpy(&v, field, 4);
        v = __builtin_bswap32(v);
        memcpy(field, &v, 4);
    } else {
        uint64_t v;
        memcpy(&v, field, 8);
        v = __builtin_bswap64(v);
        memcpy(field, &v, 8);
    }
}

// One prepared entry at base + offset; 0 when the field does not lie inside the target.
static int32_t apply_entry(const LumoFixupTarget *target, uint8_t *base, uint32_t offset, uint32_t kind) {
    uint32_t width = field_width(kind);
    // Tests the whole width, not just the offset: with 12 bytes left, an 8-byte field at offset 8
    // needs 16 and is refused.
    if ((size_t)offset + width > (size_t)(target->end - base)) return 0;
    uint8_t *field = base + offset;
    switch (kind) {
    case LUMO_FIXUP_SWAP_RELOCATE: return relocate(target, field, 1);
    case LUMO_FIXUP_RELOCATE: return relocate(target, field, 0);
    case LUMO_FIXUP_BITS: *field = reverse_bits(*field); return 1;
    case LUMO_FIXUP_SWAP16:
    case LUMO_FIXUP_SWAP32:
    case LUMO_FIXUP_SWAP64: swap_field(field, width); return 1;
    default:
        if (kind >= LUMO_FIXUP_BYTE) {
            *field = target->tables->bytes[kind - LUMO_FIXUP_BYTE];
        } else {
            // The index is not checked here; prepared_kind has already limited these kinds to the
            // range from LUMO_FIXUP_VALUE to 15.
            uint64_t value = target->tables->values[kind - LUMO_FIXUP_VALUE];
            memcpy(field, &value, sizeof value);
        }
        return 1;
    }
}

// Reaching the end exactly is allowed, so a program may finish there; a field applied at that
// position then fails its own bounds test. A null base is passed on as null.
static uint8_t *advance(const LumoFixupTarget *target, uint8_t *base, uint64_t bytes) {
    if (base == nullptr || bytes > (uint64_t)(target->end - base)) return nullptr;
    return base + bytes;
}

// A group is the advance in byte 0, the entry count in byte 1, then pairs of offset and kind.
// Offsets count from the base as it was on entry, and the advance comes after the last entry. The
// kinds must be prepared ones.
uint8_t *lumo_file_apply_fixups(const LumoFixupTarget *target, uint8_t *base, const uint8_t *group) {
    uint32_t count = group[1];
    for (uint32_t i = 0; i < count; i++)
        if (!apply_entry(target, base, group[2 + 2 * i], group[3 + 2 * i])) return nullptr;
    return advance(target, base, group[0]);
}

// Takes the same layout with kinds as the file stores them, translating each on the way and
// leaving the group unchanged. A dropped entry does not alter the advance.
uint8_t *lumo_file_apply_inline_fixups(const LumoFixupTarget *target, uint8_t *base, const uint8_t *group) {
    uint32_t count = group[1];
    for (uint32_t i = 0; i < count; i++) {
        int32_t kind = prepared_kind(group[3 + 2 * i], target->swap, target->repack);
        if (kind == KIND_INVALID) return nullptr;
        if (kind == KIND_DROPPED) continue;
        if (!apply_entry(target, base, group[2 + 2 * i], (uint32_t)kind)) return nullptr;
    }
    return advance(target, base, group[0]);
}

// Items of a run by the kind in the opcode's low bits: their size, or 0 for a kind runs do not have.
static uint32_t run_item_size(uint32_t kind) {
    switch (kind) {
    case LUMO_FIXUP_POINTER: return 8;
    case LUMO_FIXUP_SWAP16: return 2;
    case LUMO_FIXUP_SWAP32: return 4;
    case LUMO_FIXUP_SWAP64: return 8;
    default: return 0;
    }
}

// Handles consecutive items of one size and steps past them. Without a swap, the integer items are
// only stepped over, but the bounds test still applies; pointers are relocated either way.
static uint8_t *apply_run(const LumoFixupTarget *target, uint8_t *base, uint32_t kind, uint32_t items) {
    uint32_t size = run_item_size(kind);
    if (size == 0 || (uint64_t)items * size > (uint64_t)(target->end - base)) return nullptr;
    if (kind == LUMO_FIXUP_POINTER) {
        for (uint32_t i = 0; i < items; i++)
            if (!relocate(target, base + (size_t)i * 8, target->swap)) return nullptr;
    } else if (target->swap) {
        for (uint32_t i = 0; i < items; i++) swap_field(base + (size_t)i * size, size);
    }
    return base + (size_t)items * size;
}

// Rewrites the template part of program, so the caller must pass bytes it can spare and must not
// run them twice. A refusal undoes nothing: fields fixed before the bad opcode stay changed.
int32_t lumo_file_run_program(const LumoFixupTarget *target, uint8_t *program, size_t length) {
    if (length == 0) return LUMO_FILE_OK;
    if (length > LUMO_FILE_PROGRAM_MAX) return LUMO_FILE_BAD_FIXUPS;
    // The templates, prepared in place: entries with nothing to do here are dropped.
    uint32_t template_count = program[0];
    uint16_t templates[255];
    size_t at = 1;
    for (uint32_t t = 0; t < template_count; t++) {
        if (length - at < 2) return LUMO_FILE_BAD_FIXUPS;
        uint8_t *group = program + at;
        uint32_t entries = group[1];
        // Dividing the remaining bytes by the pair size proves that every pair lies inside the
        // program before the loop reads one.
        if ((length - at - 2) / 2 < entries) return LUMO_FILE_BAD_FIXUPS;
        uint32_t kept = 0;
        for (uint32_t e = 0; e < entries; e++) {
            int32_t kind = prepared_kind(group[3 + 2 * e], target->swap, target->repack);
            if (kind == KIND_INVALID) return LUMO_FILE_BAD_FIXUPS;
            if (kind == KIND_DROPPED) continue;
            // kept never exceeds e, so packing in place cannot overwrite a pair still to be read.
            // If the middle one of three is dropped, the pair at bytes 6 and 7 moves to 4 and 5.
            group[2 + 2 * kept] = group[2 + 2 * e];
            group[3 + 2 * kept] = (uint8_t)kind;
            kept++;
        }
        group[1] = (uint8_t)kept;
        templates[t] = (uint16_t)at;
        // Steps by the original entry count, since packing leaves the following template where it
        // was.
        at += 2 + 2 * (size_t)entries;
    }

    uint8_t *base = target->start;
    while (at < length) {
        uint32_t op = program[at++];
        size_t left = length - at;
        if (op <= LUMO_OP_TEMPLATE_LAST) {
            if (op >= template_count) return LUMO_FILE_BAD_FIXUPS;
            base = lumo_file_apply_fixups(target, base, program + templates[op]);
        } else if (op < LUMO_OP_ADVANCE2) {
            if (left < 1 || program[at] >= template_count) return LUMO_FILE_BAD_FIXUPS;
            const uint8_t *group = program + templates[program[at++]];
            // The first repeat opcode means once, and LUMO_OP_REPEAT + 2 means three times.
            uint32_t times = op - (LUMO_OP_REPEAT - 1);
            if (group[1] == 0) {
                // An advance of 16 repeated 3 times becomes a single step of 48, with the same end
                // check as separate steps.
                base = advance(target, base, (uint64_t)group[0] * times);  // nothing to fix here: one step
            } else {
                for (uint32_t n = times; n > 0 && base != nullptr; n--) base = lumo_file_apply_fixups(target, base, group);
            }
        } else if (op < LUMO_OP_RUN) {
            // The first of these opcodes moves 2 bytes, and LUMO_OP_ADVANCE2 + 3 moves 8.
            base = advance(target, base, (uint64_t)(op - (LUMO_OP_ADVANCE2 - 1)) * 2);
        } else if (op < LUMO_OP_RUN + 16) {
            if (left < 1) return LUMO_FILE_BAD_FIXUPS;
            // The low four bits choose the item kind. The count is stored less one, so a byte of 0
            // means 1 item and 255 means 256.
            base = apply_run(target, base, op & 15, (uint32_t)program[at++] + 1);
        } else if (op == LUMO_OP_SKIP) {
            if (left < 1) return LUMO_FILE_BAD_FIXUPS;
            at++;
        } else if (op == LUMO_OP_INLINE) {
            if (left < 2 || (left - 2) / 2 < program[at + 1]) return LUMO_FILE_BAD_FIXUPS;
            base = lumo_file_apply_inline_fixups(target, base, program + at);
            at += 2 + 2 * (size_t)program[at + 1];
        } else if (op == LUMO_OP_ADVANCE_BYTE) {
            if (left < 1) return LUMO_FILE_BAD_FIXUPS;
            base = advance(target, base, (uint64_t)program[at++] + 1);
        } else if (op == LUMO_OP_ADVANCE_WORD) {
            if (left < 4) return LUMO_FILE_BAD_FIXUPS;
            // Assembled byte by byte, least significant first, so the result does not depend on
            // the host's byte order.
            uint32_t bytes = (uint32_t)program[at] | (uint32_t)program[at + 1] << 8 | (uint32_t)program[at + 2] << 16 |
                             (uint32_t)program[at + 3] << 24;
            at += 4;
            base = advance(target, base, bytes);
        } else {
            return LUMO_FILE_BAD_FIXUPS;  // 224-251
        }
        // The one place where a failed field, run or advance from any opcode turns into a refusal,
        // before the next opcode can use the base.
        if (base == nullptr) return LUMO_FILE_BAD_FIXUPS;
    }
    return LUMO_FILE_OK;
}

// Whether [address, address + size) meets a section already used in place.
static int32_t overlaps_in_place(const LumoFileRead *read, const uint8_t *address, uint32_t size) {
    for (uint32_t i = 0; i < read->count; i++) {
        const LumoLoadedSection *s = &read->sections[i];
        if (s->copied) continue;
        // Both ranges are half-open, so sections that merely touch do not overlap.
        if (address < s->address + s->size && s->address < address + size) return 1;
    }
    return 0;
}

// The caller sets the owner, masks, tables, scratch space and section array in read beforehand;
// only the count, the in-place mark and the version are reset here. Sections recorded before a
// refusal remain listed.
int32_t lumo_file_read(const void *data, size_t size, LumoFileRead *read) {
    read->count = 0;
    read->used_in_place = 0;
    read->swf_version = 0;
    const uint8_t *bytes = (const uint8_t *)data;
    if (bytes == nullptr || size < LUMO_FILE_HEADER_SIZE || memcmp(bytes, k_magic, sizeof k_magic) != 0)
        return LUMO_FILE_BAD_HEADER;
    LumoFileHeader header;
    memcpy(&header, bytes, sizeof header);
    if (header.version != LUMO_FILE_VERSION)
        return header.version < LUMO_FILE_VERSION ? LUMO_FILE_OLD_VERSION : LUMO_FILE_BAD_VERSION;
    if (header.pointer_bits != LUMO_FILE_POINTER_BITS) return LUMO_FILE_BAD_POINTER_SIZE;
    int32_t swap = header.byte_order != 1;
    int32_t repack = header.packing != 1;
    // A file laid out for another machine is usable only if its header says it carries the
    // matching fix-ups.
    if ((swap && !(header.fixup_flags & LUMO_FILE_HAS_SWAP_FIXUPS)) ||
        (repack && !(header.fixup_flags & LUMO_FILE_HAS_BITFIELD_FIXUPS)))
        return LUMO_FILE_NO_FIXUPS;
    // Stored before the in-use test, so the caller learns the version even when the file is
    // refused as in use.
    read->swf_version = header.swf_version;
    if (header.in_use != 0) return LUMO_FILE_IN_USE;
    // The 64-bit arithmetic keeps a large section count from wrapping round to a small table end.
    uint64_t table_end = LUMO_FILE_HEADER_SIZE + (uint64_t)header.section_count * LUMO_FILE_SECTION_SIZE;
    if (table_end > size) return LUMO_FILE_BAD_SECTIONS;

    for (uint32_t i = 0; i < header.section_count; i++) {
        LumoFileSection entry;
        memcpy(&entry, bytes + LUMO_FILE_HEADER_SIZE + (size_t)i * LUMO_FILE_SECTION_SIZE, sizeof entry);
        if ((uint64_t)entry.offset + entry.size > size) return LUMO_FILE_BAD_SECTIONS;
        const uint8_t *source = bytes + entry.offset;
        if (entry.kind == LUMO_SECTION_FIXUPS) {
            // The target indexes the sections recorded so far, so data must precede its program in
            // the table. The size test must come before the copy into scratch.
            if (entry.target >= read->count || entry.size > LUMO_FILE_PROGRAM_MAX) return LUMO_FILE_BAD_FIXUPS;
            // Running a copy keeps the template rewriting out of the caller's buffer.
            memcpy(read->scratch, source, entry.size);
            const LumoLoadedSection *fixed = &read->sections[entry.target];
            LumoFixupTarget target = {fixed->address, fixed->address + fixed->size, read->tables, (uint8_t)swap,
                                      (uint8_t)repack};
            if (lumo_file_run_program(&target, read->scratch, entry.size) != LUMO_FILE_OK) return LUMO_FILE_BAD_FIXUPS;
            continue;
        }
        // The test against 32 comes first because a shift by 32 or more is undefined. Unwanted
        // kinds are passed over without being recorded.
        if (entry.kind >= 32 || !(read->load_mask & (1u << entry.kind))) continue;
        // In place only where the records can be read as they lie: aligned, after the section table (which
        // the programs must not change while it is read), and apart from the other sections used in place.
        int32_t in_place = read->may_use_in_place && entry.copy == 0 && entry.offset >= table_end &&
                           (uintptr_t)source % LUMO_FILE_SECTION_ALIGN == 0;
        uint8_t *address;
        if (in_place) {
            // Shared bytes would be fixed twice, once by each section's program.
            if (overlaps_in_place(read, source, entry.size)) return LUMO_FILE_BAD_SECTIONS;
            address = (uint8_t *)(uintptr_t)source;
            if (!read->used_in_place) {
                // The bytes are about to change: a later creation from them must not read them again.
                uint32_t mark = 1;
                memcpy((uint8_t *)(uintptr_t)bytes + offsetof(LumoFileHeader, in_use), &mark, sizeof mark);
                read->used_in_place = 1;
            }
        } else {
            // An empty section still requests a block of one alignment unit. The recorded size
            // remains that of the file, so fix-ups cannot reach the padding.
            size_t block = LUMO_MAX((size_t)entry.size, (size_t)LUMO_FILE_SECTION_ALIGN);
            if (read->heap_mask & (1u << entry.kind))
                address = (uint8_t *)lumo_alloc_aligned16(read->owner, read->owner, block, LUMO_MEM_DICT, LUMO_HERE);
            else
                address = (uint8_t *)lumo_arena_alloc_aligned_tagged(read->owner, read->owner, block,
                                                                     LUMO_FILE_SECTION_ALIGN, LUMO_MEM_DICT);
            memcpy(address, source, entry.size);
        }
        if (read->count < read->capacity) {
            LumoLoadedSection *out = &read->sections[read->count++];
            out->address = address;
            out->size = entry.size;
            out->kind = entry.kind;
            out->target = entry.target;
            out->flag = entry.flag;
            out->copied = in_place ? 0 : 1;
        }
    }
    return LUMO_FILE_OK;
}
