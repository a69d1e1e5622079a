// The MP3 decoder module: fills the library's decoder record with open, close and decode over libmpg123 in
// feed mode. Compressed bytes come through the library's read callback; each decode gives at most one
// frame of 16-bit interleaved samples. A stream that ended starts afresh on the next decode, so that a
// looping voice, whose reads start again at byte 0, decodes from a clean state. Every decoded sample is
// given, the coder's start-up included: the movie says how many of them to skip (its seek samples), so the
// decoder trims nothing of its own, whatever an encoder's tag frame claims. Leading bytes that are not a
// frame are skipped by the decoder's resync.
// Every handle's memory comes from the record's alloc and goes back by its free at close: nothing of it
// outlives a handle.
#include "lumo_mp3_module.h"

#include <mpg123.h>
#include <string.h>

namespace {

enum { INPUT_BYTES = 4096, ERROR_LIMIT = 64 };

struct Mp3Handle {
    mpg123_handle *decoder;
    LumoMP3ReadCallback read;
    void *context;
    uint32_t rate;
    uint32_t channels;
    unsigned char input[INPUT_BYTES];
};

LumoMP3Decoder *g_record;

// Signed 16-bit output at every rate the decoder knows, mono or stereo as the stream is.
bool start_stream(mpg123_handle *decoder) {
    if (mpg123_open_feed(decoder) != MPG123_OK) return false;
    mpg123_format_none(decoder);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return true;
}

void *mp3_open(void *context, LumoMP3ReadCallback read, uint32_t data_length) {
    (void)data_length;
    Mp3Handle *h = (Mp3Handle *)lumo_mp3_new_handle(g_record, context, read, sizeof(Mp3Handle));
    if (h == nullptr) return nullptr;
    h->read = read;
    h->context = context;
    int error = 0;
    h->decoder = mpg123_new(nullptr, &error);
    if (h->decoder == nullptr) {
        g_record->free(context, h);
        return nullptr;
    }
    mpg123_param(h->decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(h->decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    if (!start_stream(h->decoder)) {
        mpg123_delete(h->decoder);
        g_record->free(context, h);
        return nullptr;
    }
    return h;
}

void mp3_close(void *handle) {
    Mp3Handle *h = (Mp3Handle *)handle;
    if (h == nullptr) return;
    mpg123_delete(h->decoder);
    g_record->free(h->context, h);
}

// The end of the stream: 0, and a fresh decoder state for a later read from the start.
uint32_t stream_ended(Mp3Handle *h) {
    mpg123_close(h->decoder);
    start_stream(h->decoder);
    return 0;
}

uint32_t mp3_decode(void *handle, void *destination, uint32_t capacity, LumoMP3StreamInfo *info) {
    Mp3Handle *h = (Mp3Handle *)handle;
    if (h == nullptr || destination == nullptr) return 0;
    int errors = 0;
    for (;;) {
        off_t frame = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        int result = mpg123_decode_frame(h->decoder, &frame, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h->decoder, &rate, &channels, &encoding);
            h->rate = (uint32_t)rate;
            h->channels = (uint32_t)channels;
            continue;
        }
        if (result == MPG123_OK) {
            if (bytes == 0 || audio == nullptr) continue;
            uint32_t n = bytes < capacity ? (uint32_t)bytes : capacity;
            memcpy(destination, audio, n);
            if (info != nullptr) {
                info->sample_rate = h->rate;
                info->channels = h->channels;
            }
            return n;
        }
        if (result == MPG123_NEED_MORE) {
            uint32_t got = h->read(h->context, h->input, INPUT_BYTES, -1);
            if (got == 0) return stream_ended(h);
            if (mpg123_feed(h->decoder, h->input, got) != MPG123_OK) return stream_ended(h);
            continue;
        }
        if (result == MPG123_DONE || ++errors > ERROR_LIMIT) return stream_ended(h);
    }
}

int32_t mp3_init(LumoMP3Decoder *record) {
    if (!lumo_mp3_record_usable(record)) return 0;
#if MPG123_API_VERSION < 46
    if (mpg123_init() != MPG123_OK) return 0;
#endif
    g_record = record;
    record->open = mp3_open;
    record->close = mp3_close;
    record->decode = mp3_decode;
    return 1;
}

}  // namespace

// The module's one export.
LUMO_MP3_EXPORT LumoMP3DecoderInit LumoAudioGetMP3Decoder(void) { return mp3_init; }
