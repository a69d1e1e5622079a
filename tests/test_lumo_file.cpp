// The converted-file reader below the movie: the fix-up programs opcode by opcode (templates, repeats,
// advances, runs, inline groups, skips, substitutions), pointers made from self-relative offsets, the
// byte-order and packing rules, and every way a program may leave its section; then lumo_file_read's
// header and section checks, the output table, data used in place or copied, and the in-use mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumo_file_reader.h"
#include "lumo_file_writer.h"
#include "lumo_arena.h"
#include "lumo_frame.h"
#include "lumo_heap.h"
#include "lumo_player.h"
#include "player_support.h"

using lumofile::Bytes;
using lumofile::FileBuilder;
using lumofile::FileSection;
using lumofile::Program;

namespace {

// ---- programs over a buffer ---------------------------------------------------------------------------------

// A 64-byte section (16-byte aligned) and the substitution values the creation path would pass.
struct Target {
    // Each byte holds its own offset, so original() and swapped() can work out the expected value
    // of a field from its position alone.
    alignas(16) uint8_t bytes[64];
    LumoFixupTables tables;
    LumoFixupTarget target;
    // Only entries 0 and 3 of the values and 0 and 2 of the bytes are filled and the rest stay
    // zero, so a substitution that picks the wrong entry shows up in the result.
    explicit Target(bool swap = false, bool repack = false) {
        for (int i = 0; i < 64; i++) bytes[i] = (uint8_t)i;
        memset(&tables, 0, sizeof tables);
        tables.values[0] = 0x1122334455667788ull;
        tables.values[3] = 0xAAAAAAAAAAAAAAAAull;
        tables.bytes[0] = 0xEE;
        tables.bytes[2] = 0x42;
        // The target points into this very object, at its bytes and its tables. A copied Target
        // would go on working on the bytes of the one it was copied from.
        target = {bytes, bytes + sizeof bytes, &tables, (uint8_t)swap, (uint8_t)repack};
    }
    // Runs the program directly on bytes, so a second run on the same Target would start from
    // values that are already changed. The tests make a new Target for each program.
    int32_t run(const Program &p) {
        Bytes program = p.bytes();
        return lumo_file_run_program(&target, program.data(), program.size());
    }
    // Host byte order. Tests that want a foreign value swap it before they store it.
    void put64(size_t at, uint64_t v) { memcpy(bytes + at, &v, 8); }
    uint64_t get64(size_t at) const {
        uint64_t v;
        memcpy(&v, bytes + at, 8);
        return v;
    }
    uint32_t get32(size_t at) const {
        uint32_t v;
        memcpy(&v, bytes + at, 4);
        return v;
    }
    uint16_t get16(size_t at) const {
        uint16_t v;
        memcpy(&v, bytes + at, 2);
        return v;
    }
    // The absolute address that a relocated pointer to this offset must hold.
    uintptr_t address(size_t at) const { return (uintptr_t)(bytes + at); }
};

TEST(FixupPointers, OneIsNullAndAnyOtherValueCountsFromTheFieldItself) {
    Target t;
    t.put64(0, 1);
    t.put64(8, 16);
    // Unsigned arithmetic wraps, so adding 2^64 - 40 to the address of the field at 40 gives
    // offset 0. Pointers may lead backwards as well as forwards.
    t.put64(40, (uint64_t)-40);  // back to the section's first byte
    Program p;
    // The first argument is how far the position moves after the template has been applied, and
    // the pairs are offsets from the position before that move.
    p.add_template(0, {{0, LUMO_FIXUP_POINTER}, {8, LUMO_FIXUP_POINTER}, {40, LUMO_FIXUP_POINTER}});
    p.apply(0);
    ASSERT_EQ(t.run(p), LUMO_FILE_OK);
    EXPECT_EQ(t.get64(0), 0u);
    EXPECT_EQ(t.get64(8), t.address(8 + 16));
    EXPECT_EQ(t.get64(40), t.address(0));
}

TEST(FixupPointers, APointerOutsideItsSectionRefusesTheProgram) {
    // Counted from the field at 8, these give offset 64 (the first byte after the section), offset
    // -1 and an offset of about a million.
    const uint64_t outside[] = {64 - 8, (uint64_t)-9, 1u << 20};  // one past the end, before the start, far
    for (uint64_t value : outside) {
        Target t;
        t.put64(8, value);
        Program p;
        p.inline_group(0, {{8, LUMO_FIXUP_POINTER}});
        EXPECT_EQ(t.run(p), LUMO_FILE_BAD_FIXUPS) << value;
    }
}

TEST(FixupPointers, AForeignPointerIsSwappedBeforeItIsRelocated) {
    // Swapping has to come first for both values. Unswapped, the 24 reads as a huge offset that
    // leaves the section, and the 1 is not recognised as the null mark.
    Target t(true);
    t.put64(0, __builtin_bswap64(24));
    t.put64(8, __builtin_bswap64(1));
    Program p;
    // A run takes consecutive values from the current position, here the two pointers at 0 and 8.
    p.run(LUMO_FIXUP_POINTER, 2);
    ASSERT_EQ(t.run(p), LUMO_FILE_OK);
    EXPECT_EQ(t.get64(0), t.address(24));
    EXPECT_EQ(t.get64(8), 0u);
}

// One case of a program: what it does to the 64 bytes 0, 1, 2, ... (or the error).
struct ProgramCase {
    const char *name;
    bool swap, repack;
    Program program;
    // For a case that refuses, this code is all that is checked, because such cases list no
    // expected bytes.
    int32_t result;
    std::vector<std::pair<size_t, uint64_t>> expect;  // offset and the little-endian value of its width
    // Read in step with expect and without a check of the length, so each entry of expect needs
    // its width here.
    std::vector<int> widths;                          // bytes of each expected value
};

// The value an untouched field reads as on a little-endian host: original(2, 2) takes bytes 2 and
// 3 and gives 0x0302.
uint64_t original(size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; i++) v |= (uint64_t)(at + i) << (8 * i);
    return v;
}

// The same field with its bytes in reverse order: swapped(2, 2) gives 0x0203, where original(2, 2)
// gives 0x0302.
uint64_t swapped(size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; i++) v |= (uint64_t)(at + width - 1 - i) << (8 * i);
    return v;
}

std::vector<ProgramCase> program_cases() {
    std::vector<ProgramCase> cases;
    // Stores a copy of the program, so p can be assigned anew for the next case, or added again
    // under other flags to show that the same program then acts differently.
    auto add = [&](const char *name, bool swap, bool repack, Program p, int32_t result,
                   std::vector<std::pair<size_t, uint64_t>> expect = {}, std::vector<int> widths = {}) {
        cases.push_back({name, swap, repack, p, result, expect, widths});
    };
    Program p;
    // Templates and their preparation.
    p = Program();
    // Each pass swaps the pairs at 0 and 2 and then moves on 4 bytes. Three passes start at 0, 4
    // and 8, so the field at 12 must keep its value.
    p.add_template(4, {{0, LUMO_FIXUP_SWAP16}, {2, LUMO_FIXUP_SWAP16}});
    p.repeat(0, 3);
    add("a repeated template swaps three pairs", true, false, p, LUMO_FILE_OK,
        {{0, swapped(0, 2)}, {2, swapped(2, 2)}, {8, swapped(8, 2)}, {10, swapped(10, 2)}, {12, original(12, 2)}}, {2, 2, 2, 2, 2});
    add("without a foreign byte order the swaps are dropped", false, false, p, LUMO_FILE_OK, {{0, original(0, 8)}}, {8});
    p = Program();
    // The 32-bit swap at 0 fits, but the 64-bit one at 60 would reach byte 67 of a 64-byte
    // section.
    p.add_template(8, {{0, LUMO_FIXUP_SWAP32}, {60, LUMO_FIXUP_SWAP64}});
    p.apply(0);
    add("a write past the section end refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    p = Program();
    p.add_template(0, {{0, LUMO_FIXUP_SWAP32}});
    // Templates are numbered from 0, so with one template 1 is the first number that is too high.
    p.apply(1);
    add("a template number beyond the templates refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    p = Program();
    p.add_template(0, {{0, LUMO_FIXUP_SWAP32}});
    p.repeat(3, 1);
    add("a repeat naming a missing template refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    for (uint8_t bad : {0, 1, 7, 16, 200}) {
        p = Program();
        // No opcode follows, so the refusal has to come from reading the template table and does
        // not depend on the template being applied.
        p.add_template(0, {{0, bad}});
        add("a template kind the files do not have refuses", false, false, p, LUMO_FILE_BAD_FIXUPS);
    }
    p = Program();
    // The first pass swaps bytes 0 and 1 and moves to 64, the end of the section. The second finds
    // no room left.
    p.add_template(64, {{0, LUMO_FIXUP_SWAP16}});
    p.repeat(0, 2);
    add("an advance past the end refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    p = Program();
    // Position 64 is one past the last byte. Resting there is valid as long as nothing is written.
    p.add_template(64, {});
    p.apply(0);
    add("an advance to the end is allowed", true, false, p, LUMO_FILE_OK);
    // Advances.
    p = Program();
    // The short form counts in units of two bytes, so 16 moves 32. The others count single bytes,
    // and the group lands at 44.
    p.advance2(16).advance_byte(3).advance_word(9);
    p.inline_group(0, {{0, LUMO_FIXUP_SWAP16}});
    add("short, byte and word advances add up (32 + 3 + 9)", true, false, p, LUMO_FILE_OK,
        {{44, swapped(44, 2)}, {42, original(42, 2)}}, {2, 2});
    p = Program();
    // Refused for the move alone: 65 is one more than the section holds, and no write follows.
    p.advance_word(65);
    add("a word advance past the end refuses", false, false, p, LUMO_FILE_BAD_FIXUPS);
    // Runs.
    p = Program();
    // The values follow each other without gaps: two of 2 bytes fill 0 to 3, one of 4 fills 4 to 7
    // and one of 8 fills 8 to 15. Byte 16 onwards is untouched.
    p.run(LUMO_FIXUP_SWAP16, 2).run(LUMO_FIXUP_SWAP32, 1).run(LUMO_FIXUP_SWAP64, 1);
    add("runs of 16-, 32- and 64-bit values", true, false, p, LUMO_FILE_OK,
        {{0, swapped(0, 2)}, {2, swapped(2, 2)}, {4, swapped(4, 4)}, {8, swapped(8, 8)}, {16, original(16, 8)}},
        {2, 2, 4, 8, 8});
    add("runs of values skip them in the same order", false, false, p, LUMO_FILE_OK, {{0, original(0, 8)}}, {8});
    for (int kind : {0, 1, 3, 7, 8, 12, 15}) {
        p = Program();
        // The position is 0 and the count 1, so there is plenty of room and it is the kind that
        // gets refused.
        p.run(kind, 1);
        add("a run of a kind runs do not have refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    }
    p = Program();
    // Seventeen values of 4 bytes need 68 bytes, where sixteen would fill the section exactly.
    p.run(LUMO_FIXUP_SWAP32, 17);
    add("a run past the end refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    // Inline groups and the header-dependent kinds.
    p = Program();
    // The first group moves on 2 bytes, so bytes 0 and 2 are reversed and byte 1 is passed over.
    // Byte 2 is 00000010 and becomes 01000000, or 0x40, while byte 0 is zero either way.
    p.inline_group(2, {{0, LUMO_FIXUP_BITS}}).inline_group(0, {{0, LUMO_FIXUP_BITS}});
    add("bits are reversed when the packing differs", false, true, p, LUMO_FILE_OK, {{0, 0x00}, {1, 0x01}, {2, 0x40}},
        {1, 1, 1});
    add("and kept when it does not", false, false, p, LUMO_FILE_OK, {{1, 0x01}, {2, 0x02}}, {1, 1});
    p = Program();
    // The number added to the kind picks the entry in the tables: VALUE + 3 stores values[3] and
    // BYTE + 2 stores bytes[2]. Offset 18 is checked to show that a byte substitution writes one
    // byte only.
    p.inline_group(0, {{0, LUMO_FIXUP_VALUE}, {8, LUMO_FIXUP_VALUE + 3}, {16, LUMO_FIXUP_BYTE}, {17, LUMO_FIXUP_BYTE + 2}});
    add("substitutions store the caller's values and bytes", false, false, p, LUMO_FILE_OK,
        {{0, 0x1122334455667788ull}, {8, 0xAAAAAAAAAAAAAAAAull}, {16, 0xEE}, {17, 0x42}, {18, 18}}, {8, 8, 1, 1, 1});
    p = Program();
    // Inline groups bring their own kinds and do not go through the template table, so the check
    // of kinds has to hold here too.
    p.inline_group(0, {{0, 7}});
    add("an inline group with an unknown kind refuses", false, false, p, LUMO_FILE_BAD_FIXUPS);
    p = Program();
    // Starting at 62, four bytes would end at 66, two past the section.
    p.inline_group(0, {{62, LUMO_FIXUP_SWAP32}});
    add("an inline write past the end refuses", true, false, p, LUMO_FILE_BAD_FIXUPS);
    // Skips, bad opcodes and cut streams.
    p = Program();
    // The skipped byte belongs to the program, not the section, so the position stays at 0 and the
    // swap lands there. Taken as an opcode, 255 would use up the bytes that follow.
    p.skip(0xFF).inline_group(0, {{0, LUMO_FIXUP_SWAP16}});
    add("a skipped byte is not an opcode", true, false, p, LUMO_FILE_OK, {{0, swapped(0, 2)}}, {2});
    for (uint8_t op : {224, 240, 251}) {
        p = Program();
        p.raw({op});
        add("opcodes 224 to 251 refuse", false, false, p, LUMO_FILE_BAD_FIXUPS);
    }
    // Each list begins an opcode and ends before its operands are complete.
    for (std::vector<uint8_t> cut : std::vector<std::vector<uint8_t>>{{128}, {208}, {252}, {253}, {253, 0, 1}, {254}, {255, 1, 0}}) {
        p = Program();
        // An empty template 0 is there so that an opcode naming it is refused for its missing
        // bytes and not for a missing template.
        p.add_template(0, {});
        p.raw(cut);
        add("an opcode cut short refuses", false, false, p, LUMO_FILE_BAD_FIXUPS);
    }
    return cases;
}

TEST(FixupPrograms, EveryOpcodeDoesWhatItSaysAndNothingLeavesTheSection) {
    for (const ProgramCase &c : program_cases()) {
        Target t(c.swap, c.repack);
        EXPECT_EQ(t.run(c.program), c.result) << c.name;
        for (size_t i = 0; i < c.expect.size(); i++) {
            size_t at = c.expect[i].first;
            int width = c.widths[i];
            // Widths 1, 2 and 4 are picked out, and anything else is read as 8 bytes.
            uint64_t value = width == 1 ? t.bytes[at] : width == 2 ? t.get16(at) : width == 4 ? t.get32(at) : t.get64(at);
            EXPECT_EQ(value, c.expect[i].second) << c.name << " at " << at;
        }
    }
}

TEST(FixupPrograms, ATemplateTableCutShortOrOverLongRefuses) {
    Target t;
    Bytes cut = {2, 0, 1, 0};  // two templates announced, the first one's pair missing
    EXPECT_EQ(lumo_file_run_program(&t.target, cut.data(), cut.size()), LUMO_FILE_BAD_FIXUPS);
    // The leading 0 announces no templates, which leaves a stream of skips that is one byte over
    // the limit in total.
    Bytes big(LUMO_FILE_PROGRAM_MAX + 1, LUMO_OP_SKIP);
    big[0] = 0;
    EXPECT_EQ(lumo_file_run_program(&t.target, big.data(), big.size()), LUMO_FILE_BAD_FIXUPS);
    // data() of an empty vector may be null, so the size has to be looked at before the first
    // byte. A program of no bytes succeeds and changes nothing.
    Bytes empty;
    EXPECT_EQ(lumo_file_run_program(&t.target, empty.data(), 0), LUMO_FILE_OK);
}

// ---- whole files through lumo_file_read ------------------------------------------------------------------

struct FileReadTest : PlayerFixture {
    // The record that loads are charged to: copied sections count in its category totals and come
    // from its arena, unless the heap mask sends them to heap blocks.
    Lumo *owner = nullptr;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(LUMO_FILE_PROGRAM_MAX);
    // Filled anew by each load and not cleared between loads, so only the first read.count entries
    // mean anything.
    LumoLoadedSection sections[LUMO_FILE_RECORDED_MAX];
    LumoFixupTables tables{};
    LumoFileRead read{};

    void SetUp() override {
        PlayerFixture::SetUp();
        owner = lumo_create_record(&lumo_global_allocator, 0);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        // Destroyed before the base fixture is taken down, the reverse of the order in SetUp.
        lumo_destroy_record(owner);
        PlayerFixture::TearDown();
    }
    // Clears read first, so nothing is carried over from an earlier load and the heap mask is
    // zero. With in_place the reader changes the file's own bytes although the parameter is const,
    // and sections[] then points into the file, which must outlive any use of them.
    int32_t load(const Bytes &file, bool in_place = false, uint32_t mask = 0x102) {
        memset(&read, 0, sizeof read);
        read.load_mask = mask;
        read.sections = sections;
        read.capacity = LUMO_FILE_RECORDED_MAX;
        read.tables = &tables;
        read.owner = owner;
        read.may_use_in_place = in_place;
        read.scratch = scratch.data();
        // Stays -1 if control comes back through the else branch before the assignment. Being
        // volatile, it keeps a dependable value even if the frame is left by a jump.
        volatile int32_t result = -1;
        LUMO_FRAME_TRY(owner) {
            result = lumo_file_read(file.data(), file.size(), &read);
        } else {
        }
        // Reached from both branches, so the frame is closed whether or not the read finished.
        lumo_frame_close(owner);
        return result;
    }
};

// A movie-kind section of 32 bytes holding a pointer to its byte 16, and its program.
FileBuilder one_pointer_file() {
    FileBuilder f;
    Bytes data(32, 0);
    // The low byte of a little-endian 64-bit offset. Counted from the field at 0, it leads to byte
    // 16.
    data[0] = 16;
    f.sections.push_back(FileSection{LUMO_SECTION_MOVIE, 0, 0, 0, data});
    Program p;
    p.inline_group(8, {{0, LUMO_FIXUP_POINTER}});
    // Here the first number after the kind says which data section the program fixes, counted from
    // 0, and that section has to come earlier in the table.
    f.sections.push_back(FileSection{LUMO_SECTION_FIXUPS, 0, 0, 0, p.bytes()});
    return f;
}

TEST_F(FileReadTest, HeaderChecksComeInOrderWithTheirCodes) {
    // Bit 1 of fixup_flags stands for byte-order fix-ups and bit 2 for packing, and each NO_FIXUPS
    // case sets only the other one. Where both differ the program is dropped, because its pointer
    // is stored in native order and would be swapped into an offset far outside the section.
    struct Case {
        const char *name;
        void (*damage)(FileBuilder &);
        int32_t result;
    } cases[] = {
        {"magic", [](FileBuilder &f) { f.magic[3] = 0xEE; }, LUMO_FILE_BAD_HEADER},
        {"newer version", [](FileBuilder &f) { f.version = 0x901; }, LUMO_FILE_BAD_VERSION},
        {"older version", [](FileBuilder &f) { f.version = 0x800; }, LUMO_FILE_OLD_VERSION},
        {"version before pointer size", [](FileBuilder &f) { f.version = 0x1000, f.pointer_bits = 32; }, LUMO_FILE_BAD_VERSION},
        {"pointer size", [](FileBuilder &f) { f.pointer_bits = 32; }, LUMO_FILE_BAD_POINTER_SIZE},
        {"byte order without its fix-ups", [](FileBuilder &f) { f.byte_order = 0, f.fixup_flags = 2; }, LUMO_FILE_NO_FIXUPS},
        {"packing without its fix-ups", [](FileBuilder &f) { f.packing = 2, f.fixup_flags = 1; }, LUMO_FILE_NO_FIXUPS},
        {"both differ, both present", [](FileBuilder &f) { f.byte_order = 2, f.packing = 2, f.sections.pop_back(); },
         LUMO_FILE_OK},
        {"same order needs no flags", [](FileBuilder &f) { f.fixup_flags = 0; }, LUMO_FILE_OK},
        {"section table beyond the file", [](FileBuilder &f) { f.section_count = 1000; }, LUMO_FILE_BAD_SECTIONS},
        {"section beyond the file", [](FileBuilder &f) { f.sections[0].size = 1 << 20; }, LUMO_FILE_BAD_SECTIONS},
        {"program for no section", [](FileBuilder &f) { f.sections[1].target = 1; }, LUMO_FILE_BAD_FIXUPS},
        {"program before its section", [](FileBuilder &f) { std::swap(f.sections[0], f.sections[1]); }, LUMO_FILE_BAD_FIXUPS},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so one case's damage does not reach the next.
        FileBuilder f = one_pointer_file();
        c.damage(f);
        EXPECT_EQ(load(f.bytes()), c.result) << c.name;
    }
    Bytes far = one_pointer_file().bytes();
    // Makes the offset 0xF0F0F0F0, about four thousand million, in a file of a few hundred bytes
    // at most.
    memset(&far[LUMO_FILE_HEADER_SIZE + 12], 0xF0, 4);  // the first section's offset
    EXPECT_EQ(load(far), LUMO_FILE_BAD_SECTIONS) << "offset beyond the file";
    EXPECT_EQ(load(Bytes(31, 0)), LUMO_FILE_BAD_HEADER) << "shorter than a header";
    Bytes header_only = one_pointer_file().bytes();
    // The header still announces its sections, but none of the table's bytes are left.
    header_only.resize(LUMO_FILE_HEADER_SIZE);
    EXPECT_EQ(load(header_only), LUMO_FILE_BAD_SECTIONS) << "a header without its table";
}

TEST_F(FileReadTest, TheSwfVersionIsReturnedOnceTheHeaderIsRead) {
    FileBuilder f = one_pointer_file();
    f.swf_version = 9;
    ASSERT_EQ(load(f.bytes()), LUMO_FILE_OK);
    EXPECT_EQ(read.swf_version, 9u);
    f.pointer_bits = 32;
    // The result is not needed here. The 0 below shows that a file refused for its pointer size
    // reports no version, not even the 9 of the load before.
    load(f.bytes());
    EXPECT_EQ(read.swf_version, 0u);
}

TEST_F(FileReadTest, ACopiedSectionIsFixedAndRecordedWithItsEntry) {
    FileBuilder f = one_pointer_file();
    // On a data section the target and flag are only recorded. The program still finds the section
    // by its place in the table.
    f.sections[0].target = 7;
    f.sections[0].flag = 9;
    Bytes file = f.bytes();
    ASSERT_EQ(load(file), LUMO_FILE_OK);
    ASSERT_EQ(read.count, 1u);
    const LumoLoadedSection &s = sections[0];
    EXPECT_EQ(s.size, 32u);
    EXPECT_EQ(s.kind, LUMO_SECTION_MOVIE);
    EXPECT_EQ(s.target, 7);
    EXPECT_EQ(s.flag, 9);
    EXPECT_EQ(s.copied, 1);
    EXPECT_EQ((uintptr_t)s.address % 16, 0u);
    uint64_t pointer;
    memcpy(&pointer, s.address, 8);
    // The pointer leads into the copy, not into the file that the section was read from.
    EXPECT_EQ(pointer, (uintptr_t)(s.address + 16));
    EXPECT_EQ(read.used_in_place, 0);
    EXPECT_EQ(file, f.bytes()) << "a copy leaves the file as it was";
}

TEST_F(FileReadTest, InPlaceTheFileItselfIsFixedAndMarkedSoThatASecondReadIsRefused) {
    Bytes file = one_pointer_file().bytes();
    ASSERT_EQ(load(file, true), LUMO_FILE_OK);
    EXPECT_EQ(read.used_in_place, 1);
    EXPECT_EQ(sections[0].copied, 0);
    const uint8_t *data = file.data() + lumofile::layout_of(file).movie_offset;
    EXPECT_EQ(sections[0].address, data);
    uint64_t pointer;
    memcpy(&pointer, data, 8);
    EXPECT_EQ(pointer, (uintptr_t)(data + 16));
    // The field at byte 0 now holds an absolute address. Running the program again would take that
    // address for an offset and add the field's own address to it.
    EXPECT_EQ(load(file, true), LUMO_FILE_IN_USE);
    EXPECT_EQ(load(file, false), LUMO_FILE_IN_USE) << "a copy of bytes fixed in place would be as wrong";
}

TEST_F(FileReadTest, InPlaceIsOnlyTakenWhereTheRecordsCanLieAsTheyAre) {
    // Each case asks for use in place and still succeeds, since a section that cannot stay where
    // it is gets copied instead of refused. Offset 200 is misaligned because it is 8 more than a
    // multiple of 16.
    struct Case {
        const char *name;
        void (*change)(FileBuilder &);
        int copied;
    } cases[] = {
        {"the copy byte", [](FileBuilder &f) { f.sections[0].copy = 1; }, 1},
        {"a misaligned section", [](FileBuilder &f) { f.sections[0].offset = 200; }, 1},
        {"a section over the table",
         [](FileBuilder &f) {
             f.sections[0].offset = 32;  // the bytes there are the table's own
             f.sections[0].size = 16;
             // With no data of its own the section writes nothing over the table, and the size set
             // above still makes it cover 16 bytes there.
             f.sections[0].data.clear();
         },
         1},
    };
    for (const Case &c : cases) {
        FileBuilder f = one_pointer_file();
        f.sections.pop_back();  // the bytes read from elsewhere would not relocate
        c.change(f);
        Bytes file = f.bytes();
        ASSERT_EQ(load(file, true), LUMO_FILE_OK) << c.name;
        EXPECT_EQ(sections[0].copied, c.copied) << c.name;
    }
    // Two sections used in place may not share bytes.
    FileBuilder f = one_pointer_file();
    // Both sections start at 128, one 32 bytes long and the other 16, so they share bytes 128 to
    // 143. In place, a fix-up to one would also change the other.
    f.sections.push_back(FileSection{LUMO_SECTION_TEXTURE_METADATA, 0, 0, 0, Bytes(16, 0), 128});
    f.sections[0].offset = 128;
    EXPECT_EQ(load(f.bytes(), true), LUMO_FILE_BAD_SECTIONS);
    EXPECT_EQ(load(f.bytes(), false), LUMO_FILE_OK) << "copies share nothing";
}

TEST_F(FileReadTest, FortyDataSectionsAreAllLoadedAndTheFirst32Recorded) {
    FileBuilder f = one_pointer_file();
    // Each flag is the section's own number, so the flag 31 in the last record shows that the
    // first 32 were recorded in file order.
    for (int i = 1; i < 40; i++) f.sections.push_back(FileSection{LUMO_SECTION_MOVIE, 0, 0, (uint8_t)i, Bytes(16, (uint8_t)i)});
    // Sections of kinds outside the load mask are skipped.
    f.sections.push_back(FileSection{5, 0, 0, 0, Bytes(8, 0)});
    size_t arena_before = owner->category_bytes[LUMO_MEM_DICT];
    ASSERT_EQ(load(f.bytes()), LUMO_FILE_OK);
    EXPECT_EQ(read.count, 32u);
    EXPECT_EQ(sections[31].flag, 31);
    // The first section has 32 bytes and the other 39 have 16 each, 656 in all. The total may be
    // larger because the allocator is free to round up.
    EXPECT_GE(owner->category_bytes[LUMO_MEM_DICT] - arena_before, 32u + 39u * 16u) << "all forty were copied";
}

TEST_F(FileReadTest, ProgramsOverTheScratchSizeAreRefused) {
    FileBuilder f = one_pointer_file();
    // One byte more than the scratch buffer that load() passes can hold.
    Bytes big(LUMO_FILE_PROGRAM_MAX + 1, LUMO_OP_SKIP);
    big[0] = 0;
    f.sections[1].data = big;
    EXPECT_EQ(load(f.bytes()), LUMO_FILE_BAD_FIXUPS);
}

TEST_F(FileReadTest, HeapMaskedKindsAreCopiedIntoHeapBlocks) {
    Bytes file = one_pointer_file().bytes();
    uint64_t arena_bytes = lumo_arena_bytes_requested(owner->arena);
    memset(&read, 0, sizeof read);
    read.load_mask = 2;
    // Set up by hand because load() leaves the heap mask zero. The same bit is in both masks, so
    // the movie section is loaded and goes to a heap block.
    read.heap_mask = 2;
    read.sections = sections;
    read.capacity = LUMO_FILE_RECORDED_MAX;
    read.tables = &tables;
    read.owner = owner;
    read.scratch = scratch.data();
    volatile int32_t result = -1;
    LUMO_FRAME_TRY(owner) {
        result = lumo_file_read(file.data(), file.size(), &read);
    } else {
    }
    lumo_frame_close(owner);
    ASSERT_EQ(result, LUMO_FILE_OK);
    // Equal to the byte, so the section took nothing from the arena.
    EXPECT_EQ(lumo_arena_bytes_requested(owner->arena), arena_bytes);
    EXPECT_EQ((uintptr_t)sections[0].address % 16, 0u);
    // The block belongs to the caller once the read has succeeded, and it is given back with the
    // matching aligned free.
    lumo_free_aligned16(owner, sections[0].address);
}

}  // namespace
