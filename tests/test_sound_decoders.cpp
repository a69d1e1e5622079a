// The sound decoders: SWF ADPCM against the reference script's decoding for every code size (packets,
// clamps, the index tables), small hand-worked streams, cut streams and loops; and the MP3 decoder
// interface through a scripted stand-in decoder (the read callback, the kept-back frame across decodes,
// seek samples, rates other than 44.1 kHz, empty and failing streams, where decoder memory comes from);
// loop seams at interpolated rates for PCM, ADPCM and MP3 alike.
#include <fstream>
#include <iterator>

#include "counting_allocator.h"
#include "lumo_heap.h"
#include "sound_support.h"

using namespace sound;

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> read_pcm(const std::string &path) {
    std::vector<uint8_t> bytes = read_file(path);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++) out[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

std::string fixture(const std::string &name) { return std::string(LUMO_SOUND_FIXTURES) + "/" + name; }

// MSB-first bits, as the ADPCM stream stores them.
struct Bits {
    std::vector<uint8_t> bytes;
    int used = 0;
    Bits &put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> (used % 8));
            used++;
        }
        return *this;
    }
};

// A decoder state over a stream, as a start leaves it.
LumoVoiceSource adpcm_source(const std::vector<uint8_t> &stream, int channels) {
    LumoVoiceSource s;
    memset(&s, 0, sizeof s);
    s.stream = stream.data();
    s.stream_length = (uint32_t)stream.size();
    s.channels = (uint8_t)channels;
    s.code_bits = (uint8_t)(lumo_adpcm_read_bits(&s, 2) + 2);
    return s;
}

std::vector<int16_t> decode_all(LumoVoiceSource *s, int channels, uint32_t chunk_frames) {
    std::vector<int16_t> out;
    std::vector<int16_t> chunk(chunk_frames * (uint32_t)channels);
    for (;;) {
        uint32_t n = lumo_adpcm_decode(s, chunk.data(), chunk_frames);
        out.insert(out.end(), chunk.begin(), chunk.begin() + (long)(n * (uint32_t)channels));
        if (n < chunk_frames) return out;
    }
}

// 16-bit output of the mixer for samples at unity and the output rate: the same but for -32768.
std::vector<int16_t> as_mixed(std::vector<int16_t> samples, int channels) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < samples.size(); i += (size_t)channels)
        for (int side = 0; side < 2; side++) {
            int16_t s = samples[i + (channels == 2 ? (size_t)side : 0)];
            out.push_back(s == -32768 ? -32767 : s);
        }
    return out;
}

struct DecoderTest : SoundFixture {};

// ---- ADPCM ----

TEST_F(DecoderTest, AdpcmMatchesTheReferenceForEveryCodeSize) {
    for (int bits = 2; bits <= 5; bits++) {
        for (int channels = 1; channels <= 2; channels++) {
            std::string name = "adpcm_" + std::to_string(bits) + "_" + std::to_string(channels);
            std::vector<uint8_t> stream = read_file(fixture(name + ".bin"));
            std::vector<int16_t> expected = read_pcm(fixture(name + ".pcm"));
            ASSERT_FALSE(stream.empty()) << name;
            LumoVoiceSource s = adpcm_source(stream, channels);
            EXPECT_EQ(s.code_bits, bits) << name;
            std::vector<int16_t> decoded = decode_all(&s, channels, 1024u / (uint32_t)channels);
            // The last byte's padding bits may hold one frame more than the sound has.
            EXPECT_GE(decoded.size(), expected.size()) << name;
            EXPECT_LE(decoded.size(), expected.size() + (size_t)channels) << name;
            size_t first = 0;
            while (first < decoded.size() && first < expected.size() && decoded[first] == expected[first]) first++;
            EXPECT_EQ(first, expected.size()) << name << ": the first difference";
            EXPECT_LE(s.stream_position, s.stream_length) << name;
            // Samples of the reference reach both ends of the range.
            EXPECT_NE(std::find(expected.begin(), expected.end(), 32767), expected.end()) << name;
        }
    }
}

TEST_F(DecoderTest, AdpcmHandWorkedStreams) {
    struct Case {
        const char *what;
        int bits;
        Bits stream;
        std::vector<int16_t> expected;
        std::vector<uint8_t> indices;  // the step index after the last frame
    };
    std::vector<Case> cases;
    // 2-bit: header 1000 at index 0; +(7*3 >> 1) = 10, index 2; -(9*1 >> 1) = 4, index 1.
    cases.push_back({"2-bit", 2, Bits().put(0, 2).put(1000, 16).put(0, 6).put(0b01, 2).put(0b10, 2), {1000, 1010, 1006},
                     {1}});
    // 4-bit: header -50 at index 10 (step 19); m = 7: +(19*15 >> 3) = 35, index 18; m = 0 sign: -(41 >> 3).
    cases.push_back({"4-bit", 4, Bits().put(2, 2).put((uint16_t)-50, 16).put(10, 6).put(0b0111, 4).put(0b1000, 4),
                     {-50, -15, -20},
                     {17}});
    // 5-bit: m = 15 adds 16 to the index (60, 76, then 88 at most); the sample clamps at 32767.
    cases.push_back({"5-bit clamp", 5, Bits().put(3, 2).put(32000, 16).put(60, 6).put(0b01111, 5).put(0b01111, 5),
                     {32000, 32767, 32767},
                     {88}});
    for (Case &c : cases) {
        LumoVoiceSource s = adpcm_source(c.stream.bytes, 1);
        EXPECT_EQ(s.code_bits, c.bits) << c.what;
        std::vector<int16_t> out(3);
        EXPECT_EQ(lumo_adpcm_decode(&s, out.data(), 3), 3u) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(s.step_index[0], c.indices[0]) << c.what;
    }
}

TEST_F(DecoderTest, ACutStreamDecodesItsWholeFramesAndReadsNoFurther) {
    std::vector<uint8_t> stream = read_file(fixture("adpcm_3_2.bin"));
    std::vector<int16_t> expected = read_pcm(fixture("adpcm_3_2.pcm"));
    // 81 bytes: the code size, the packet header's 44 bits, 100 frames of 6 bits and 2 bits of the next.
    size_t cut = 81;
    auto exact = std::make_unique<uint8_t[]>(cut);
    memcpy(exact.get(), stream.data(), cut);
    std::vector<uint8_t> view(exact.get(), exact.get() + cut);
    LumoVoiceSource s = adpcm_source(view, 2);
    s.stream = exact.get();  // the exactly sized copy: reading past it is an error the sanitizer catches
    std::vector<int16_t> decoded = decode_all(&s, 2, 512);
    ASSERT_EQ(decoded.size(), 202u);
    EXPECT_EQ(decoded, std::vector<int16_t>(expected.begin(), expected.begin() + 202));
    EXPECT_EQ(s.stream_position, s.stream_length);
}

TEST_F(DecoderTest, AnAdpcmVoiceMixesEveryFrameOnceAcrossBuffersAndPacketsAndLoops) {
    std::vector<uint8_t> stream = read_file(fixture("adpcm_4_2.bin"));
    std::vector<int16_t> reference = read_pcm(fixture("adpcm_4_2.pcm"));
    uint32_t frames = (uint32_t)reference.size() / 2;
    LumoSoundInfo info = play_info(0, 0, 2);
    int32_t voice = lumo_play_adpcm(player, stream.data(), (uint32_t)stream.size(), 44100, 2, 1.0f, nullptr, &info,
                                    frames);
    ASSERT_GE(voice, 0);
    std::vector<int16_t> out = mix_output((int32_t)(2 * frames + 100));
    std::vector<int16_t> once = as_mixed(reference, 2);
    std::vector<int16_t> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    expected.resize(out.size(), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    lumo_reap_voice(voice);
}

TEST_F(DecoderTest, AnAdpcmVoiceHonoursInAndOutPointsAtItsRate) {
    std::vector<uint8_t> stream = read_file(fixture("adpcm_2_1.bin"));
    std::vector<int16_t> reference = read_pcm(fixture("adpcm_2_1.pcm"));
    // 22,050 Hz mono: 44.1 kHz samples 10,000..10,040 are source frames 5,000..5,020.
    LumoSoundInfo info = play_info(10000, 10040);
    int32_t voice = lumo_play_adpcm(player, stream.data(), (uint32_t)stream.size(), 22050, 1, 1.0f, nullptr, &info,
                                    (uint32_t)reference.size());
    std::vector<int16_t> left = channel(mix_output(44), 0);
    std::vector<int16_t> expected = as_mixed(reference, 1);
    for (int i = 0; i < 40; i++) ASSERT_EQ(left[(size_t)i], expected[2 * (5000 + (size_t)i / 2)]) << i;
    EXPECT_EQ(left[40], 0);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
}

// ---- MP3 through a scripted decoder ----

struct ScriptedMp3 {
    std::vector<std::vector<int16_t>> frames;  // one decode each
    uint32_t rate = 44100, channels = 2;
    size_t next = 0;
    bool open_fails = false;
    int opens = 0, closes = 0;
    LumoMP3ReadCallback read = nullptr;
    void *context = nullptr;
    void *allocated = nullptr;
};
ScriptedMp3 *g_scripted;

void *scripted_open(void *context, LumoMP3ReadCallback read, uint32_t) {
    if (g_scripted->open_fails) return nullptr;
    g_scripted->opens++;
    g_scripted->read = read;
    g_scripted->context = context;
    g_scripted->next = 0;
    return g_scripted;
}
void scripted_close(void *) { g_scripted->closes++; }
uint32_t scripted_decode(void *, void *destination, uint32_t capacity, LumoMP3StreamInfo *info) {
    ScriptedMp3 &s = *g_scripted;
    if (s.next == s.frames.size()) {
        s.next = 0;  // starts again on the next decode, as a looping voice needs
        return 0;
    }
    const std::vector<int16_t> &frame = s.frames[s.next++];
    uint32_t bytes = (uint32_t)std::min<size_t>(frame.size() * 2, capacity);
    memcpy(destination, frame.data(), bytes);
    info->sample_rate = s.rate;
    info->channels = s.channels;
    return bytes;
}
int32_t scripted_init(LumoMP3Decoder *record) {
    EXPECT_EQ(record->size, 48u);
    EXPECT_NE(record->alloc, nullptr);
    EXPECT_NE(record->free, nullptr);
    g_scripted->allocated = record->alloc(nullptr, 64);
    record->free(nullptr, g_scripted->allocated);
    record->open = scripted_open;
    record->close = scripted_close;
    record->decode = scripted_decode;
    return 1;
}

struct Mp3InterfaceTest : SoundFixture {
    ScriptedMp3 scripted;
    // A movie's MP3 data: the seek samples (none), then 5,000 bytes for the decoder.
    std::vector<uint8_t> data = seek_samples(0, std::vector<uint8_t>(5000, 0x55));
    void SetUp() override {
        SoundFixture::SetUp();
        g_scripted = &scripted;
        LumoAudioInstallMP3DecoderExplicit(scripted_init);
        ASSERT_TRUE(lumo_mp3_installed());
    }
    // Frames of a ramp that runs on across decodes.
    void script_ramp(int decodes, int frames_each, uint32_t channels = 2) {
        scripted.channels = channels;
        int value = 0;
        for (int d = 0; d < decodes; d++) {
            std::vector<int16_t> frame;
            for (int i = 0; i < frames_each; i++, value++)
                for (uint32_t c = 0; c < channels; c++) frame.push_back((int16_t)(c == 0 ? value : -value));
            scripted.frames.push_back(frame);
        }
    }
    int32_t play(LumoSoundInfo info = play_info(), uint32_t length = 0x7fffffff) {
        return lumo_play_mp3(player, data.data(), (uint32_t)data.size(), 1.0f, nullptr, &info, length);
    }
};

TEST_F(Mp3InterfaceTest, TheReadCallbackCopiesWhatIsLeftAndSeeksByPosition) {
    // The decoder reads the bytes after the seek samples.
    for (size_t i = 2; i < data.size(); i++) data[i] = (uint8_t)(i - 2);
    int32_t voice = play();
    ASSERT_GE(voice, 0);
    ASSERT_NE(scripted.read, nullptr);
    EXPECT_EQ(scripted.context, &lumo_voices[voice]);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(scripted.read(scripted.context, buffer.data(), 4000, 0), 4000u);
    EXPECT_EQ(buffer[3999], (uint8_t)3999);
    EXPECT_EQ(scripted.read(scripted.context, buffer.data(), 4096, -1), 1000u);  // 1,000 left
    EXPECT_EQ(buffer[0], (uint8_t)4000);
    EXPECT_EQ(scripted.read(scripted.context, buffer.data(), 4096, -1), 0u);
    EXPECT_EQ(scripted.read(scripted.context, buffer.data(), 10, 100), 10u);  // a seek
    EXPECT_EQ(buffer[0], (uint8_t)100);
    EXPECT_EQ(scripted.read(scripted.context, buffer.data(), 10, 6000), 10u);  // past the end: no seek
    EXPECT_EQ(buffer[0], (uint8_t)110);
}

TEST_F(Mp3InterfaceTest, EveryDecodedFrameIsMixedOnceWithNothingBetweenDecodes) {
    script_ramp(3, 1152);
    int32_t voice = play();
    std::vector<int16_t> left = channel(mix_output(3 * 1152 + 20), 0);
    for (int i = 0; i < 3 * 1152; i++) ASSERT_EQ(left[(size_t)i], (int16_t)i) << "frame " << i;
    for (int i = 3 * 1152; i < 3 * 1152 + 20; i++) ASSERT_EQ(left[(size_t)i], 0) << "frame " << i;
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    EXPECT_FLOAT_EQ(lumo_voice_position(voice), 3 * 1152 / 44100.0f);
    lumo_reap_voice(voice);
    EXPECT_EQ(scripted.closes, 1);
}

TEST_F(Mp3InterfaceTest, LoopsStartTheStreamAgainAndOutPointsCountAtTheStreamRate) {
    script_ramp(2, 576, 1);
    scripted.rate = 22050;
    // Two loops of 44.1 kHz samples 200..1200: stream frames 100..600, each twice at 44.1 kHz.
    int32_t voice = play(play_info(200, 1200, 2));
    std::vector<int16_t> left = channel(mix_output(2100), 0);
    for (int loop = 0; loop < 2; loop++)
        for (int i = 0; i < 1000; i++) ASSERT_EQ(left[(size_t)(loop * 1000 + i)], 100 + i / 2) << loop << " " << i;
    EXPECT_EQ(left[2000], 0);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
}

TEST_F(Mp3InterfaceTest, SeekSamplesAreSkippedAtEveryStartAndThePlayRangeCountsFromTheFrameAfter) {
    struct Case {
        const char *what;
        int16_t seek;
        LumoSoundInfo info;
        uint32_t length;              // the sound's sample count
        std::vector<int> expected;    // ramp values heard, in order (the ramp's value is its stream frame)
    };
    auto range = [](int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; i++) out.push_back(i);
        return out;
    };
    auto twice = [](std::vector<int> a) {
        std::vector<int> out = a;
        out.insert(out.end(), a.begin(), a.end());
        return out;
    };
    const Case cases[] = {
        {"the sample count counts from the first frame after the seek samples", 1105, play_info(), 1000,
         range(1105, 2105)},
        {"and so do the in and out points", 700, play_info(100, 300), 1000, range(800, 1000)},
        {"each loop skips them again", 1500, play_info(0, 0, 2), 800, twice(range(1500, 2300))},
        {"past more than one decode", 2500, play_info(0, 0, 2), 100, twice(range(2500, 2600))},
        {"a negative count skips nothing", -20, play_info(), 50, range(0, 50)},
    };
    for (const Case &c : cases) {
        scripted.frames.clear();
        script_ramp(4, 1152);
        data[0] = (uint8_t)c.seek;
        data[1] = (uint8_t)((uint16_t)c.seek >> 8);
        int32_t voice = play(c.info, c.length);
        std::vector<int16_t> left = channel(mix_output((int32_t)c.expected.size() + 10), 0);
        std::vector<int> heard(left.begin(), left.end());
        std::vector<int> expected = c.expected;
        expected.resize(expected.size() + 10, 0);
        EXPECT_EQ(heard, expected) << c.what;
        EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED) << c.what;
        lumo_reap_voice(voice);
    }
}

TEST_F(Mp3InterfaceTest, AFortyEightKilohertzStreamStepsByMoreThanAFrame) {
    script_ramp(2, 1152);
    scripted.rate = 48000;
    int32_t voice = play();
    std::vector<int16_t> left = channel(mix_output(352), 0);
    const LumoResampler &r = lumo_voices[voice].resampler;
    EXPECT_EQ(r.step, 4u);
    EXPECT_EQ(r.step_carry, 8u);
    EXPECT_EQ(r.fraction_step, (uint32_t)((3900ull << 31) / 44100));
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[351], (int16_t)(351 * 48000 / 44100));
}

TEST_F(Mp3InterfaceTest, AStreamThatEndsAtOnceFinishesAfterItsLoopsUnheard) {
    int32_t voice = play(play_info(0, 0, 3));
    EXPECT_EQ(mix_output(8), std::vector<int16_t>(16, 0));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    // Endless loops of nothing finish too.
    lumo_reap_voice(voice);
    voice = play(play_info(0, 0, 0));
    mix_output(8);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
}

TEST_F(Mp3InterfaceTest, AStreamOfAnUnplayableFormatFinishes) {
    script_ramp(2, 100);
    scripted.channels = 6;
    int32_t voice = play();
    EXPECT_EQ(mix_output(4), std::vector<int16_t>(8, 0));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
}

TEST_F(Mp3InterfaceTest, AFailedOpenLeavesNoVoiceAndNoBuffer) {
    scripted.open_fails = true;
    uint32_t blocks = player->category_blocks[LUMO_MEM_SOUND_MP3_BUFFER];
    EXPECT_EQ(play(), -1);
    for (int32_t v = 0; v < LUMO_VOICE_COUNT; v++) EXPECT_EQ(voice_state(v), (uint32_t)LUMO_VOICE_FREE);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_SOUND_MP3_BUFFER], blocks);
}

TEST_F(Mp3InterfaceTest, DecoderMemoryComesFromTheGlobalHeap) {
    ASSERT_NE(scripted.allocated, nullptr);
    EXPECT_EQ((uintptr_t)scripted.allocated % 16, 0u);
    // (the block was freed again in the init function: its owner was the global heap)
    void *block = lumo_alloc_nothrow(LUMO_GLOBAL, 64, LUMO_MEM_SOUND_MP3_MISC, __FILE__);
    EXPECT_EQ(lumo_heap_owner(block), lumo_global_heap);
    lumo_free(LUMO_GLOBAL, block);
}

TEST_F(Mp3InterfaceTest, WithoutADecoderMp3StartsGiveNoVoice) {
    lumo_mp3_reset_internal(0);
    EXPECT_EQ(play(), -1);
    EXPECT_EQ(log->size(), 0u);
}

// ---- loop seams ----

TEST_F(Mp3InterfaceTest, LoopsAtInterpolatedRatesLeadEachLoopsLastFrameIntoTheNextLoopsFirst) {
    // The same mono frames as PCM, as an ADPCM stream and from the scripted MP3 decoder (after 300 frames
    // of seek samples): played in loops, all three give the frames of every loop one after another,
    // interpolated across each seam as between any two frames. (The very last frame's partner, past the
    // comparison, is itself or the sound's next frame.)
    std::vector<uint8_t> stream = read_file(fixture("adpcm_4_1.bin"));
    std::vector<int16_t> reference = read_pcm(fixture("adpcm_4_1.pcm"));
    const uint32_t length = (uint32_t)reference.size();
    std::vector<int16_t> decoded(300, 7777);
    decoded.insert(decoded.end(), reference.begin(), reference.end());
    scripted.channels = 1;
    for (size_t at = 0; at < decoded.size(); at += 1152)
        scripted.frames.emplace_back(decoded.begin() + (long)at, decoded.begin() + (long)std::min(at + 1152, decoded.size()));
    data = seek_samples(300, data);
    struct Range {
        uint32_t in, out, loops;  // 44.1 kHz samples (0 out: none)
    };
    const Range ranges[] = {{0, 0, 3}, {8000, 30000, 2}, {0, 0, 0}};
    for (uint32_t rate : {5500u, 11025u}) {
        scripted.rate = rate;
        for (const Range &range : ranges) {
            uint32_t in = (uint32_t)((uint64_t)range.in * rate / 44100);
            uint32_t out = range.out == 0 ? length : (uint32_t)((uint64_t)range.out * rate / 44100);
            std::vector<int16_t> loops;
            for (uint32_t loop = 0; loop < (range.loops == 0 ? 4 : range.loops); loop++)
                loops.insert(loops.end(), reference.begin() + in, reference.begin() + out);
            // Up to the last frame of the last loop (of four, when endless).
            size_t count = (size_t)((uint64_t)(loops.size() - 1) * 44100 / rate);
            std::vector<int16_t> expected = interpolated(loops, rate, count);
            LumoSoundInfo info = play_info(range.in, range.out, range.loops);
            for (const char *kind : {"PCM", "ADPCM", "MP3"}) {
                int32_t voice = -1;
                if (kind[0] == 'P') voice = play_pcm16(reference, (int32_t)rate, 1, 1.0f, k_identity, info);
                if (kind[0] == 'A')
                    voice = lumo_play_adpcm(player, stream.data(), (uint32_t)stream.size(), (int32_t)rate, 1, 1.0f,
                                            nullptr, &info, length);
                if (kind[0] == 'M') voice = play(info, length);
                ASSERT_GE(voice, 0) << kind;
                std::vector<int16_t> left = channel(mix_output((int32_t)count), 0);
                size_t first = 0;
                while (first < count && left[first] == expected[first]) first++;
                EXPECT_EQ(first, count) << kind << " at " << rate << " Hz, range " << range.in << ".." << range.out
                                        << " x" << range.loops << ": first difference at output frame " << first;
                lumo_stop_voice(voice);
            }
        }
    }
}

// ---- every loop plays ----

// A mono ADPCM stream of `frames` samples that holds near 10,000: each code has the least magnitude and the
// sign alternates, so that no frame decodes to silence.
std::vector<uint8_t> adpcm_level(int bits, uint32_t frames) {
    Bits b;
    b.put((uint32_t)(bits - 2), 2);
    for (uint32_t i = 0; i < frames; i++) {
        if (i % 4096 == 0) b.put(10000, 16).put(0, 6);
        else b.put((i & 1) ? 0 : 1u << (bits - 1), bits);
    }
    return b.bytes;
}

// The output frames that `source` frames played without a break give at the rate: the read position steps
// as the mixer steps it (interpolating below 22,050 Hz from weight 0, else stepping), and the last frame
// plays until the position passes it.
uint64_t output_frames(uint32_t rate, uint64_t source) {
    const uint32_t carry = 0x80000000u;
    const uint32_t step = (uint32_t)(((uint64_t)rate << 31) / 44100);
    const bool interpolate = 44100 > 3 * rate;
    uint32_t fraction = interpolate ? 0 : step & ~1u;
    uint64_t position = 0, count = 0;
    while (position < source) {
        count++;
        if (interpolate) {
            uint32_t sum = fraction + step;
            position += (sum & carry) ? 1 : 0;
            fraction = sum & ~carry;
        } else {
            position += (fraction & carry) ? 1 : 0;
            fraction = (fraction & ~carry) + step;
        }
    }
    return count;
}

TEST_F(Mp3InterfaceTest, EveryLoopOfEveryFormatAndRatePlays) {
    // A sound of each format at each rate, in loops of three lengths: one whose plays fill whole block
    // passes of 352 output frames (1,408 frames), one whose eighth loop ends where a pass ends (1,100 output
    // frames, 25 passes for eight), and one that never lines up within 100 loops (333 source frames).
    // Every loop sounds, one after another without a break, and the voice finishes with the last. A loop
    // that ends just where a pass ends is the case to catch: the next pass begins with that loop's end.
    struct Format {
        const char *name;
        int bits;  // ADPCM code size; 0 for PCM and MP3
    };
    const Format formats[] = {{"PCM", 0}, {"ADPCM 2-bit", 2}, {"ADPCM 3-bit", 3}, {"ADPCM 4-bit", 4},
                              {"ADPCM 5-bit", 5}, {"MP3", 0}};
    const uint32_t rates[] = {5512, 11025, 22050, 44100};
    const uint32_t loop_counts[] = {1, 2, 3, 8, 100};
    scripted.channels = 1;
    for (uint32_t rate : rates) {
        scripted.rate = rate;
        const uint32_t lengths[] = {(uint32_t)(1408ull * rate / 44100), (uint32_t)(1100ull * rate / 44100), 333u};
        for (uint32_t length : lengths) {
            std::vector<int16_t> level(length, 10000);
            scripted.frames.clear();
            for (uint32_t at = 0; at < length; at += 1152)
                scripted.frames.emplace_back(level.begin() + at, level.begin() + std::min(at + 1152, length));
            for (const Format &format : formats) {
                std::vector<uint8_t> stream = format.bits ? adpcm_level(format.bits, length) : std::vector<uint8_t>();
                for (uint32_t loops : loop_counts) {
                    std::string what = std::string(format.name) + " at " + std::to_string(rate) + " Hz, " +
                                       std::to_string(length) + " frames x" + std::to_string(loops);
                    LumoSoundInfo info = play_info(0, 0, loops);
                    int32_t voice = -1;
                    if (format.name[0] == 'P') voice = play_pcm16(level, (int32_t)rate, 1, 1.0f, k_identity, info);
                    else if (format.bits)
                        voice = lumo_play_adpcm(player, stream.data(), (uint32_t)stream.size(), (int32_t)rate, 1,
                                                1.0f, nullptr, &info, length);
                    else voice = play(info, length);
                    ASSERT_GE(voice, 0) << what;
                    const uint64_t expected = output_frames(rate, (uint64_t)length * loops);
                    std::vector<int16_t> left = channel(mix_output((int32_t)(expected + 2 * LUMO_MIX_FRAMES)), 0);
                    size_t sounding = 0;
                    while (sounding < left.size() && left[sounding] != 0) sounding++;
                    EXPECT_EQ(sounding, expected) << what;
                    EXPECT_TRUE(std::all_of(left.begin() + (long)sounding, left.end(), [](int16_t s) { return s == 0; }))
                        << what;
                    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED) << what;
                    lumo_stop_voice(voice);
                }
            }
        }
    }
}

// ---- running out of memory for a decode buffer ----

TEST_F(DecoderTest, NoMemoryForADecodeBufferLeavesNoVoiceReserved) {
    CountingAllocator host;
    Lumo *starved = lumo_create_record(host.table(), 0);
    ASSERT_NE(starved, nullptr);
    starved->valid = 1;
    starved->output_buses = 1;
    host.fail_from(1);
    std::vector<void *> filler;
    while (void *block = lumo_alloc_nothrow(starved, 512, LUMO_MEM_SHAREDTEMP, __FILE__)) filler.push_back(block);
    std::vector<uint8_t> stream = read_file(fixture("adpcm_2_1.bin"));
    LumoSoundInfo info = play_info();
    EXPECT_EQ(lumo_play_adpcm(starved, stream.data(), (uint32_t)stream.size(), 22050, 1, 1.0f, nullptr, &info, 100), -1);
    ScriptedMp3 scripted;
    g_scripted = &scripted;
    LumoAudioInstallMP3DecoderExplicit(scripted_init);
    EXPECT_EQ(lumo_play_mp3(starved, stream.data(), (uint32_t)stream.size(), 1.0f, nullptr, &info, 100), -1);
    EXPECT_EQ(scripted.opens, 0);
    for (int32_t v = 0; v < LUMO_VOICE_COUNT; v++) EXPECT_EQ(voice_state(v), (uint32_t)LUMO_VOICE_FREE);
    host.fail_from(0);
    for (void *block : filler) lumo_free(starved, block);
    lumo_destroy_record(starved);
}

}  // namespace
