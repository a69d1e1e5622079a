// libFuzzer harness for the converted-file reader. Every input is taken as a converted file (its first
// four bytes are made the magic) and created three ways: as a player from a copy, as a player using an
// exactly sized buffer in place (so that any read past the file's bytes is caught), and as a library. A
// player that is created is initialised and ticked through a few frames. Any warning is fine; a crash, a
// hang or a read outside the buffers is not. The replay program (LUMO_FUZZ_REPLAY) runs the seeds of
// tests/fuzz/corpus/lumo_file as a test.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo.h"

// The library's bound on one script run and the most a movie may ask (lumo_config.h), lowered so that a
// script that loops for ever is stopped well within the fuzzer's time-out.
extern uint32_t lumo_script_time_limit;
extern uint32_t lumo_script_time_limit_max;

namespace {

void quiet(void *, Lumo *, LumoResult, const char *) {}

void play(Lumo *player) {
    if (player == nullptr) return;
    double now = 1.0;
    LumoPlayerDebugSetTime(player, now);
    LumoPlayerInitializeAndTickRS(player);
    for (int frame = 0; frame < 4; frame++) {
        now += 0.05;
        LumoPlayerDebugSetTime(player, now);
        LumoPlayerTickRS(player);
        LumoPlayerDraw(player);
    }
    LumoPlayerDestroy(player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        LumoInit(nullptr);
        LumoSetWarningCallback(quiet, nullptr);
        lumo_script_time_limit = lumo_script_time_limit_max = 2;
        started = true;
    }
    static const uint8_t magic[4] = {'L', 'u', 0x0A, 0xED};
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < 4) file.resize(4);
    memcpy(file.data(), magic, 4);

    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    play(LumoPlayerCreateFromMemory(file.data(), file.size(), &config));

    // In place: a block of exactly the file's size (malloc's alignment suits the reader). The player keeps
    // using it, so it goes only after the player.
    uint8_t *exact = (uint8_t *)malloc(file.size());
    memcpy(exact, file.data(), file.size());
    config.converted_in_place = 1;
    play(LumoPlayerCreateFromMemory(exact, file.size(), &config));
    free(exact);

    config.converted_in_place = 0;
    LumoLibrary library = LumoLibraryCreateFromMemory("fuzz.lumo", file.data(), file.size(), &config);
    if (library >= 0) LumoLibraryDestroy(library);
    return 0;
}
