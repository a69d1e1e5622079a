// libFuzzer harness for ABC blocks. Each input is one block, loaded into a fresh virtual machine of its
// own player; a block that loads must have converted code that the format check accepts for every body,
// and the player's heap must be whole afterwards (ASan watches every read). Built with
// LUMO_FUZZ_REPLAY, the same entry point replays the files and directories given on the command line
// (the seed corpus test).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abc_check.h"
#include "as3vm_abc.h"
#include "as3vm_opcodes.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        as3vm_init_opcode_table();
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
    if (ok) {
        if (player->pending_error != 0) fail("loaded with an error pending", std::to_string(player->pending_error));
        for (uint32_t i = 0; i < file->body_count; i++) {
            std::string fault = abc_check_converted(&file->bodies[i]);
            if (!fault.empty()) fail("converted code", "body " + std::to_string(i) + ": " + fault);
        }
    }
    if (player->vm != nullptr) as3vm_destroy(player->vm);
    lumo_destroy_record(player);
    return 0;
}
