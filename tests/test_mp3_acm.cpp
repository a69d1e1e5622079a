// The Windows MP3 decoder module (lumo_mp3_win64.dll over the system's audio compression manager), loaded
// as the library loads it and driven through its decoder record: the tones the build encodes with lame
// decode at their rate and channel count to the tone, leading bytes that are no frame are skipped, data
// that holds no frame or ends inside one ends cleanly, output comes in whole sample frames however small
// the room, a stream that ended starts afresh, and every block the module takes goes back at close.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lumo.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The compressed bytes a voice would hand over, and the blocks the module holds.
struct Source {
    std::vector<uint8_t> data;
    uint32_t position = 0;
    std::map<void *, int32_t> blocks;
};

uint32_t read_source(void *context, void *destination, uint32_t bytes, int32_t position) {
    Source *s = (Source *)context;
    if (position >= 0 && (uint32_t)position < s->data.size()) s->position = (uint32_t)position;
    uint32_t count = std::min<uint32_t>(bytes, (uint32_t)s->data.size() - s->position);
    memcpy(destination, s->data.data() + s->position, count);
    s->position += count;
    return count;
}

void *alloc_block(void *context, int32_t size) {
    void *block = _aligned_malloc((size_t)size, 16);
    if (context != nullptr && block != nullptr) ((Source *)context)->blocks[block] = size;
    return block;
}

void free_block(void *context, void *memory) {
    if (context != nullptr) ((Source *)context)->blocks.erase(memory);
    _aligned_free(memory);
}

class Mp3Acm : public ::testing::Test {
protected:
    HMODULE module = nullptr;
    LumoMP3Decoder record;

    void SetUp() override {
        std::string path = std::string(LUMO_MP3_MODULE_DIR) + "/lumo_mp3_win64.dll";
        module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << path;
        LumoMP3DecoderEntry entry = (LumoMP3DecoderEntry)(void *)GetProcAddress(module, "LumoAudioGetMP3Decoder");
        ASSERT_NE(entry, nullptr);
        memset(&record, 0, sizeof record);
        record.size = sizeof record;
        record.alloc = alloc_block;
        record.free = free_block;
        ASSERT_EQ(entry()(&record), 1);
        ASSERT_NE(record.decode, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }

    // Decodes the whole stream with the given room per call; the samples, and the format of the last call.
    std::vector<int16_t> decode_all(Source *source, uint32_t room, LumoMP3StreamInfo *info, int *calls = nullptr) {
        void *handle = record.open(source, read_source, (uint32_t)source->data.size());
        EXPECT_NE(handle, nullptr);
        std::vector<int16_t> samples;
        std::vector<uint8_t> buffer(room);
        for (int call = 0; call < 100000; call++) {
            uint32_t n = record.decode(handle, buffer.data(), room, info);
            if (n == 0) break;
            EXPECT_EQ(n % (info->channels * 2), 0u) << "whole sample frames";
            size_t at = samples.size();
            samples.resize(at + n / 2);
            memcpy(samples.data() + at, buffer.data(), n);
            if (calls != nullptr) ++*calls;
        }
        record.close(handle);
        return samples;
    }
};

// The frequency of a tone (first channel) from its rises through zero, each counted once it has passed
// from below -4,000 to above +4,000 (the coding noise around zero crosses it too).
double tone_frequency(const std::vector<int16_t> &samples, uint32_t channels, uint32_t rate) {
    int crossings = 0;
    size_t first = 0, last = 0;
    bool low = false;
    for (size_t i = 0; i < samples.size(); i += channels) {
        if (samples[i] < -4000) low = true;
        if (low && samples[i] > 4000) {
            low = false;
            if (crossings == 0) first = i;
            last = i;
            crossings++;
        }
    }
    if (crossings < 2) return 0.0;
    return (double)(crossings - 1) * rate / ((double)(last - first) / channels);
}

TEST_F(Mp3Acm, TheTonesDecodeAtTheirRateAndChannelsToTheTone) {
    struct Case {
        const char *name;
        uint32_t rate, channels, frames;
        double frequency;
    };
    const Case cases[] = {{"tone_44100_2", 44100, 2, 44100, 440.0},
                          {"tone_48000_2", 48000, 2, 24000, 660.0},
                          {"tone_22050_1", 22050, 1, 11025, 330.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.data = {0, 0};  // a movie's seek samples come first
        std::vector<uint8_t> mp3 = read_file(std::string(LUMO_SOUND_FIXTURES) + "/" + c.name + ".mp3");
        ASSERT_FALSE(mp3.empty());
        source.data.insert(source.data.end(), mp3.begin(), mp3.end());
        LumoMP3StreamInfo info = {0, 0};
        std::vector<int16_t> samples = decode_all(&source, 4608, &info);
        EXPECT_EQ(info.sample_rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        size_t frames = samples.size() / c.channels;
        // The whole tone, with at most the codec's delay and the last frame's padding besides.
        EXPECT_GE(frames, c.frames);
        EXPECT_LE(frames, c.frames + 3 * 1152);
        int peak = 0;
        for (int16_t v : samples) peak = std::max(peak, std::abs((int)v));
        EXPECT_NEAR(peak, 12000, 1200);
        EXPECT_NEAR(tone_frequency(samples, c.channels, c.rate), c.frequency, 2.0);
        EXPECT_TRUE(source.blocks.empty()) << "every block goes back at close";
    }
}

TEST_F(Mp3Acm, DataWithoutAWholeFrameEndsCleanly) {
    std::vector<uint8_t> mp3 = read_file(std::string(LUMO_SOUND_FIXTURES) + "/tone_44100_2.mp3");
    ASSERT_GT(mp3.size(), 2000u);
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"no frame at all", std::vector<uint8_t>(5000, 0x5A)});
    cases.push_back({"sync bytes without a valid header", std::vector<uint8_t>(5000, 0xFF)});
    cases.push_back({"a header cut short", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.data = c.data;
        LumoMP3StreamInfo info = {0, 0};
        EXPECT_TRUE(decode_all(&source, 4608, &info).empty());
        EXPECT_TRUE(source.blocks.empty());
    }
    // Cut inside a frame: what is whole decodes, and the stream ends.
    Source cut;
    cut.data.assign(mp3.begin(), mp3.begin() + (long)(mp3.size() / 2) + 7);
    LumoMP3StreamInfo info = {0, 0};
    std::vector<int16_t> samples = decode_all(&cut, 4608, &info);
    EXPECT_GT(samples.size() / 2, 15000u);
    EXPECT_LT(samples.size() / 2, 30000u);
}

TEST_F(Mp3Acm, SmallRoomGivesWholeSampleFramesAndTheSameSamples) {
    std::vector<uint8_t> mp3 = read_file(std::string(LUMO_SOUND_FIXTURES) + "/tone_44100_2.mp3");
    Source wide, narrow;
    wide.data = narrow.data = mp3;
    LumoMP3StreamInfo info = {0, 0};
    int wide_calls = 0, narrow_calls = 0;
    std::vector<int16_t> a = decode_all(&wide, 4608, &info, &wide_calls);
    std::vector<int16_t> b = decode_all(&narrow, 1000, &info, &narrow_calls);  // 250 frames and a remainder
    EXPECT_EQ(a, b);
    EXPECT_GT(narrow_calls, wide_calls);
}

TEST_F(Mp3Acm, AStreamThatEndedStartsAfreshFromItsReads) {
    std::vector<uint8_t> mp3 = read_file(std::string(LUMO_SOUND_FIXTURES) + "/tone_22050_1.mp3");
    Source source;
    source.data = mp3;
    void *handle = record.open(&source, read_source, (uint32_t)mp3.size());
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> buffer(4608);
    LumoMP3StreamInfo info = {0, 0};
    size_t first = 0, second = 0;
    while (uint32_t n = record.decode(handle, buffer.data(), 4608, &info)) first += n;
    source.position = 0;  // a looping voice reads from the start again
    while (uint32_t n = record.decode(handle, buffer.data(), 4608, &info)) second += n;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(first, second);
    record.close(handle);
    EXPECT_TRUE(source.blocks.empty());
}

}  // namespace
