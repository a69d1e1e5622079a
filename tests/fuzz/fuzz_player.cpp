// Whole-movie fuzz harness: the input is an SWF file as it would be handed to the library. A player is
// created from it, started, ticked and drawn for a few frames through the recording back end, its display
// list dumped, and destroyed (see fuzz_player_run.h).
#include "fuzz_player_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_player::run_movie(data, size);
    return 0;
}
