// Converted-file writer for tests: turns a decoded movie record into a converted file as the reader expects
// it (header, section table, the movie section with every pointer stored relative to its own field, the
// fix-up programs, an optional platform texture metadata section), and builds files by hand for the
// damaged cases. The library has no writer of its own; nothing outside tests uses this one.
//
//     Bytes file = lumofile::convert_swf(movie.bytes());           // decode the SWF, write its records
//     Lumo *player = LumoPlayerCreateFromMemory(file.data(), file.size(), nullptr);
//
// Options write the movie section as a machine of the other byte order would (every 16-, 32- and 64-bit
// field and pointer swapped, with the fix-ups that swap them back) or of the other bitfield packing (flag
// bytes with their bits reversed), split the programs, mark sections to be copied, and add sections.
//
// The programs use every opcode the reader accepts: templates by number and repeated, short, byte and
// word advances, runs of pointers and of 16-, 32- and 64-bit values, inline groups, skips, and the
// substitution kinds (the owner of shapes, the slot of definitions).
#ifndef LUMO_TEST_LUMO_FILE_WRITER_H
#define LUMO_TEST_LUMO_FILE_WRITER_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lumo_base.h"

namespace lumofile {

using Bytes = std::vector<uint8_t>;

// One entry of the platform texture metadata: ten platform bytes and a character id.
struct TextureMetadataEntry {
    uint32_t words[2] = {0, 0};
    uint16_t extra = 0;
    uint16_t character_id = 0;
};

struct WriteOptions {
    bool foreign_byte_order = false;  // data written in the other byte order (byte-order byte 2)
    bool foreign_packing = false;     // flag bytes with reversed bits (packing byte 2)
    int fixup_flags = -1;             // the header's flags; -1: both bits set
    bool copy_sections = false;       // every data section says "copy"
    size_t program_limit = 65536;     // programs are split to stay within this many bytes
    uint32_t swf_version = 10;
    // Platform texture metadata sections, each with its entries (the reader keeps the last).
    std::vector<std::vector<TextureMetadataEntry>> texture_metadata;
    int extra_data_sections = 0;      // further small movie-kind sections after the others
    Bytes jpeg_tables;                // the JPEGTables bytes (convert_swf takes them from the movie)
    std::string file_name;            // stored in the header record when not empty
};

// A file built by hand: header fields and sections in table order (each section's bytes are placed at
// a 16-byte boundary unless an offset is forced).
struct FileSection {
    uint8_t kind = 1;
    uint8_t copy = 0;
    uint8_t target = 0;
    uint8_t flag = 0;
    Bytes data;
    int64_t offset = -1;              // forced offset in the file (-1: placed after the previous section)
    int64_t size = -1;                // forced size field (-1: the data's size)
};

struct FileBuilder {
    uint8_t magic[4] = {'L', 'u', 0x0A, 0xED};
    uint32_t version = 0x900;
    uint8_t byte_order = 1;
    uint8_t pointer_bits = 64;
    uint8_t packing = 1;
    uint8_t fixup_flags = 3;
    uint32_t swf_version = 10;
    uint32_t in_use = 0;
    int64_t section_count = -1;       // forced count field (-1: the sections')
    std::vector<FileSection> sections;
    Bytes bytes() const;
};

// A fix-up program built by hand.
struct Program {
    struct Entry {
        uint8_t offset, kind;
    };
    struct Template {
        uint8_t advance;
        std::vector<Entry> entries;
    };
    std::vector<Template> templates;
    Bytes ops;

    int add_template(uint8_t advance, std::vector<Entry> entries);  // returns its number
    Program &apply(int number);                  // opcode number (0-127)
    Program &repeat(int number, int times);      // 128-191, times 1-64
    Program &advance(uint32_t bytes);            // the shortest advances for any distance
    Program &advance2(int units);                // 192-207: units 1-16 of two bytes
    Program &advance_byte(int bytes);            // 254: 1-256
    Program &advance_word(uint32_t bytes);       // 255
    Program &run(int kind, int items);           // 208-223, items 1-256
    Program &inline_group(uint8_t advance, std::vector<Entry> entries);
    Program &skip(uint8_t byte = 0);
    Program &raw(std::vector<uint8_t> bytes);
    Bytes bytes() const;                         // template count, templates, opcodes
};

// Writes a decoded record (a player or a library, created or only decoded) as a converted file. Fields
// that belong to the run time (caches, textures, owners, script links) are written cleared. Throws
// std::runtime_error for what it cannot write (an imported definition that no library exports).
Bytes write_converted(Lumo *record, const WriteOptions &options = WriteOptions());

// Decodes an SWF movie into a fresh record (its imports name open libraries) and writes it, taking the JPEG
// tables and the version from the movie. edit, when given, may change the decoded records first (to write
// damaged files): the writer follows whatever they point at, and writes a shared record or a loop once.
Bytes convert_swf(const Bytes &swf, WriteOptions options = WriteOptions(),
                  const std::function<void(Lumo *)> &edit = nullptr);

// The movie section of a file written by write_converted (for tests that damage single fields), its
// offset in the file, and the offsets of its programs' sections.
struct Layout {
    size_t movie_offset = 0;
    size_t movie_size = 0;
    std::vector<std::pair<size_t, size_t>> programs;  // offset and size of each program of the movie
};
Layout layout_of(const Bytes &file);

}  // namespace lumofile

#endif
