// What the two decoder modules share: the check of the record the library hands to the init function,
// a new handle's zeroed block from the record's alloc, and the marker of the one export.
#ifndef LUMO_MP3_MODULE_H
#define LUMO_MP3_MODULE_H

#include <string.h>

#include "lumo.h"

#if defined(_WIN32)
#define LUMO_MP3_EXPORT extern "C" __declspec(dllexport)
#else
#define LUMO_MP3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A record of at least the size the module knows, with the memory functions every handle's blocks use.
static inline int lumo_mp3_record_usable(const LumoMP3Decoder *record) {
    return record != nullptr && record->size >= sizeof(LumoMP3Decoder) && record->alloc != nullptr &&
           record->free != nullptr;
}

// A zeroed block of `size` bytes for a new handle of the voice `context`; null without a record or read
// callback, or when the library has no memory for it.
static inline void *lumo_mp3_new_handle(LumoMP3Decoder *record, void *context, LumoMP3ReadCallback read, size_t size) {
    if (record == nullptr || read == nullptr) return nullptr;
    void *block = record->alloc(context, (int32_t)size);
    if (block != nullptr) memset(block, 0, size);
    return block;
}

#endif
