// Stand-ins of the MP3 decoder module that fail in one way each, built once per way (LUMO_STUB_KIND) into
// a directory of its own under the module's file name: 1 has no entry point, 2 an entry that gives no init
// function, 3 an init function that answers 0, 4 one that answers 1 but fills no decode.
#include "lumo.h"

#if defined(_WIN32)
#define STUB_EXPORT extern "C" __declspec(dllexport)
#else
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if LUMO_STUB_KIND == 1
STUB_EXPORT int32_t LumoAudioSomethingElse(void) { return 0; }
#else
namespace {
int32_t stub_init(LumoMP3Decoder *record) {
    record->open = nullptr;
    record->close = nullptr;
    record->decode = nullptr;
    return LUMO_STUB_KIND == 4;
}
}  // namespace

STUB_EXPORT LumoMP3DecoderInit LumoAudioGetMP3Decoder(void) {
    return LUMO_STUB_KIND == 2 ? nullptr : stub_init;
}
#endif
