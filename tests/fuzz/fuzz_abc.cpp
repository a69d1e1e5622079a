// libFuzzer harness for ABC blocks. Each input is one block, loaded into a fresh virtual machine of its
// own player; a block that loads must have converted code that the format check accepts for every body,
// and the player's heap must be whole afterwards (ASan watches every read). A block that loads is then run
// as a movie's code: wrapped into a movie whose document class is one of the block's classes, played for a
// few frames and destroyed (fuzz_player_run.h), so that its scripts' and classes' initializers run and its
// classes are constructed. Only blocks whose code moves forward run (a loop would never end). Built with
// LUMO_FUZZ_REPLAY, the same entry point replays the files and directories given on the command line (the
// seed corpus test).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abc_check.h"
#include "as3vm_abc.h"
#include "as3vm_names.h"
#include "as3vm_opcodes.h"
#include "fuzz_player_run.h"
#include "lumo_frame.h"
#include "lumo_player.h"

namespace {

void *host_alloc(void *, size_t size, size_t *) { return malloc(size); }
void host_free(void *, void *block) { free(block); }
const LumoAllocator k_allocator = {nullptr, host_alloc, host_free};

void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "fuzz_abc: %s: %s\n", what, detail.c_str());
    std::abort();
}

void ignore_report(void *, Lumo *, LumoResult, const char *) {}

// The ASCII text of an interned string; false for anything else (the movie names classes in ASCII here).
bool ascii_text(const As3InternedString *s, std::string &out) {
    if (s == nullptr) return false;
    const lumo_char16 *units = as3_interned_units(s);
    for (uint32_t i = 0; i < as3_interned_length(s); i++) {
        if (units[i] == 0 || units[i] >= 0x80) return false;
        out.push_back((char)units[i]);
    }
    return true;
}

// The dotted name of the class the movie is to be made of: the last class of the block that is no
// interface, a display object class preferred (compilers write the document class after its bases).
// Empty when there is none to name.
std::string document_class_name(const As3AbcFile *file) {
    const As3Class *chosen = nullptr;
    bool chosen_shows = false;
    const As3Class *display = file->vm->well_known.display_object;
    for (uint32_t i = 0; i < file->class_count; i++) {
        const As3Class *cls = file->classes[i];
        if (cls->defining_file != file || (cls->flags & AS3_CLASS_INTERFACE) || !cls->qname) continue;
        bool shows = false;
        for (const As3Class *c = cls; c && !shows; c = c->base) shows = display && c == display;
        if (shows || !chosen_shows) {
            chosen = cls;
            chosen_shows = shows;
        }
    }
    std::string name;
    if (!chosen) return name;
    const As3Namespace *ns = chosen->qname->ns;
    if (ns && ns->uri && as3_interned_length(ns->uri) > 0) {
        if (!ascii_text(ns->uri, name)) return "";
        name.push_back('.');
    }
    if (!ascii_text(chosen->qname->name, name)) return "";
    return name;
}

void put_u16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void put_tag(std::vector<uint8_t> &out, uint32_t code, const std::vector<uint8_t> &body) {
    put_u16(out, (code << 6) | 0x3F);
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

// A version 10 movie of one frame: script code on, the block (DoABC: its last script runs at start), the
// document class, one frame.
std::vector<uint8_t> movie_of(const uint8_t *block, size_t size, const std::string &document_class) {
    std::vector<uint8_t> out = {'F', 'W', 'S', 10, 0, 0, 0, 0};
    // The stage: a RECT of 14-bit fields, 0 to 6400 by 0 to 4800 twips (320 by 240).
    uint64_t bits = 14;
    for (uint64_t field : {0u, 6400u, 0u, 4800u}) bits = (bits << 14) | field;
    bits <<= 64 - 61;
    for (int i = 0; i < 8; i++) out.push_back((uint8_t)(bits >> (56 - 8 * i)));
    put_u16(out, 24 << 8);  // 24 frames a second
    put_u16(out, 1);
    put_tag(out, 69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
    put_tag(out, 72, std::vector<uint8_t>(block, block + size));  // DoABC
    if (!document_class.empty()) {
        std::vector<uint8_t> symbols = {1, 0, 0, 0};
        symbols.insert(symbols.end(), document_class.begin(), document_class.end());
        symbols.push_back(0);
        put_tag(out, 76, symbols);  // SymbolClass: id 0 is the main timeline's class
    }
    put_tag(out, 1, {});
    put_tag(out, 0, {});
    uint32_t length = (uint32_t)out.size();
    for (int i = 0; i < 4; i++) out[4 + i] = (uint8_t)(length >> (8 * i));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        as3vm_init_opcode_table();
        fuzz_player::setup_once();
        LumoSetWarningCallback(ignore_report, nullptr);
        return true;
    }();
    (void)ready;
    Lumo *player = lumo_create_record(&k_allocator, 0);
    if (player == nullptr) return 0;
    player->valid = 1;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    As3AbcFile *volatile file = nullptr;
    volatile int32_t ok = 0;
    LUMO_FRAME_TRY(player) {
        As3Vm *vm = as3vm_create(player, &config);
        file = (As3AbcFile *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3AbcFile), 8,
                                                             LUMO_MEM_AS3_FILE_RAW_DATA_REF);
        memset(file, 0, sizeof *file);
        file->vm = vm;
        ok = as3vm_abc_decode(file, data, (uint32_t)size, -1);
    } else {
    }
    lumo_frame_close(player);
    bool runs = false;
    std::string document_class;
    if (ok) {
        if (player->pending_error != 0) fail("loaded with an error pending", std::to_string(player->pending_error));
        runs = true;
        for (uint32_t i = 0; i < file->body_count; i++) {
            std::string fault = abc_check_converted(&file->bodies[i]);
            if (!fault.empty()) fail("converted code", "body " + std::to_string(i) + ": " + fault);
            runs = runs && abc_runs_forward(&file->bodies[i]);
        }
        if (runs) document_class = document_class_name(file);
    }
    if (player->vm != nullptr) as3vm_destroy(player->vm);
    lumo_destroy_record(player);
    if (runs) {
        std::vector<uint8_t> movie = movie_of(data, size, document_class);
        fuzz_player::run_movie(movie.data(), movie.size());
        LumoSetWarningCallback(ignore_report, nullptr);
    }
    return 0;
}
