// The converted-file writer for tests: an image builder that copies each decoded record, clears its
// run-time fields and notes the kind of every field the reader must fix (pointers, bitfield bytes, 16-,
// 32- and 64-bit values, substitutions), and a program generator that turns those notes, in address
// order, into fix-up programs. The foreign byte order and packing are made from the same notes, so a
// file fixes back exactly to the records it was written from.
#include "lumo_file_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "lumo_alloc.h"
#include "lumo_file_reader.h"
#include "lumo_frame.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_bitmap.h"
#include "swf_converted.h"
#include "swf_decode.h"
#include "swf_font.h"
#include "swf_jpeg.h"
#include "swf_shape.h"
#include "swf_timeline.h"
#include "swf_writer.h"

namespace lumofile {

// ---- hand-made files and programs ----------------------------------------------------------------------

static void put32(Bytes &out, size_t at, uint32_t v) {
    // Writes the lowest byte first by shifting, so the header and the section table come out the
    // same on any machine; the foreign byte order applies to section data only.
    for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
}

// Builds the header, the section table and then the data of each section. A negative
// section_count, offset or size means the value is worked out here; any other value is written as
// given, so a test can state a count, place or size that differs from the real data. The table
// itself is sized from sections, not from section_count.
Bytes FileBuilder::bytes() const {
    uint32_t count = section_count >= 0 ? (uint32_t)section_count : (uint32_t)sections.size();
    Bytes out(LUMO_FILE_HEADER_SIZE + sections.size() * LUMO_FILE_SECTION_SIZE, 0);
    memcpy(&out[0], magic, 4);
    put32(out, 4, version);
    out[8] = byte_order;
    out[9] = pointer_bits;
    out[10] = packing;
    out[11] = fixup_flags;
    put32(out, 12, swf_version);
    put32(out, 24, in_use);
    put32(out, 28, count);
    for (size_t i = 0; i < sections.size(); i++) {
        const FileSection &s = sections[i];
        size_t offset;
        if (s.offset >= 0) {
            offset = (size_t)s.offset;
        } else {
            // Rounds the current end of the file up to a multiple of 16: a file of 100 bytes gets
            // its next section at 112, with zeros between.
            offset = (out.size() + 15) / 16 * 16;
        }
        // The file only grows here. A section with a given offset below the present end is copied
        // over whatever already lies there, and one placed further out leaves a gap of zeros.
        if (offset + s.data.size() > out.size()) out.resize(offset + s.data.size(), 0);
        if (!s.data.empty()) memcpy(&out[offset], s.data.data(), s.data.size());
        size_t entry = LUMO_FILE_HEADER_SIZE + i * LUMO_FILE_SECTION_SIZE;
        out[entry] = s.kind;
        out[entry + 1] = s.copy;
        out[entry + 2] = s.target;
        out[entry + 3] = s.flag;
        put32(out, entry + 4, s.size >= 0 ? (uint32_t)s.size : (uint32_t)s.data.size());
        put32(out, entry + 12, (uint32_t)offset);
    }
    return out;
}

// Returns the template's number, its position in the list, which apply and repeat then use. bytes
// writes the length of the list as one byte, so a program can hold at most 255 templates.
int Program::add_template(uint8_t advance_bytes, std::vector<Entry> entries) {
    templates.push_back(Template{advance_bytes, std::move(entries)});
    return (int)templates.size() - 1;
}

// The template number is itself the opcode, so this form works only for numbers up to
// LUMO_OP_TEMPLATE_LAST; programs uses repeat for higher ones.
Program &Program::apply(int number) {
    ops.push_back((uint8_t)number);
    return *this;
}

// Packs the count into the opcode: once gives LUMO_OP_REPEAT itself and 64 times gives
// LUMO_OP_REPEAT + 63, with the template number in the next byte. Zero times cannot be expressed.
Program &Program::repeat(int number, int times) {
    ops.push_back((uint8_t)(LUMO_OP_REPEAT - 1 + times));
    ops.push_back((uint8_t)number);
    return *this;
}

// One opcode byte moves the position by an even distance. units is half the byte count and starts
// at 1, so 6 bytes are units 3 and opcode LUMO_OP_ADVANCE2 + 2.
Program &Program::advance2(int units) {
    ops.push_back((uint8_t)(LUMO_OP_ADVANCE2 - 1 + units));
    return *this;
}

Program &Program::advance_byte(int count) {
    ops.push_back(LUMO_OP_ADVANCE_BYTE);
    ops.push_back((uint8_t)(count - 1));
    return *this;
}

Program &Program::advance_word(uint32_t count) {
    ops.push_back(LUMO_OP_ADVANCE_WORD);
    for (int i = 0; i < 4; i++) ops.push_back((uint8_t)(count >> (8 * i)));
    return *this;
}

// Picks the shortest form that can hold the distance: 32 takes one byte as advance2(16), 33 takes
// two as advance_byte, and 300 takes five as advance_word. Zero must add nothing, because the two
// short forms count from 1 and would come out as a wrong opcode or as 256.
Program &Program::advance(uint32_t count) {
    if (count == 0) return *this;
    if (count <= 32 && count % 2 == 0) return advance2((int)(count / 2));
    if (count <= 256) return advance_byte((int)count);
    return advance_word(count);
}

// The field kind is added to the opcode and the item count is stored less one, so a single run
// covers 1 to 256 items. Longer runs are split by the caller.
Program &Program::run(int kind, int items) {
    ops.push_back((uint8_t)(LUMO_OP_RUN + kind));
    ops.push_back((uint8_t)(items - 1));
    return *this;
}

// Carries its own field list among the ops instead of naming a template: the advance, the entry
// count, then pairs of offset and kind. The movie header, which occurs once, goes out this way.
Program &Program::inline_group(uint8_t advance_bytes, std::vector<Entry> entries) {
    ops.push_back(LUMO_OP_INLINE);
    ops.push_back(advance_bytes);
    ops.push_back((uint8_t)entries.size());
    for (const Entry &e : entries) {
        ops.push_back(e.offset);
        ops.push_back(e.kind);
    }
    return *this;
}

Program &Program::skip(uint8_t byte) {
    ops.push_back(LUMO_OP_SKIP);
    ops.push_back(byte);
    return *this;
}

Program &Program::raw(std::vector<uint8_t> more) {
    ops.insert(ops.end(), more.begin(), more.end());
    return *this;
}

// The template table comes first and the ops follow it without a gap. A template takes 2 bytes
// plus 2 for each entry, so one template with three fields and four bytes of ops give 1 + 8 + 4 =
// 13 bytes.
Bytes Program::bytes() const {
    Bytes out;
    out.push_back((uint8_t)templates.size());
    for (const Template &t : templates) {
        out.push_back(t.advance);
        out.push_back((uint8_t)t.entries.size());
        for (const Entry &e : t.entries) {
            out.push_back(e.offset);
            out.push_back(e.kind);
        }
    }
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

// ---- the image of one section --------------------------------------------------------------------------

namespace {

// These values go into the fix-up programs unchanged, and run adds them to LUMO_OP_RUN, so they
// must agree with the numbers the reader uses. OWNER and SLOT mark substitutions, whose bytes
// make_foreign leaves alone.
enum : uint8_t { PTR = 2, BITS = 3, U16 = 4, U32 = 5, U64 = 6, OWNER = 8, SLOT = 12 };

// The fields of one record that the reader fixes.
struct Sig {
    uint32_t size;
    std::vector<Program::Entry> entries;
    explicit Sig(size_t s) : size((uint32_t)s) {}
    // Entry offsets take one byte in a program, so a field past byte 255 cannot be described and
    // throws instead of being cut off. Calls chain, and entries keep the order in which they were
    // added.
    Sig &at(size_t offset, uint8_t kind) {
        if (offset > 255) throw std::logic_error("a fixed field beyond 255 bytes into its record");
        entries.push_back({(uint8_t)offset, kind});
        return *this;
    }
    Sig &ptr(size_t o) { return at(o, PTR); }
    Sig &bits(size_t o) { return at(o, BITS); }
    Sig &u16(size_t o, int n = 1) {
        for (int i = 0; i < n; i++) at(o + 2 * (size_t)i, U16);
        return *this;
    }
    Sig &u32(size_t o, int n = 1) {
        for (int i = 0; i < n; i++) at(o + 4 * (size_t)i, U32);
        return *this;
    }
    Sig &u64(size_t o) { return at(o, U64); }
    Sig &owner(size_t o) { return at(o, OWNER); }
    Sig &slot(size_t o) { return at(o, SLOT); }
    // Two layouts count as the same when their size and their entries match, in the same order.
    // sig_number uses the key to give equal layouts one number, so records described in separate
    // calls can share a template.
    std::vector<uint8_t> key() const {
        std::vector<uint8_t> k = {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16)};
        for (const Program::Entry &e : entries) k.insert(k.end(), {e.offset, e.kind});
        return k;
    }
};

uint32_t item_size(uint8_t kind) { return kind == U16 ? 2 : kind == U32 ? 4 : 8; }

struct Item {
    enum Type { TEMPLATE, RUN, INLINE } type;
    uint32_t offset;
    uint32_t count;
    uint8_t kind;  // runs
    int sig;       // templates and inline groups
};

class Image {
public:
    Bytes data;
    std::vector<Item> items;
    std::vector<Sig> sigs;
    std::map<std::vector<uint8_t>, int> sig_numbers;
    // Maps the address of a source record to its offset in the image. It lets a record that is
    // pointed at twice be written once, ends the recursion when definitions refer back to each
    // other, and gives resolve_links its targets. A source address must therefore stay valid and
    // unique until the links are resolved.
    std::map<const void *, uint32_t> placed;
    // Pairs of field offset and target address. A target may be written after the field, so the
    // field gets its value only in resolve_links.
    std::vector<std::pair<uint32_t, const void *>> links;

    // Rounds the start up to align and fills the gap and the new bytes with zeros: at 13 bytes
    // with align 8 the block starts at 16. Blocks go to the end, so offsets increase in the order
    // of the calls, which the order check in programs depends on.
    uint32_t alloc(size_t size, size_t align = 8) {
        size_t at = (data.size() + align - 1) / align * align;
        data.resize(at + size, 0);
        return (uint32_t)at;
    }
    uint32_t copy(const void *source, size_t size, size_t align = 8) {
        uint32_t at = alloc(size, align);
        if (size > 0) memcpy(&data[at], source, size);
        return at;
    }
    // The pointer is good only until the next alloc or copy, which may move data. Keep offsets
    // across such calls and fetch the pointer again.
    template <typename T>
    T *at(uint32_t offset) {
        return reinterpret_cast<T *>(&data[offset]);
    }
    void clear(uint32_t offset, size_t bytes) { memset(&data[offset], 0, bytes); }
    int sig_number(const Sig &sig) {
        auto key = sig.key();
        auto found = sig_numbers.find(key);
        if (found != sig_numbers.end()) return found->second;
        sigs.push_back(sig);
        return sig_numbers[key] = (int)sigs.size() - 1;
    }
    // Notes count records of one layout lying end to end. A layout without fields adds nothing,
    // since there is nothing to fix. programs walks the items in the order they were added, so
    // call this in address order: a parent before the children copied after it.
    void record(uint32_t offset, const Sig &sig, uint32_t count = 1) {
        if (sig.entries.empty() || count == 0) return;
        items.push_back({Item::TEMPLATE, offset, count, 0, sig_number(sig)});
    }
    void run(uint32_t offset, uint8_t kind, uint32_t count) {
        if (count > 0) items.push_back({Item::RUN, offset, count, kind, -1});
    }
    void inline_group(uint32_t offset, const Sig &sig) { items.push_back({Item::INLINE, offset, 1, 0, sig_number(sig)}); }
    // A pointer field to a record placed now or later (null is stored as 1).
    void link(uint32_t field, const void *target) { links.push_back({field, target}); }
    // Stores each pointer as the signed distance from the field itself: a field at 40 that points
    // to a record at 100 gets 60, and one that points back to 16 gets -24. It must run after the
    // last record is placed and before make_foreign, which reverses these same eight bytes.
    void resolve_links() {
        for (const auto &l : links) {
            uint64_t value = LUMO_FILE_NULL_POINTER;
            if (l.second != nullptr) {
                auto found = placed.find(l.second);
                if (found == placed.end()) throw std::logic_error("a pointer to a record that was never written");
                value = (uint64_t)((int64_t)found->second - (int64_t)l.first);
            }
            memcpy(&data[l.first], &value, sizeof value);
        }
    }

    // Every fixed field, in address order.
    std::vector<std::pair<uint32_t, uint8_t>> fields() const {
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (const Item &item : items) {
            if (item.type == Item::RUN) {
                for (uint32_t i = 0; i < item.count; i++) out.push_back({item.offset + i * item_size(item.kind), item.kind});
                continue;
            }
            const Sig &sig = sigs[(size_t)item.sig];
            for (uint32_t n = 0; n < item.count; n++)
                for (const Program::Entry &e : sig.entries) out.push_back({item.offset + n * sig.size + e.offset, e.kind});
        }
        return out;
    }

    // The bytes as a machine of the other byte order or packing holds them.
    void make_foreign(bool byte_order, bool packing) {
        // Reverses the bytes of the noted values and the bits of the bitfield bytes, as two
        // independent choices. It changes values in place, so the links must be resolved before
        // it.
        for (const auto &f : fields()) {
            uint8_t *p = &data[f.first];
            switch (f.second) {
            case PTR:
            case U64:
                if (byte_order) std::reverse(p, p + 8);
                break;
            case U32:
                if (byte_order) std::reverse(p, p + 4);
                break;
            case U16:
                if (byte_order) std::reverse(p, p + 2);
                break;
            case BITS:
                if (packing) {
                    uint8_t b = *p, r = 0;
                    // Mirrors the byte, bit i going to bit 7 - i: 0x06 becomes 0x60.
                    for (int i = 0; i < 8; i++) r = (uint8_t)(r | (((b >> i) & 1) << (7 - i)));
                    *p = r;
                }
                break;
            default: break;
            }
        }
    }

    // Fix-up programs over the items, each within the limit.
    std::vector<Bytes> programs(size_t limit) const {
        // Neighbouring records of one layout become one repeated template.
        std::vector<Item> merged;
        for (const Item &item : items) {
            if (!merged.empty()) {
                Item &last = merged.back();
                uint32_t size = last.type == Item::TEMPLATE ? sigs[(size_t)last.sig].size : item_size(last.kind);
                // Joins only a record that starts exactly where the last one ends and has the same
                // layout or kind: a 24-byte record at 124 extends one at 100 to a count of 2,
                // while one at 128 starts a new item. The size limit is there because a template's
                // advance is one byte.
                if (item.type == last.type && item.type != Item::INLINE && item.sig == last.sig && item.kind == last.kind &&
                    size <= 255 && item.offset == last.offset + last.count * size) {
                    last.count += item.count;
                    continue;
                }
            }
            merged.push_back(item);
        }
        std::vector<Bytes> out;
        Program p;
        std::map<int, int> numbers;
        size_t template_bytes = 0;
        // Where the reader's position stands in the image after the ops emitted so far. Each
        // program starts again at 0, so start resets it and the first advance of a new program is
        // the item's whole offset.
        uint32_t base = 0;
        auto start = [&]() {
            p = Program();
            numbers.clear();
            template_bytes = 0;
            base = 0;
            p.skip(0x5A);
        };
        start();
        for (const Item &item : merged) {
            bool new_template = item.type == Item::TEMPLATE && !numbers.count(item.sig);
            if (p.ops.size() + template_bytes + 1 + 1200 > limit || (new_template && p.templates.size() == 255)) {
                out.push_back(p.bytes());
                start();
            }
            // Programs can only move forward, and the unsigned subtraction below would turn a step
            // back into a huge advance.
            if (item.offset < base) throw std::logic_error("records out of address order");
            p.advance(item.offset - base);
            base = item.offset;
            if (item.type == Item::RUN) {
                // One run op holds at most 256 items, so 600 items go out as 256, 256 and 88. base
                // follows, because a run moves the position past its items.
                for (uint32_t left = item.count; left > 0;) {
                    uint32_t n = std::min<uint32_t>(left, 256);
                    p.run(item.kind, (int)n);
                    left -= n;
                    base += n * item_size(item.kind);
                }
                continue;
            }
            const Sig &sig = sigs[(size_t)item.sig];
            // Applying a template also moves the position by this amount. A record over 255 bytes
            // gets 0, so base stays at its start and the next item's advance covers the whole
            // distance; that is also why such records cannot be repeated.
            uint8_t advance = sig.size <= 255 ? (uint8_t)sig.size : 0;
            if (advance == 0 && item.count > 1) throw std::logic_error("an array of records over 255 bytes");
            if (item.type == Item::INLINE) {
                p.inline_group(advance, sig.entries);
            } else {
                if (new_template) {
                    numbers[item.sig] = p.add_template(advance, sig.entries);
                    template_bytes += 2 + 2 * sig.entries.size();
                }
                int number = numbers[item.sig];
                if (number <= LUMO_OP_TEMPLATE_LAST && item.count == 1) {
                    p.apply(number);
                } else {
                    // Splits the count into repeats of at most 64: 150 records become 64, 64 and
                    // 22.
                    for (uint32_t left = item.count; left > 0;) {
                        uint32_t n = std::min<uint32_t>(left, 64);
                        p.repeat(number, (int)n);
                        left -= n;
                    }
                }
            }
            base += advance * item.count;
        }
        out.push_back(p.bytes());
        return out;
    }
};

// The fields that a definition starts with. Callers pass the size of the whole definition and add
// its own fields to the result, with offsets counted from the same start.
Sig head_sig(size_t size) {
    Sig s(size);
    s.slot(offsetof(CharacterDef, library_slot)).u16(offsetof(CharacterDef, id));
    return s;
}

// ---- the movie's records -------------------------------------------------------------------------------

class MovieWriter {
public:
    // Notes an id for each definition in the dictionary, the lowest one where a definition appears
    // under several; definition_link needs it to name an imported definition. options is kept by
    // reference, so it must outlive the writer.
    MovieWriter(Lumo *record, const WriteOptions &options) : record_(record), options_(options) {
        for (uint32_t id = 0; id < record->dictionary_size; id++) {
            const CharacterDef *d = record->dictionary[id];
            if (d != nullptr && !ids_.count(d)) ids_[d] = id;
        }
    }

    // Writes the header, the dictionary, the definitions with what they point to, the root
    // timeline and last the tables. The header is placed first and so lies at offset 0. A
    // definition is written where it is first reached, so it may come ahead of its turn when one
    // with a lower id uses it. The returned image belongs to the writer, and its links are still
    // unresolved.
    Image &write() {
        uint32_t h = image_.alloc(sizeof(LumoMovieHeaderRecord));
        image_.placed[&header_key_] = h;
        image_.inline_group(h, header_sig());
        // This pointer is used only up to the allocation of the dictionary, which may move the
        // image. Counts known later are set by tables through a fresh pointer.
        LumoMovieHeaderRecord *header = image_.at<LumoMovieHeaderRecord>(h);
        Lumo *r = record_;
        memcpy(header->frame_rect, r->frame_rect, sizeof header->frame_rect);
        header->dictionary_size = r->dictionary_size;
        header->frame_count = r->frame_count;
        header->root_frame_count = r->root_frame_count;
        header->frame_label_count = r->frame_label_count;
        header->scene_count = r->scene_count;
        memcpy(header->background, r->background, 3);
        header->flags = r->has_metadata ? LUMO_MOVIE_HAS_METADATA : 0;
        header->frame_rate = r->properties.frame_rate;
        header->root_deepest_depth = r->root_deepest_depth;
        header->export_count = r->export_count;
        header->jpeg_tables_length = (uint32_t)options_.jpeg_tables.size();
        header->has_abc = r->has_abc;
        header->linkage_count = r->linkage_count;

        // The dictionary, then every definition in id order.
        uint32_t dictionary = 0;
        if (r->dictionary_size > 0) {
            dictionary = image_.alloc((size_t)r->dictionary_size * 8);
            image_.placed[r->dictionary] = dictionary;
            image_.run(dictionary, PTR, r->dictionary_size);
        }
        image_.link(h + offsetof(LumoMovieHeaderRecord, dictionary), r->dictionary_size > 0 ? r->dictionary : nullptr);
        for (uint32_t id = 0; id < r->dictionary_size; id++) {
            const CharacterDef *d = r->dictionary[id];
            // An imported definition is not written: its id and exported name are noted for the
            // import groups, and its dictionary slot becomes null.
            if (d != nullptr && imported(d)) {
                import_name(d, id);
                d = nullptr;
            }
            if (d != nullptr) definition(d);
            image_.link(dictionary + id * 8, d);
        }
        commands(h + offsetof(LumoMovieHeaderRecord, root_timeline), &r->root_timeline);
        // The walk above fills refs_ and groups_, which tables writes out, so this must stay last.
        tables(h);
        return image_;
    }

private:
    Lumo *record_;
    const WriteOptions &options_;
    Image image_;
    std::map<const CharacterDef *, uint32_t> ids_;
    std::vector<LumoImportRef> refs_;
    // Imported names by library: the url, then pairs of exported name and id. The addresses of
    // this vector and of its inner lists serve as keys in placed once tables runs, so it must not
    // change from then on.
    std::vector<std::pair<std::vector<lumo_char16>, std::vector<std::pair<std::vector<lumo_char16>, uint32_t>>>> groups_;
    // Texts that exist only in the writer. placed is keyed by the address of their characters;
    // growing the outer vector moves the inner ones but not their buffers, so these addresses hold
    // until resolve_links.
    std::vector<std::vector<lumo_char16>> owned_strings_;
    int header_key_ = 0;

    bool imported(const CharacterDef *d) const { return d->library_slot != record_->library_slot; }

    // u32 and u16 with a count mark that many neighbouring values from the named field on, so this
    // list relies on the order of the members in the record. A member inserted among them shifts
    // what is marked, so change both together.
    static Sig header_sig() {
        typedef LumoMovieHeaderRecord H;
        Sig s(sizeof(H));
        s.ptr(offsetof(H, dictionary)).ptr(offsetof(H, file_name)).ptr(offsetof(H, root_timeline.head))
            .ptr(offsetof(H, root_timeline.tail)).ptr(offsetof(H, frame_labels)).ptr(offsetof(H, scenes))
            .u32(offsetof(H, frame_rect), 4).u32(offsetof(H, dictionary_size), 5).bits(offsetof(H, flags))
            .u32(offsetof(H, frame_rate)).u32(offsetof(H, root_deepest_depth)).ptr(offsetof(H, exports))
            .u32(offsetof(H, export_count)).u32(offsetof(H, jpeg_tables_length)).ptr(offsetof(H, import_groups))
            .ptr(offsetof(H, jpeg_tables)).u32(offsetof(H, import_group_count)).u32(offsetof(H, import_ref_count))
            .ptr(offsetof(H, import_refs)).ptr(offsetof(H, library_url)).ptr(offsetof(H, abc_blocks))
            .ptr(offsetof(H, linkage)).u32(offsetof(H, linkage_count));
        return s;
    }

    // ---- links of each kind of target ----

    uint32_t id_of(const CharacterDef *d) const {
        auto found = ids_.find(d);
        if (found == ids_.end()) throw std::runtime_error("an imported definition outside the dictionary");
        return found->second;
    }

    void definition_link(uint32_t field, const CharacterDef *d) {
        // A definition from another library is not copied: the field is stored as null and its
        // offset goes into refs_ with the definition's id. One of this movie is written on the
        // spot, if it is not yet, and then linked. The recursion ends because a definition enters
        // placed before its own links are followed.
        if (d != nullptr && imported(d)) {
            refs_.push_back({field, id_of(d)});
            d = nullptr;
        }
        if (d != nullptr) definition(d);
        image_.link(field, d);
    }

    void string_link(uint32_t field, const lumo_char16 *s) {
        // Copies the text with its terminator, so "ab" is 3 units and 6 bytes. Strings are shared
        // by address: the same pointer is written once, but equal text at two addresses is written
        // twice.
        if (s != nullptr && !image_.placed.count(s)) {
            size_t units = lumo_wcslen(s) + 1;
            uint32_t at = image_.copy(s, units * 2);
            image_.placed[s] = at;
            image_.run(at, U16, (uint32_t)units);
        }
        image_.link(field, s);
    }

    void bytes_link(uint32_t field, const void *bytes, size_t length) {
        // Null or empty data must still be linked, as the field is marked as a pointer and would
        // otherwise keep a host address that the reader would take for a distance.
        if (bytes == nullptr || length == 0) {
            image_.link(field, nullptr);
            return;
        }
        if (!image_.placed.count(bytes)) image_.placed[bytes] = image_.copy(bytes, length);
        image_.link(field, bytes);
    }

    void floats_link(uint32_t field, const float *values, size_t count) {
        if (values != nullptr && count > 0 && !image_.placed.count(values)) {
            uint32_t at = image_.copy(values, count * 4);
            image_.placed[values] = at;
            image_.run(at, U32, (uint32_t)count);
        }
        image_.link(field, count > 0 ? values : nullptr);
    }

    void u16_link(uint32_t field, const uint16_t *values, size_t count) {
        if (values != nullptr && count > 0 && !image_.placed.count(values)) {
            uint32_t at = image_.copy(values, count * 2);
            image_.placed[values] = at;
            image_.run(at, U16, (uint32_t)count);
        }
        image_.link(field, count > 0 ? values : nullptr);
    }

    // An array of records of one layout per element (the layout may depend on the element).
    template <typename T, typename SigOf, typename Links>
    void array_link(uint32_t field, const T *elements, size_t count, SigOf sig_of, Links links) {
        if (elements == nullptr || count == 0) {
            image_.link(field, nullptr);
            return;
        }
        if (!image_.placed.count(elements)) {
            uint32_t at = image_.copy(elements, count * sizeof(T));
            image_.placed[elements] = at;
            // The records of the whole array are noted before the links of any element are
            // followed. Links copy their children behind the array, so noting element 1 after the
            // children of element 0 would put a lower offset behind a higher one and make programs
            // throw.
            for (size_t i = 0; i < count; i++) image_.record(at + (uint32_t)(i * sizeof(T)), sig_of(elements[i]));
            for (size_t i = 0; i < count; i++) links(at + (uint32_t)(i * sizeof(T)), elements[i]);
        }
        image_.link(field, elements);
    }

    // ---- shapes ----

    static Sig outline_sig() {
        typedef ShapeOutline O;
        Sig s(sizeof(O));
        s.u32(offsetof(O, bounds), 4).ptr(offsetof(O, vertices)).u32(offsetof(O, vertex_count))
            .ptr(offsetof(O, fill_styles)).ptr(offsetof(O, line_styles)).ptr(offsetof(O, fill_bounds));
        return s;
    }
    static Sig vertex_sig() {
        Sig s(sizeof(PathVertex));
        s.u32(offsetof(PathVertex, x), 4).u16(offsetof(PathVertex, fill0), 3);
        return s;
    }
    static void fill_fields(Sig &s, size_t base, uint8_t type) {
        // A solid fill has neither its matrices nor its gradient field marked, and fill_links does
        // not link it. The two must agree on this test, or a field would be marked as a pointer
        // without being linked.
        if (type == LUMO_FILL_SOLID) return;
        s.u32(base + offsetof(FillStyle, matrices), 12).ptr(base + offsetof(FillStyle, gradient));
    }
    static Sig fill_sig(const FillStyle &f) {
        Sig s(sizeof(FillStyle));
        fill_fields(s, 0, f.type);
        return s;
    }
    static Sig line_sig(const LineStyle &l) {
        Sig s(sizeof(LineStyle));
        fill_fields(s, 0, l.fill.type);
        s.u32(offsetof(LineStyle, miter_limit), 3).bits(offsetof(LineStyle, flags));
        return s;
    }

    void fill_links(uint32_t at, const FillStyle &f) {
        image_.at<FillStyle>(at)->texture = nullptr;
        if (f.type == LUMO_FILL_SOLID) return;
        uint32_t field = at + offsetof(FillStyle, gradient);
        // From LUMO_FILL_REPEATING_BITMAP on, the field at the gradient's place holds a bitmap
        // definition, so it goes through definition_link and may turn into an import reference.
        // Lower types other than solid hold a gradient record.
        if (f.type >= LUMO_FILL_REPEATING_BITMAP) {
            definition_link(field, (const CharacterDef *)(const void *)f.bitmap);
            return;
        }
        if (f.gradient != nullptr && !image_.placed.count(f.gradient)) {
            uint32_t g = image_.copy(f.gradient, sizeof(GradientRecord));
            image_.placed[f.gradient] = g;
            Sig s(sizeof(GradientRecord));
            s.u32(offsetof(GradientRecord, focal), 2);
            image_.record(g, s);
        }
        image_.link(field, f.gradient);
    }

    template <typename Array, typename Style, typename SigOf, typename Links>
    void style_array_link(uint32_t field, const Array *array, const Style *styles, SigOf sig_of, Links links) {
        if (array == nullptr) {
            image_.link(field, nullptr);
            return;
        }
        // The styles follow the count record without a gap, so both are copied as one block. The
        // head is noted first, then the styles, and only then are links followed, which keeps the
        // address order as in array_link.
        size_t count = (size_t)array->count;
        uint32_t at = image_.copy(array, sizeof(Array) + count * sizeof(Style));
        image_.placed[array] = at;
        Sig head(sizeof(Array));
        head.u32(0, 2);
        image_.record(at, head);
        for (size_t i = 0; i < count; i++)
            image_.record(at + (uint32_t)(sizeof(Array) + i * sizeof(Style)), sig_of(styles[i]));
        for (size_t i = 0; i < count; i++) links(at + (uint32_t)(sizeof(Array) + i * sizeof(Style)), styles[i]);
        image_.link(field, array);
    }

    void outlines_link(uint32_t field, const ShapeOutline *outlines, uint32_t count) {
        array_link(field, outlines, count, [](const ShapeOutline &) { return outline_sig(); },
                   [this](uint32_t at, const ShapeOutline &o) {
                       array_link(at + offsetof(ShapeOutline, vertices), o.vertices, (size_t)o.vertex_count,
                                  [](const PathVertex &) { return vertex_sig(); }, [](uint32_t, const PathVertex &) {});
                       style_array_link(at + offsetof(ShapeOutline, fill_styles), o.fill_styles,
                                        o.fill_styles ? lumo_fill_styles(o.fill_styles) : nullptr, fill_sig,
                                        [this](uint32_t a, const FillStyle &f) { fill_links(a, f); });
                       style_array_link(at + offsetof(ShapeOutline, line_styles), o.line_styles,
                                        o.line_styles ? lumo_line_styles(o.line_styles) : nullptr, line_sig,
                                        [this](uint32_t a, const LineStyle &l) { fill_links(a, l.fill); });
                       // Four floats belong to each fill style, so 3 fills give 12 floats.
                       size_t fills = (size_t)lumo_fill_style_count(o.fill_styles);
                       floats_link(at + offsetof(ShapeOutline, fill_bounds),
                                   o.fill_bounds ? &o.fill_bounds[0][0] : nullptr, o.fill_bounds ? fills * 4 : 0);
                   });
    }

    static void info_fields(Sig &s, size_t base) {
        s.u16(base + offsetof(ShapeInfo, outline_count)).owner(base + offsetof(ShapeInfo, owner))
            .ptr(base + offsetof(ShapeInfo, outlines));
    }
    void info_links(uint32_t at, const ShapeInfo &info) {
        // The cache and the owner are run-time addresses, so the copy drops them. owner is marked
        // OWNER by info_fields, not as a pointer, and so needs no link.
        ShapeInfo *copy = image_.at<ShapeInfo>(at);
        copy->mesh_cache = nullptr;
        copy->owner = nullptr;
        outlines_link(at + offsetof(ShapeInfo, outlines), info.outline_count ? info.outlines : nullptr,
                      info.outline_count);
    }

    // ---- timelines ----

    static Sig filter_sig(const FilterRecord &r) {
        Sig s(sizeof(FilterRecord));
        // The filter's id decides which bytes are words, bitfields or pointers. An id not named
        // here gets no entries, and record then skips it. A pointer marked here needs its link in
        // filter_links.
        switch (r.head.id) {
        case LUMO_FILTER_DROP_SHADOW: s.bits(2).u32(offsetof(FilterDropShadow, blur_x), 5); break;
        case LUMO_FILTER_BLUR: s.u32(offsetof(FilterBlur, blur_x), 2); break;
        case LUMO_FILTER_GLOW:
            s.bits(2).u32(offsetof(FilterGlow, blur_x), 6).ptr(offsetof(FilterGlow, colors)).ptr(offsetof(FilterGlow, ratios));
            break;
        case LUMO_FILTER_BEVEL:
        case LUMO_FILTER_GRADIENT_BEVEL:
            s.u32(offsetof(FilterBevel, blur_x), 6).ptr(offsetof(FilterBevel, colors)).ptr(offsetof(FilterBevel, ratios));
            break;
        case LUMO_FILTER_GRADIENT_GLOW:
            s.bits(2).u32(offsetof(FilterGradientGlow, blur_x), 6).ptr(offsetof(FilterGradientGlow, colors))
                .ptr(offsetof(FilterGradientGlow, ratios));
            break;
        case LUMO_FILTER_CONVOLUTION:
            s.u32(offsetof(FilterConvolution, divisor), 2).ptr(offsetof(FilterConvolution, matrix));
            break;
        case LUMO_FILTER_COLOR_MATRIX: s.u32(offsetof(FilterColorMatrix, unused)).ptr(offsetof(FilterColorMatrix, matrix)); break;
        default: break;
        }
        return s;
    }
    // Glow and bevel filters get two null pointers, whatever the source holds, while the gradient
    // kinds copy their lists: 3 colours are 12 bytes of colour and 3 of ratio. A convolution
    // copies matrix_x times matrix_y floats, 9 for a 3 by 3 matrix, and a colour matrix copies 20.
    void filter_links(uint32_t at, const FilterRecord &r) {
        switch (r.head.id) {
        case LUMO_FILTER_GLOW:
            image_.link(at + offsetof(FilterGlow, colors), nullptr);
            image_.link(at + offsetof(FilterGlow, ratios), nullptr);
            break;
        case LUMO_FILTER_BEVEL:
            image_.link(at + offsetof(FilterBevel, colors), nullptr);
            image_.link(at + offsetof(FilterBevel, ratios), nullptr);
            break;
        case LUMO_FILTER_GRADIENT_BEVEL:
            bytes_link(at + offsetof(FilterBevel, colors), r.gradient_bevel.colors, (size_t)r.gradient_bevel.color_count * 4);
            bytes_link(at + offsetof(FilterBevel, ratios), r.gradient_bevel.ratios, r.gradient_bevel.color_count);
            break;
        case LUMO_FILTER_GRADIENT_GLOW:
            bytes_link(at + offsetof(FilterGradientGlow, colors), r.gradient_glow.colors, (size_t)r.gradient_glow.color_count * 4);
            bytes_link(at + offsetof(FilterGradientGlow, ratios), r.gradient_glow.ratios, r.gradient_glow.color_count);
            break;
        case LUMO_FILTER_CONVOLUTION:
            floats_link(at + offsetof(FilterConvolution, matrix), r.convolution.matrix,
                        (size_t)r.convolution.matrix_x * r.convolution.matrix_y);
            break;
        case LUMO_FILTER_COLOR_MATRIX: floats_link(at + offsetof(FilterColorMatrix, matrix), r.color_matrix.matrix, 20); break;
        default: break;
        }
    }
    void filters_link(uint32_t field, const FilterRecord *filters, size_t count) {
        array_link(field, filters, count, filter_sig, [this](uint32_t at, const FilterRecord &r) { filter_links(at, r); });
    }

    void cxform_link(uint32_t field, const Cxform *cx) {
        if (cx != nullptr && !image_.placed.count(cx)) {
            uint32_t at = image_.copy(cx, sizeof *cx);
            image_.placed[cx] = at;
            Sig s(sizeof(Cxform));
            s.u32(offsetof(Cxform, mult), 4).u16(offsetof(Cxform, add), 4);
            image_.record(at, s);
        }
        image_.link(field, cx);
    }

    void command(const FrameCommand *c) {
        typedef PlaceCommand P;
        switch (c->type) {
        case LUMO_COMMAND_PLACE: {
            const PlaceCommand *place = (const PlaceCommand *)c;
            // A place command occupies only as many bytes as lumo_place_command_size says, so the
            // copy takes no more. The size tests below decide which pointers are marked, and the
            // same tests guard the links, so the two groups must stay in step.
            size_t size = lumo_place_command_size(place);
            uint32_t at = image_.copy(c, size);
            image_.placed[c] = at;
            Sig s(size);
            s.ptr(offsetof(P, next)).bits(offsetof(P, flags)).u16(offsetof(P, filter_count)).u32(offsetof(P, end_frame))
                .u32(offsetof(P, matrix), 6).u16(offsetof(P, depth)).ptr(offsetof(P, definition)).u16(offsetof(P, ratio))
                .u16(offsetof(P, clip_depth));
            if (size >= LUMO_PLACE_SIZE_NAME) s.ptr(offsetof(P, name));
            if (size >= LUMO_PLACE_SIZE_CXFORM) s.ptr(offsetof(P, cxform));
            if (size >= LUMO_PLACE_SIZE_WHOLE) s.ptr(offsetof(P, class_name)).ptr(offsetof(P, filters));
            image_.record(at, s);
            definition_link(at + offsetof(P, definition), place->definition);
            if (size >= LUMO_PLACE_SIZE_NAME) string_link(at + offsetof(P, name), lumo_place_name(place));
            if (size >= LUMO_PLACE_SIZE_CXFORM) cxform_link(at + offsetof(P, cxform), lumo_place_cxform(place));
            if (size >= LUMO_PLACE_SIZE_WHOLE) {
                string_link(at + offsetof(P, class_name), lumo_place_class_name(place));
                size_t filters = lumo_place_has_filter_list(place) ? place->filter_count : 0;
                filters_link(at + offsetof(P, filters), filters ? place->filters : nullptr, filters);
            }
            break;
        }
        case LUMO_COMMAND_REMOVE: {
            uint32_t at = image_.copy(c, sizeof(RemoveCommand));
            image_.placed[c] = at;
            Sig s(sizeof(RemoveCommand));
            s.ptr(0).u16(offsetof(RemoveCommand, depth)).ptr(offsetof(RemoveCommand, definition));
            image_.record(at, s);
            definition_link(at + offsetof(RemoveCommand, definition), ((const RemoveCommand *)c)->definition);
            break;
        }
        case LUMO_COMMAND_SET_TAB_INDEX: {
            uint32_t at = image_.copy(c, sizeof(TabIndexCommand));
            image_.placed[c] = at;
            Sig s(sizeof(TabIndexCommand));
            s.ptr(0).u16(offsetof(TabIndexCommand, depth), 2).u32(offsetof(TabIndexCommand, frame));
            image_.record(at, s);
            break;
        }
        case LUMO_COMMAND_LABEL: {
            uint32_t at = image_.copy(c, sizeof(LabelCommand));
            image_.placed[c] = at;
            Sig s(sizeof(LabelCommand));
            s.ptr(0).ptr(offsetof(LabelCommand, label));
            image_.record(at, s);
            string_link(at + offsetof(LabelCommand, label), ((const LabelCommand *)c)->label);
            break;
        }
        case LUMO_COMMAND_START_SOUND: {
            const SoundCommand *sound = (const SoundCommand *)c;
            uint32_t at = image_.copy(c, sizeof(SoundCommand));
            image_.placed[c] = at;
            Sig s(sizeof(SoundCommand));
            s.ptr(0).u16(offsetof(SoundCommand, sound_id)).ptr(offsetof(SoundCommand, class_name))
                .u32(offsetof(SoundCommand, info.in_point), 5).ptr(offsetof(SoundCommand, info.envelope));
            image_.record(at, s);
            string_link(at + offsetof(SoundCommand, class_name), sound->class_name);
            Sig point(sizeof(LumoSoundEnvelopePoint));
            point.u32(0).u16(4, 2);
            array_link(at + offsetof(SoundCommand, info.envelope), sound->info.envelope, sound->info.envelope_count,
                       [&](const LumoSoundEnvelopePoint &) { return point; },
                       [](uint32_t, const LumoSoundEnvelopePoint &) {});
            break;
        }
        default: {
            uint32_t at = image_.copy(c, sizeof(FrameCommand));
            image_.placed[c] = at;
            Sig s(sizeof(FrameCommand));
            s.ptr(0);
            image_.record(at, s);
            break;
        }
        }
        // The next link is added here for each type of command. The following command may not be
        // written yet; the link holds its address, and commands writes it on the next turn of its
        // loop.
        image_.link(image_.placed[c] + offsetof(FrameCommand, next), c->next);
    }

    void commands(uint32_t list_field, const FrameCommandList *list) {
        // Walks the list up to its end or to a command already written. What a command points to
        // is written right after it, ahead of the next command. head and tail are then linked by
        // address.
        for (const FrameCommand *c = list->head; c != nullptr && !image_.placed.count(c); c = c->next) command(c);
        image_.link(list_field + offsetof(FrameCommandList, head), list->head);
        image_.link(list_field + offsetof(FrameCommandList, tail), list->tail);
    }

    // ---- definitions ----

    void definition(const CharacterDef *d) {
        // Stops here when the definition was reached before, by id or through another record. The
        // casts rely on CharacterDef being the head of each definition, and a kind without a case
        // is copied as that head alone.
        if (image_.placed.count(d)) return;
        switch (d->kind) {
        case LUMO_KIND_SHAPE:
        case LUMO_KIND_MORPH_SHAPE: shape((const ShapeDef *)d); break;
        case LUMO_KIND_MOVIE_CLIP: clip((const MovieClipDef *)d); break;
        case LUMO_KIND_BITMAP: bitmap((const BitmapDef *)d); break;
        case LUMO_KIND_SIMPLE_TEXT: text((const SimpleTextDef *)d); break;
        case LUMO_KIND_EDIT_TEXT: edit_text((const EditTextDef *)d); break;
        case LUMO_KIND_SIMPLE_BUTTON: button((const SimpleButtonDef *)d); break;
        case LUMO_KIND_BINARY_DATA: binary((const BinaryDataDef *)d); break;
        case LUMO_KIND_SOUND: sound((const SoundDef *)d); break;
        case LUMO_KIND_FONT: font((const FontDef *)d); break;
        default: image_.record(place_definition(d, sizeof(CharacterDef)), head_sig(sizeof(CharacterDef))); break;
        }
    }

    // Copies a definition with its head cleared of run-time links; returns its offset.
    uint32_t place_definition(const CharacterDef *d, size_t size, size_t align = 8) {
        // Enters the copy in placed before the caller follows any link, which is what ends cycles.
        // The link and class pointers are run-time values and are cleared; library_slot is set to
        // 0 and marked SLOT by head_sig.
        uint32_t at = image_.copy(d, size, align);
        image_.placed[d] = at;
        CharacterDef *copy = image_.at<CharacterDef>(at);
        copy->library_slot = 0;
        copy->link_reserved = nullptr;
        copy->class_name = nullptr;
        copy->script_class = nullptr;
        return at;
    }

    void shape(const ShapeDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(ShapeDef));
        Sig s = head_sig(sizeof(ShapeDef));
        s.u32(offsetof(ShapeDef, bounds), 4);
        info_fields(s, offsetof(ShapeDef, info));
        s.u16(offsetof(ShapeDef, end_outline_count)).ptr(offsetof(ShapeDef, end_outlines))
            .u32(offsetof(ShapeDef, union_bounds), 8);
        image_.record(at, s);
        info_links(at + offsetof(ShapeDef, info), d->info);
        outlines_link(at + offsetof(ShapeDef, end_outlines), d->end_outline_count ? d->end_outlines : nullptr,
                      d->end_outline_count);
    }

    void clip(const MovieClipDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(MovieClipDef));
        image_.at<MovieClipDef>(at)->timeline_reserved = nullptr;
        Sig s = head_sig(sizeof(MovieClipDef));
        s.ptr(offsetof(MovieClipDef, scaling_grid)).u16(offsetof(MovieClipDef, frame_count), 2)
            .u32(offsetof(MovieClipDef, depth_count)).ptr(offsetof(MovieClipDef, commands.head))
            .ptr(offsetof(MovieClipDef, commands.tail));
        image_.record(at, s);
        if (d->scaling_grid != nullptr) {
            uint32_t grid = image_.copy(d->scaling_grid, sizeof(ScalingGrid));
            image_.placed[d->scaling_grid] = grid;
            Sig g(sizeof(ScalingGrid));
            g.u32(0, 4);
            image_.record(grid, g);
        }
        image_.link(at + offsetof(MovieClipDef, scaling_grid), d->scaling_grid);
        commands(at + offsetof(MovieClipDef, commands), &d->commands);
    }

    void bitmap(const BitmapDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(BitmapDef));
        BitmapDef *copy = image_.at<BitmapDef>(at);
        copy->texture = nullptr;
        copy->pixels = nullptr;
        // Keeps the upper four bits of the flags and drops the lower four: 0x93 becomes 0x90. The
        // texture and pixel pointers are cleared above, so only data goes into the file.
        copy->flags &= 0xF0;
        Sig s = head_sig(sizeof(BitmapDef));
        s.u16(offsetof(BitmapDef, width), 2).bits(offsetof(BitmapDef, flags)).u32(offsetof(BitmapDef, texture_scale_x), 4)
            .ptr(offsetof(BitmapDef, data)).u32(offsetof(BitmapDef, data_length));
        image_.record(at, s);
        bytes_link(at + offsetof(BitmapDef, data), d->data, d->data_length);
    }

    void text(const SimpleTextDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(SimpleTextDef));
        Sig s = head_sig(sizeof(SimpleTextDef));
        s.u32(offsetof(SimpleTextDef, bounds), 4).u32(offsetof(SimpleTextDef, matrix), 6).ptr(offsetof(SimpleTextDef, records));
        image_.record(at, s);
        Sig r(sizeof(TextRecord));
        r.u16(offsetof(TextRecord, height), 3).ptr(offsetof(TextRecord, font)).ptr(offsetof(TextRecord, next));
        for (const TextRecord *record = d->records; record != nullptr && !image_.placed.count(record);
             record = record->next) {
            // The glyphs lie directly behind their record, so both are copied as one block. The
            // glyphs are fixed as a run of two 16-bit values each: 5 glyphs give 10 items.
            uint32_t rec = image_.copy(record, sizeof(TextRecord) + record->glyph_count * sizeof(TextGlyph));
            image_.placed[record] = rec;
            image_.record(rec, r);
            image_.run(rec + sizeof(TextRecord), U16, record->glyph_count * 2u);
            definition_link(rec + offsetof(TextRecord, font), (const CharacterDef *)(const void *)record->font);
            image_.link(rec + offsetof(TextRecord, next), record->next);
        }
        image_.link(at + offsetof(SimpleTextDef, records), d->records);
    }

    void edit_text(const EditTextDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(EditTextDef));
        typedef EditTextDef E;
        Sig s = head_sig(sizeof(E));
        s.u32(offsetof(E, bounds), 4).u16(offsetof(E, flags), 2).ptr(offsetof(E, font_class)).u16(offsetof(E, font_height), 6)
            .ptr(offsetof(E, initial_text));
        image_.record(at, s);
        string_link(at + offsetof(E, font_class), d->font_class);
        string_link(at + offsetof(E, initial_text), d->initial_text);
    }

    void button(const SimpleButtonDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(SimpleButtonDef));
        typedef SimpleButtonDef B;
        Sig s = head_sig(sizeof(B));
        s.u32(offsetof(B, cxform.mult), 4).u16(offsetof(B, cxform.add), 4).u16(offsetof(B, record_count))
            .ptr(offsetof(B, records)).u32(offsetof(B, depth_count));
        image_.record(at, s);
        Sig r(sizeof(ButtonRecord));
        r.bits(offsetof(ButtonRecord, states)).u16(offsetof(ButtonRecord, character_id), 2)
            .u32(offsetof(ButtonRecord, cxform.mult), 4).u16(offsetof(ButtonRecord, cxform.add), 4)
            .u32(offsetof(ButtonRecord, matrix), 6).ptr(offsetof(ButtonRecord, filters));
        // The records name their characters by id, so no definition is reached from here; only the
        // filter lists are linked, and a filter count of 0 gives a null link.
        array_link(at + offsetof(B, records), d->records, d->record_count, [&](const ButtonRecord &) { return r; },
                   [this](uint32_t a, const ButtonRecord &record) {
                       filters_link(a + offsetof(ButtonRecord, filters), record.filter_count ? record.filters : nullptr,
                                    record.filter_count);
                   });
    }

    void binary(const BinaryDataDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(BinaryDataDef));
        Sig s = head_sig(sizeof(BinaryDataDef));
        s.u64(offsetof(BinaryDataDef, length)).ptr(offsetof(BinaryDataDef, data));
        image_.record(at, s);
        bytes_link(at + offsetof(BinaryDataDef, data), d->data, (size_t)d->length);
    }

    void sound(const SoundDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(SoundDef));
        Sig s = head_sig(sizeof(SoundDef));
        s.u32(offsetof(SoundDef, tag_length), 2).ptr(offsetof(SoundDef, data)).u32(offsetof(SoundDef, data_length))
            .u16(offsetof(SoundDef, sample_rate));
        image_.record(at, s);
        size_t bytes = d->data_length;
        // For PCM the larger of the two sizes is copied: 16 bits, 2 channels and 1000 samples give
        // 4000 bytes, which is used when data_length is smaller.
        if (d->format == LUMO_SOUND_PCM || d->format == LUMO_SOUND_PCM_LE)
            bytes = std::max(bytes, (size_t)(d->bits / 8) * d->channels * d->sample_count);
        bytes_link(at + offsetof(SoundDef, data), d->data, bytes);
    }

    void font(const FontDef *d) {
        uint32_t at = place_definition(&d->head, sizeof(FontDef), alignof(FontDef));
        FontDef *copy = image_.at<FontDef>(at);
        // The record inside the font is wiped except for these two bytes, so they are saved first.
        // Its name is linked at the end from the source font, since the copy's pointer is gone.
        uint8_t bold = copy->record.bold, italic = copy->record.italic;
        memset(&copy->record, 0, sizeof copy->record);
        copy->record.bold = bold;
        copy->record.italic = italic;
        typedef FontDef F;
        Sig s = head_sig(sizeof(F));
        s.u16(offsetof(F, glyph_count)).u16(offsetof(F, ascent), 3).bits(offsetof(F, style)).ptr(offsetof(F, glyphs))
            .ptr(offsetof(F, codes)).ptr(offsetof(F, advances)).u32(offsetof(F, kerning_count)).u32(offsetof(F, bounds), 4)
            .ptr(offsetof(F, kerning)).ptr(offsetof(F, record.name));
        image_.record(at, s);
        Sig info(sizeof(ShapeInfo));
        info_fields(info, 0);
        array_link(at + offsetof(F, glyphs), d->glyphs, d->glyph_count, [&](const ShapeInfo &) { return info; },
                   [this](uint32_t a, const ShapeInfo &glyph) { info_links(a, glyph); });
        u16_link(at + offsetof(F, codes), d->codes, d->codes ? d->glyph_count : 0);
        floats_link(at + offsetof(F, advances), d->advances, d->advances ? d->glyph_count : 0);
        Sig k(sizeof(FontKerning));
        k.u16(0, 3);
        array_link(at + offsetof(F, kerning), d->kerning, d->kerning_count, [&](const FontKerning &) { return k; },
                   [](uint32_t, const FontKerning &) {});
        string_link(at + offsetof(F, record.name), d->record.name);
    }

    // ---- the movie's tables and imports ----

    void import_name(const CharacterDef *d, uint32_t id) {
        // Finds the name under which the open library exports this very definition, compared by
        // address; the first match is used. It throws when the library is not open, has no url or
        // has no such export, since the file can refer to the definition only by url and name.
        Lumo *library = lumo_library_from_slot(d->library_slot);
        if (library == nullptr || library->library_url == nullptr)
            throw std::runtime_error("an imported definition of a library that is not open");
        const lumo_char16 *name = nullptr;
        for (uint32_t i = 0; i < library->export_count && name == nullptr; i++)
            if (library->exports[i].definition == d) name = library->exports[i].name;
        if (name == nullptr) throw std::runtime_error("an imported definition that its library does not export");
        std::vector<lumo_char16> url(library->library_url, library->library_url + lumo_wcslen(library->library_url) + 1);
        std::vector<lumo_char16> text(name, name + lumo_wcslen(name) + 1);
        for (auto &group : groups_)
            if (group.first == url) {
                group.second.push_back({text, id});
                return;
            }
        groups_.push_back({url, {{text, id}}});
    }

    // A string of the writer's own (kept alive until the links are resolved).
    void own_string_link(uint32_t field, const std::vector<lumo_char16> &text) {
        // Stores the text first and links the stored copy, because placed needs an address that
        // outlives this call.
        owned_strings_.push_back(text);
        string_link(field, owned_strings_.back().data());
    }

    void tables(uint32_t h) {
        typedef LumoMovieHeaderRecord H;
        Lumo *r = record_;
        Sig e(sizeof(ExportEntry));
        e.ptr(offsetof(ExportEntry, definition)).ptr(offsetof(ExportEntry, name)).u32(offsetof(ExportEntry, reserved));
        array_link(h + offsetof(H, exports), r->exports, r->export_count, [&](const ExportEntry &) { return e; },
                   [this](uint32_t a, const ExportEntry &entry) {
                       definition_link(a + offsetof(ExportEntry, definition), entry.definition);
                       string_link(a + offsetof(ExportEntry, name), entry.name);
                   });
        Sig l(sizeof(LinkageEntry));
        l.ptr(offsetof(LinkageEntry, definition)).ptr(offsetof(LinkageEntry, class_name)).u32(offsetof(LinkageEntry, character_id));
        array_link(h + offsetof(H, linkage), r->linkage, r->linkage_count, [&](const LinkageEntry &) { return l; },
                   [this](uint32_t a, const LinkageEntry &entry) {
                       definition_link(a + offsetof(LinkageEntry, definition), entry.definition);
                       string_link(a + offsetof(LinkageEntry, class_name), entry.class_name);
                   });
        Sig sc(sizeof(SceneEntry));
        sc.ptr(offsetof(SceneEntry, name)).u32(offsetof(SceneEntry, frame_offset));
        array_link(h + offsetof(H, scenes), r->scenes, r->scene_count, [&](const SceneEntry &) { return sc; },
                   [this](uint32_t a, const SceneEntry &entry) { string_link(a + offsetof(SceneEntry, name), entry.name); });
        Sig lb(sizeof(FrameLabelEntry));
        lb.ptr(offsetof(FrameLabelEntry, label)).u32(offsetof(FrameLabelEntry, frame));
        array_link(h + offsetof(H, frame_labels), r->frame_labels, r->frame_label_count,
                   [&](const FrameLabelEntry &) { return lb; },
                   [this](uint32_t a, const FrameLabelEntry &entry) { string_link(a + offsetof(FrameLabelEntry, label), entry.label); });

        Sig ab(sizeof(AbcBlock));
        ab.ptr(offsetof(AbcBlock, next)).u32(offsetof(AbcBlock, length), 2);
        for (const AbcBlock *block = r->abc_blocks; block != nullptr && !image_.placed.count(block); block = block->next) {
            // A block's bytes follow its record directly and are copied with it; only the record
            // needs fixing.
            uint32_t at = image_.copy(block, sizeof(AbcBlock) + block->length);
            image_.placed[block] = at;
            image_.record(at, ab);
            image_.link(at + offsetof(AbcBlock, next), block->next);
        }
        image_.link(h + offsetof(H, abc_blocks), r->abc_blocks);
        bytes_link(h + offsetof(H, jpeg_tables), options_.jpeg_tables.data(), options_.jpeg_tables.size());

        if (!options_.file_name.empty()) {
            // The characters are single bytes, so they need no run. c_str() serves as the key and
            // must give the same address each time, which holds because options_ does not change
            // while the writer works.
            uint32_t at = image_.copy(options_.file_name.c_str(), options_.file_name.size() + 1);
            image_.placed[options_.file_name.c_str()] = at;
        }
        image_.link(h + offsetof(H, file_name), options_.file_name.empty() ? nullptr : options_.file_name.c_str());
        string_link(h + offsetof(H, library_url), r->library_url);

        // Import groups, their names and the fields that take imported definitions.
        uint32_t groups = 0;
        if (!groups_.empty()) {
            groups = image_.alloc(groups_.size() * sizeof(LumoImportGroup));
            image_.placed[&groups_] = groups;
            Sig g(sizeof(LumoImportGroup));
            g.ptr(offsetof(LumoImportGroup, url)).ptr(offsetof(LumoImportGroup, names)).u32(offsetof(LumoImportGroup, name_count));
            image_.record(groups, g, (uint32_t)groups_.size());
        }
        image_.link(h + offsetof(H, import_groups), groups_.empty() ? nullptr : &groups_);
        for (size_t i = 0; i < groups_.size(); i++) {
            uint32_t group = groups + (uint32_t)(i * sizeof(LumoImportGroup));
            // Fetched anew for each group, because the strings and name tables written for the one
            // before may have moved the image.
            image_.at<LumoImportGroup>(group)->name_count = (uint32_t)groups_[i].second.size();
            own_string_link(group + offsetof(LumoImportGroup, url), groups_[i].first);
            uint32_t names = image_.alloc(groups_[i].second.size() * sizeof(LumoImportName));
            image_.placed[&groups_[i].second] = names;
            Sig n(sizeof(LumoImportName));
            n.ptr(offsetof(LumoImportName, name)).u32(offsetof(LumoImportName, character_id));
            image_.record(names, n, (uint32_t)groups_[i].second.size());
            image_.link(group + offsetof(LumoImportGroup, names), &groups_[i].second);
            for (size_t k = 0; k < groups_[i].second.size(); k++) {
                uint32_t name = names + (uint32_t)(k * sizeof(LumoImportName));
                image_.at<LumoImportName>(name)->character_id = groups_[i].second[k].second;
                own_string_link(name + offsetof(LumoImportName, name), groups_[i].second[k].first);
            }
        }
        LumoMovieHeaderRecord *header = image_.at<LumoMovieHeaderRecord>(h);
        header->import_group_count = (uint32_t)groups_.size();
        header->import_ref_count = (uint32_t)refs_.size();
        uint32_t refs = 0;
        // The export and linkage tables above may add references too, so the list is copied only
        // now.
        if (!refs_.empty()) {
            refs = image_.copy(refs_.data(), refs_.size() * sizeof(LumoImportRef));
            image_.placed[&refs_] = refs;
            Sig rs(sizeof(LumoImportRef));
            rs.u32(0, 2);
            image_.record(refs, rs, (uint32_t)refs_.size());
        }
        image_.link(h + offsetof(H, import_refs), refs_.empty() ? nullptr : &refs_);
    }
};

// The last non-empty JPEGTables tag of a movie's main timeline.
Bytes jpeg_tables_of(const Bytes &swf) {
    if (swf.size() < 9) return {};
    Bytes file = swf[0] == 'C' ? swfw::decompress_file(swf) : swf;
    size_t bits = file[8] >> 3;
    // The frame rectangle is a 5-bit width followed by four values of that width, padded to a
    // whole byte; 8 header bytes come before it and 4 bytes of frame rate and count after. With 15
    // bits it takes (5 + 60 + 7) / 8 = 9 bytes, so the tags start at 21.
    size_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
    Bytes tables;
    while (at + 2 <= file.size()) {
        uint32_t header = file[at] | (uint32_t)file[at + 1] << 8;
        at += 2;
        // The upper 10 bits are the tag code and the lower 6 the length, so 0x0202 is code 8 with
        // 2 bytes. A length of 63 means the real one follows as 32 bits.
        uint32_t code = header >> 6, length = header & 63;
        if (length == 63) {
            if (at + 4 > file.size()) break;
            length = file[at] | (uint32_t)file[at + 1] << 8 | (uint32_t)file[at + 2] << 16 | (uint32_t)file[at + 3] << 24;
            at += 4;
        }
        // Stops at the End tag or at a tag that runs past the data, keeping the tables found so
        // far.
        if (code == 0 || at + length > file.size()) break;
        if (code == 8 && length > 0) tables.assign(file.begin() + (long)at, file.begin() + (long)(at + length));
        at += length;
    }
    return tables;
}

}  // namespace

// ---- whole files ---------------------------------------------------------------------------------------

Bytes write_converted(Lumo *record, const WriteOptions &options) {
    // The order of these steps matters: links need the records placed, and the foreign form must
    // come last because it reverses the values that resolve_links stores. The programs depend only
    // on offsets and kinds, so they are the same for both forms. movie refers into writer, which
    // must live until the data is copied.
    MovieWriter writer(record, options);
    Image &movie = writer.write();
    movie.resolve_links();
    std::vector<Bytes> programs = movie.programs(options.program_limit);
    if (options.foreign_byte_order || options.foreign_packing)
        movie.make_foreign(options.foreign_byte_order, options.foreign_packing);

    FileBuilder file;
    file.byte_order = options.foreign_byte_order ? 2 : 1;
    file.packing = options.foreign_packing ? 2 : 1;
    file.fixup_flags = options.fixup_flags >= 0 ? (uint8_t)options.fixup_flags : 3;
    file.swf_version = options.swf_version;
    uint8_t copy = options.copy_sections ? 1 : 0;
    file.sections.push_back(FileSection{LUMO_SECTION_MOVIE, copy, 0, 0, movie.data});
    for (const Bytes &program : programs) file.sections.push_back(FileSection{LUMO_SECTION_FIXUPS, 0, 0, 0, program});

    for (const std::vector<TextureMetadataEntry> &table : options.texture_metadata) {
        // Each metadata table becomes a section of its own, with its own image and programs, since
        // offsets and links count from the start of one image.
        Image meta;
        uint32_t head = meta.alloc(sizeof(LumoTextureMetadata));
        meta.at<LumoTextureMetadata>(head)->count = (uint16_t)table.size();
        Sig h(sizeof(LumoTextureMetadata));
        h.u16(0).ptr(offsetof(LumoTextureMetadata, entries));
        meta.record(head, h);
        uint32_t entries = meta.alloc(table.size() * LUMO_TEXTURE_METADATA_ENTRY_SIZE, 4);
        meta.placed[&table] = entries;
        Sig e(LUMO_TEXTURE_METADATA_ENTRY_SIZE);
        e.u32(0, 2).u16(8, 2);
        for (size_t i = 0; i < table.size(); i++) {
            const TextureMetadataEntry &m = table[i];
            uint8_t *p = &meta.data[entries + i * LUMO_TEXTURE_METADATA_ENTRY_SIZE];
            // An entry is filled at bytes 0, 8 and 10, the places that the layout above marks as
            // two 32-bit and two 16-bit values.
            memcpy(p, m.words, 8);
            memcpy(p + 8, &m.extra, 2);
            memcpy(p + 10, &m.character_id, 2);
        }
        meta.record(entries, e, (uint32_t)table.size());
        meta.link(head + offsetof(LumoTextureMetadata, entries), table.empty() ? nullptr : &table);
        meta.resolve_links();
        std::vector<Bytes> meta_programs = meta.programs(options.program_limit);
        if (options.foreign_byte_order || options.foreign_packing)
            meta.make_foreign(options.foreign_byte_order, options.foreign_packing);
        uint8_t recorded = 0;
        // Fix-up sections name their target by its number among the data sections, not counting
        // fix-ups. After a movie with two programs the first metadata table is number 1. The count
        // must be taken before the table itself is added.
        for (const FileSection &s : file.sections) recorded += s.kind != LUMO_SECTION_FIXUPS;
        file.sections.push_back(FileSection{LUMO_SECTION_TEXTURE_METADATA, copy, 0, 0, meta.data});
        for (const Bytes &program : meta_programs)
            file.sections.push_back(FileSection{LUMO_SECTION_FIXUPS, 0, recorded, 0, program});
    }
    // Extra sections hold 16 bytes of their own number and have no programs. They come last, so
    // the target numbers used above stay unchanged.
    for (int i = 0; i < options.extra_data_sections; i++)
        file.sections.push_back(FileSection{LUMO_SECTION_MOVIE, copy, 0, (uint8_t)i, Bytes(16, (uint8_t)i)});
    return file.bytes();
}

// Decodes the movie into a temporary record, lets edit change it and writes it out. A failure to
// decode or write is kept as text, so that the record is destroyed before the exception leaves.
// options is a copy, so the version and tables filled in here do not reach the caller.
Bytes convert_swf(const Bytes &swf, WriteOptions options, const std::function<void(Lumo *)> &edit) {
    if (swf.size() < 8) throw std::runtime_error("no SWF header");
    Lumo *record = lumo_create_record(&lumo_global_allocator, 0);
    if (record == nullptr) throw std::runtime_error("no record");
    record->library_slot = -1;
    record->properties.version = swf[3];
    int32_t imports[LUMO_IMPORT_LIST_MAX];
    int32_t import_count = 0;
    // Stays 0 unless the decoder returns a value, so leaving the guarded block early counts as a
    // failed decode.
    volatile int32_t decoded = 0;
    LUMO_FRAME_TRY(record) {
        decoded = lumo_decode_swf_body(record, swf[0], swf.data() + 8, swf.size() - 8, nullptr, imports, &import_count);
    } else {
    }
    lumo_frame_close(record);
    Bytes out;
    std::string failure;
    if (!decoded || record->pending_error != 0) {
        failure = "the movie does not decode";
    } else {
        // What finishing a movie from SWF adds to the root timeline's count.
        record->root_frame_count += 1;
        if (edit) edit(record);
        if (options.jpeg_tables.empty()) options.jpeg_tables = jpeg_tables_of(swf);
        options.swf_version = swf[3];
        try {
            out = write_converted(record, options);
        } catch (const std::exception &e) {
            failure = e.what();
        }
    }
    // What the record's heap holds besides its arena goes first, as a player's destruction does.
    if (record->jpeg_tables != nullptr) lumo_jpeg_destroy_tables(record->jpeg_tables);
    lumo_free(record, record->dictionary);
    lumo_destroy_record(record);
    if (!failure.empty()) throw std::runtime_error(failure);
    return out;
}

// Reads a file's section table back to find the first movie section and its programs. A file
// shorter than the header gives the default layout, and reading stops at a table entry that does
// not fit whole. Words are read lowest byte first, as put32 writes them.
Layout layout_of(const Bytes &file) {
    Layout layout;
    if (file.size() < LUMO_FILE_HEADER_SIZE) return layout;
    auto word = [&](size_t at) {
        return (uint32_t)file[at] | (uint32_t)file[at + 1] << 8 | (uint32_t)file[at + 2] << 16 | (uint32_t)file[at + 3] << 24;
    };
    uint32_t count = word(28);
    int recorded = 0, movie = -1;
    for (uint32_t i = 0; i < count; i++) {
        size_t entry = LUMO_FILE_HEADER_SIZE + (size_t)i * LUMO_FILE_SECTION_SIZE;
        if (entry + LUMO_FILE_SECTION_SIZE > file.size()) break;
        uint8_t kind = file[entry];
        if (kind == LUMO_SECTION_FIXUPS) {
            // Targets are numbered without the fix-up sections, as write_converted numbers them.
            // movie is -1 until the movie section is met, so a program listed ahead of it matches
            // nothing.
            if (file[entry + 2] == movie) layout.programs.push_back({word(entry + 12), word(entry + 4)});
            continue;
        }
        if (kind == LUMO_SECTION_MOVIE && movie < 0) {
            movie = recorded;
            layout.movie_offset = word(entry + 12);
            layout.movie_size = word(entry + 4);
        }
        recorded++;
    }
    return layout;
}

}  // namespace lumofile
