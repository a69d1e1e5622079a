// The MP3 decoder module of the Windows build: fills the library's decoder record with open, close and
// decode over the system's audio compression manager (msacm32), whose Layer-3 codec every Windows ships.
// Compressed bytes come through the library's read callback; the module finds the frames itself (a
// movie's sound data opens with its seek samples, which are skipped by the search for a frame header),
// opens one ACM stream from Layer-3 to 16-bit PCM at the first frame, whose header gives the rate and
// the channels, and converts a frame at a time. A stream that ended starts afresh on the next decode, so
// that a looping voice, whose reads start again at byte 0, decodes from a clean state. Every handle's
// memory comes from the record's alloc and goes back by its free at close.
#include "lumo_mp3_module.h"

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <string.h>

namespace {

enum {
    INPUT_BYTES = 8192,    // compressed bytes read ahead
    FRAME_LIMIT = 2880,    // the longest Layer-3 frame (MPEG-2.5 at 160 kbit/s and 8 kHz, padded)
    STAGE_BYTES = 2 * FRAME_LIMIT,
    OUTPUT_BYTES = 16384,  // what one conversion may give
    HEADER_BYTES = 4
};

struct FrameInfo {
    uint32_t bytes;     // the whole frame, header and padding included
    uint32_t rate;
    uint32_t channels;
    uint32_t bitrate;   // bits per second
    uint32_t mpeg1;
};

struct Mp3Handle {
    LumoMP3ReadCallback read;
    void *context;
    HACMSTREAM stream;  // null until the first frame
    ACMSTREAMHEADER header;
    FrameInfo format;   // of the first frame; later frames must match it
    uint32_t converted;  // conversions made since the stream opened
    uint32_t input_start, input_end;
    uint32_t staged;    // frame bytes waiting for the codec
    uint32_t pending_start, pending_end;
    uint32_t ended;     // the read callback has nothing more
    unsigned char input[INPUT_BYTES];
    unsigned char stage[STAGE_BYTES];
    unsigned char output[OUTPUT_BYTES];
};

LumoMP3Decoder *g_record;

// Reads one Layer-3 frame header; 0 when the four bytes are not one.
int read_header(const unsigned char *p, FrameInfo *info) {
    static const uint16_t k_bitrates[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},        // MPEG-2 and 2.5
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};  // MPEG-1
    static const uint32_t k_rates[3] = {44100, 48000, 32000};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    uint32_t version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    uint32_t layer = (p[1] >> 1) & 3;    // 1 is Layer 3
    uint32_t bitrate_index = p[2] >> 4, rate_index = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return 0;
    info->mpeg1 = version == 3;
    info->rate = k_rates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    info->bitrate = k_bitrates[info->mpeg1][bitrate_index] * 1000u;
    info->channels = (p[3] >> 6) == 3 ? 1 : 2;
    info->bytes = (info->mpeg1 ? 144 : 72) * info->bitrate / info->rate + padding;
    return info->bytes > HEADER_BYTES && info->bytes <= FRAME_LIMIT;
}

// An encoder's information frame ("Xing" or "Info" where the audio data would start): a valid frame that
// holds no sound, which the codec would decode as a frame of silence.
int is_information_frame(const unsigned char *p, const FrameInfo *frame) {
    uint32_t side_info = frame->mpeg1 ? (frame->channels == 1 ? 17 : 32) : (frame->channels == 1 ? 9 : 17);
    uint32_t at = HEADER_BYTES + side_info;
    if (at + 4 > frame->bytes) return 0;
    return memcmp(p + at, "Xing", 4) == 0 || memcmp(p + at, "Info", 4) == 0;
}

// Moves the unread input to the front and reads more behind it; the bytes now held from the start.
uint32_t fill_input(Mp3Handle *h) {
    uint32_t held = h->input_end - h->input_start;
    if (h->input_start > 0) {
        memmove(h->input, h->input + h->input_start, held);
        h->input_start = 0;
        h->input_end = held;
    }
    while (!h->ended && h->input_end < INPUT_BYTES) {
        uint32_t got = h->read(h->context, h->input + h->input_end, INPUT_BYTES - h->input_end, -1);
        if (got == 0 || got > INPUT_BYTES - h->input_end) {
            h->ended = 1;
            break;
        }
        h->input_end += got;
    }
    return h->input_end - h->input_start;
}

void close_stream(Mp3Handle *h) {
    if (h->stream == nullptr) return;
    if (h->header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
        h->header.cbSrcLength = STAGE_BYTES;
        h->header.cbDstLength = OUTPUT_BYTES;
        acmStreamUnprepareHeader(h->stream, &h->header, 0);
    }
    acmStreamClose(h->stream, 0);
    h->stream = nullptr;
}

// The ACM stream for the stream's format, with its one header prepared over the handle's buffers.
int open_stream(Mp3Handle *h, const FrameInfo *frame) {
    MPEGLAYER3WAVEFORMAT source;
    memset(&source, 0, sizeof source);
    source.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    source.wfx.nChannels = (WORD)frame->channels;
    source.wfx.nSamplesPerSec = frame->rate;
    source.wfx.nAvgBytesPerSec = frame->bitrate / 8;
    source.wfx.nBlockAlign = 1;
    source.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    source.wID = MPEGLAYER3_ID_MPEG;
    source.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    source.nBlockSize = (WORD)((frame->mpeg1 ? 144 : 72) * frame->bitrate / frame->rate);
    source.nFramesPerBlock = 1;
    WAVEFORMATEX pcm;
    memset(&pcm, 0, sizeof pcm);
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = (WORD)frame->channels;
    pcm.nSamplesPerSec = frame->rate;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = (WORD)(frame->channels * 2);
    pcm.nAvgBytesPerSec = frame->rate * pcm.nBlockAlign;
    if (acmStreamOpen(&h->stream, nullptr, &source.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0) {
        h->stream = nullptr;
        return 0;
    }
    memset(&h->header, 0, sizeof h->header);
    h->header.cbStruct = sizeof h->header;
    h->header.pbSrc = h->stage;
    h->header.cbSrcLength = STAGE_BYTES;
    h->header.pbDst = h->output;
    h->header.cbDstLength = OUTPUT_BYTES;
    if (acmStreamPrepareHeader(h->stream, &h->header, 0) != 0) {
        acmStreamClose(h->stream, 0);
        h->stream = nullptr;
        return 0;
    }
    h->format = *frame;
    h->converted = 0;
    return 1;
}

// Converts what is staged (with the end flag: flushes the codec); the samples become the pending output.
int convert(Mp3Handle *h, int end) {
    h->header.cbSrcLength = h->staged;
    h->header.cbDstLength = OUTPUT_BYTES;
    DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN;
    if (h->converted == 0) flags |= ACM_STREAMCONVERTF_START;
    if (end) flags = ACM_STREAMCONVERTF_END;
    if (acmStreamConvert(h->stream, &h->header, flags) != 0) return 0;
    h->converted++;
    uint32_t used = h->header.cbSrcLengthUsed < h->staged ? h->header.cbSrcLengthUsed : h->staged;
    memmove(h->stage, h->stage + used, h->staged - used);
    h->staged -= used;
    h->pending_start = 0;
    h->pending_end = h->header.cbDstLengthUsed <= OUTPUT_BYTES ? h->header.cbDstLengthUsed : 0;
    return 1;
}

// The next frame of the stream's format into the stage; 0 at the end of the data. Bytes that do not
// start a frame are skipped one at a time.
int next_frame(Mp3Handle *h) {
    for (;;) {
        uint32_t held = h->input_end - h->input_start;
        if (held < HEADER_BYTES || (!h->ended && held < FRAME_LIMIT + HEADER_BYTES)) held = fill_input(h);
        if (held < HEADER_BYTES) return 0;
        const unsigned char *p = h->input + h->input_start;
        FrameInfo frame;
        int found = read_header(p, &frame);
        if (found && h->stream != nullptr)
            found = frame.rate == h->format.rate && frame.channels == h->format.channels && frame.mpeg1 == h->format.mpeg1;
        // Before the first frame a header must be followed by another, where the data holds one.
        FrameInfo following;
        if (found && h->stream == nullptr && held >= frame.bytes + HEADER_BYTES)
            found = read_header(p + frame.bytes, &following);
        if (!found) {
            h->input_start++;
            continue;
        }
        if (held < frame.bytes) return 0;  // cut short: the end of the data
        if (h->stream == nullptr && is_information_frame(p, &frame)) {
            h->input_start += frame.bytes;
            continue;
        }
        if (h->stream == nullptr && !open_stream(h, &frame)) return 0;
        if (h->staged + frame.bytes > STAGE_BYTES) h->staged = 0;  // a codec that takes nothing: drop it
        memcpy(h->stage + h->staged, p, frame.bytes);
        h->staged += frame.bytes;
        h->input_start += frame.bytes;
        return 1;
    }
}

// The end of the stream: 0, and a fresh state for a later read from the start.
uint32_t stream_ended(Mp3Handle *h) {
    close_stream(h);
    h->input_start = h->input_end = 0;
    h->staged = 0;
    h->pending_start = h->pending_end = 0;
    h->ended = 0;
    return 0;
}

void *mp3_open(void *context, LumoMP3ReadCallback read, uint32_t data_length) {
    (void)data_length;
    Mp3Handle *h = (Mp3Handle *)lumo_mp3_new_handle(g_record, context, read, sizeof(Mp3Handle));
    if (h == nullptr) return nullptr;
    h->read = read;
    h->context = context;
    return h;
}

void mp3_close(void *handle) {
    Mp3Handle *h = (Mp3Handle *)handle;
    if (h == nullptr) return;
    close_stream(h);
    g_record->free(h->context, h);
}

uint32_t mp3_decode(void *handle, void *destination, uint32_t capacity, LumoMP3StreamInfo *info) {
    Mp3Handle *h = (Mp3Handle *)handle;
    if (h == nullptr || destination == nullptr || capacity == 0) return 0;
    for (;;) {
        if (h->pending_end > h->pending_start) {
            uint32_t n = h->pending_end - h->pending_start;
            if (n > capacity) n = capacity;
            n -= n % (h->format.channels * 2);  // whole sample frames only
            if (n == 0) return 0;
            memcpy(destination, h->output + h->pending_start, n);
            h->pending_start += n;
            if (info != nullptr) {
                info->sample_rate = h->format.rate;
                info->channels = h->format.channels;
            }
            return n;
        }
        if (next_frame(h)) {
            if (!convert(h, 0)) return stream_ended(h);
            continue;
        }
        // No frame left: the codec gives what it still holds, once.
        if (h->stream == nullptr || h->ended > 1 || !convert(h, 1)) return stream_ended(h);
        h->ended = 2;
    }
}

int32_t mp3_init(LumoMP3Decoder *record) {
    if (!lumo_mp3_record_usable(record)) return 0;
    g_record = record;
    record->open = mp3_open;
    record->close = mp3_close;
    record->decode = mp3_decode;
    return 1;
}

}  // namespace

// The module's one export.
LUMO_MP3_EXPORT LumoMP3DecoderInit LumoAudioGetMP3Decoder(void) { return mp3_init; }
