// libmpg123 as the independent oracle of the MP3 voices: every sample it decodes from a whole file fed at
// once, 16-bit, nothing trimmed; and the frames that the sound fixtures' MP3s (made by lame without a tag
// frame) hold before their tone: the encoder's start-up of 576 and the decoder's of 529, as a movie's seek
// samples say.
#ifndef LUMO_TEST_MP3_ORACLE_H
#define LUMO_TEST_MP3_ORACLE_H

#include <mpg123.h>

#include <cstdint>
#include <vector>

const int16_t k_mp3_oracle_seek_samples = 1105;

// The stream's rate and channel count go to *rate and *channels when given.
inline std::vector<int16_t> mp3_oracle_decode(const std::vector<uint8_t> &bytes, long *rate = nullptr,
                                              int *channels = nullptr) {
    int error = 0;
    mpg123_handle *decoder = mpg123_new(nullptr, &error);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_open_feed(decoder);
    mpg123_format_none(decoder);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_feed(decoder, bytes.data(), bytes.size());
    std::vector<int16_t> out;
    for (;;) {
        off_t frame;
        unsigned char *audio = nullptr;
        size_t n = 0;
        int result = mpg123_decode_frame(decoder, &frame, &audio, &n);
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, encoding = 0;
            mpg123_getformat(decoder, &r, &c, &encoding);
            if (rate != nullptr) *rate = r;
            if (channels != nullptr) *channels = c;
            continue;
        }
        if (result != MPG123_OK) break;
        const int16_t *samples = reinterpret_cast<const int16_t *>(audio);
        out.insert(out.end(), samples, samples + n / 2);
    }
    mpg123_delete(decoder);
    return out;
}

#endif
