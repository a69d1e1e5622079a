// The DirectSound driver over the virtual device's DirectSound face: the open sequence and the secondary
// buffer it makes, each open failure with its text and nothing left held, the window for the cooperative
// level, ready bytes against the play cursor, the first block at the write cursor however late it comes
// and only once the device has begun taking data, the play cursor followed past the write position (a
// burst, a stall, across the buffer's end and once around it) with what it played silenced, lost buffers, a stalled buffer rebuilt at its old play cursor, a first submit on a device that is not
// moving yet, a buffer stopped by set-paused that stays stopped (also when sound closes in the middle of a
// refill round), the queries, and what the device plays when the mixer's first refill comes late.
#include <memory>

#include "sound_support.h"

using namespace sound;

namespace {

std::string system_directory() {
    char directory[512];
    lumo_system_directory(directory, sizeof directory);
    return directory;
}

struct OpenDirectSound {
    LumoAudioDriver driver;
    std::unique_ptr<uint8_t[]> memory;
    int32_t opened = 0;
    explicit OpenDirectSound(int32_t channels = 2, const LumoAudioDeviceChoice *choice = nullptr, uint32_t ms = 250) {
        opened = lumo_directsound_open(&driver, ms, 44100, channels, 1408, choice);
        if (opened) {
            memory.reset(new uint8_t[driver.buffer_bytes_wanted + 16]);
            driver.set_buffer(&driver, (void *)(((uintptr_t)memory.get() + 15) & ~(uintptr_t)15));
        }
    }
    ~OpenDirectSound() {
        if (opened) driver.close(&driver);
    }
    int32_t block(uint8_t value) {
        void *out = nullptr;
        if (!driver.lock(&driver, &out, 1408)) return -1;
        memset(out, value, 1408);
        return driver.submit(&driver);
    }
    uint32_t write_position() { return lumo_directsound_write_position(&driver, nullptr); }
};

LumoDsBufferView view() {
    LumoDsBufferView v;
    lumo_audio_device_ds_view(&v);
    return v;
}

struct DirectSoundTest : SoundFixture {
    void SetUp() override {
        SoundFixture::SetUp();
        lumo_audio_device_set_manual_clock(1);
        lumo_directsound_set_defaults(nullptr, nullptr);
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string text = lumo_audio_device_log();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    size_t count(const std::string &prefix) {
        size_t n = 0;
        for (const std::string &line : lines()) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// ---- open ----

TEST_F(DirectSoundTest, OpenMakesAStoppedLoopingSecondaryBufferOfTheBufferTime) {
    OpenDirectSound ds;
    ASSERT_TRUE(ds.opened);
    EXPECT_EQ(lines(), (std::vector<std::string>{"error mode 8000",
                                                 "ds load " + system_directory() + "/DSOUND.DLL -> 1",
                                                 "error mode 0",
                                                 "ds create default -> 1",
                                                 "ds cooperative 2 0x10010 -> 1",
                                                 "ds buffer 11 0 -> 1",
                                                 "ds play primary looping",
                                                 "ds buffer 18000 44160 tag=1 channels=2 rate=44100 align=4 mask=0 -> 1"}));
    EXPECT_EQ(ds.driver.buffer_bytes_wanted, 1408u);
    LumoDsBufferView v = view();
    EXPECT_EQ(v.bytes, 44160u);  // 11,040 frames: 11,025 raised to a multiple of 16
    EXPECT_FALSE(v.playing);
    ds.driver.set_paused(&ds.driver, 0);
    EXPECT_TRUE(view().playing);
    EXPECT_TRUE(view().looping);
}

TEST_F(DirectSoundTest, TheSecondaryBufferHoldsTheBufferTimeAndAtLeastFortyMilliseconds) {
    // 40 ms leave room beyond the 10 ms write gap for the blocks of a mixer that wakes every 5 ms.
    struct Case {
        uint32_t ms, bytes;
    };
    const Case cases[] = {{16, 1776 * 4}, {35, 1776 * 4}, {40, 1776 * 4}, {41, 1808 * 4}, {100, 4416 * 4}};
    for (const Case &c : cases) {
        OpenDirectSound ds(2, nullptr, c.ms);
        ASSERT_TRUE(ds.opened) << c.ms;
        EXPECT_EQ(view().bytes, c.bytes) << c.ms;
        ds.driver.set_paused(&ds.driver, 0);
        lumo_audio_device_advance(100);  // the device begins taking data
        EXPECT_GE(ds.driver.ready_bytes(&ds.driver), 1408 * 3) << c.ms;
    }
}

TEST_F(DirectSoundTest, AnEmulatedDriverDoublesTheSecondaryBuffer) {
    lumo_audio_device_ds_set_emulated(1);
    OpenDirectSound ds;
    EXPECT_EQ(view().bytes, 88320u);
    EXPECT_STREQ((const char *)(uintptr_t)ds.driver.query(&ds.driver, LUMO_AUDIO_QUERY_NAME, nullptr),
                 "Emulated DirectSound");
    EXPECT_EQ(ds.driver.query(&ds.driver, LUMO_AUDIO_QUERY_EMULATED, nullptr), 1u);
}

TEST_F(DirectSoundTest, EachOpenFailureSetsItsTextAndReleasesEverything) {
    struct Case {
        int32_t fault;
        int32_t channels;
        const char *text;
    };
    const Case cases[] = {
        {LUMO_AUDIO_FAULT_DS_LOAD, 2, "Couldn't load dsound dll."},
        {LUMO_AUDIO_FAULT_DS_NO_CREATE, 2, "Couldn't load dsound dll."},
        {LUMO_AUDIO_FAULT_DS_NO_ENUMERATE, 2, "Couldn't load dsound dll."},
        {LUMO_AUDIO_FAULT_DS_CREATE, 2, "Couldn't create dsound object."},
        {LUMO_AUDIO_FAULT_DS_COOPERATIVE, 2, "SetCoopLevel Failed()."},
        {LUMO_AUDIO_FAULT_DS_PRIMARY, 2, "Failed to create primary sound buffer."},
        {-1, 3, "Invalid channel count."},
        {LUMO_AUDIO_FAULT_DS_SECONDARY, 2, "Failed to create secondary sound buffer."},
    };
    for (const Case &c : cases) {
        lumo_audio_faults_clear();
        if (c.fault >= 0) lumo_audio_fault_set(c.fault, 0, 1);
        OpenDirectSound ds(c.channels);
        EXPECT_FALSE(ds.opened) << c.text;
        EXPECT_STREQ(ds.driver.error_text, c.text);
        EXPECT_EQ(lumo_audio_device_ds_objects(), 0) << c.text;
    }
    // After the failures an open succeeds and a close gives everything back.
    lumo_audio_faults_clear();
    {
        OpenDirectSound ds(6);
        EXPECT_TRUE(ds.opened);
        EXPECT_EQ(view().format.channel_mask, 0x3Fu);
        EXPECT_EQ(lumo_audio_device_ds_objects(), 4);
    }
    EXPECT_EQ(lumo_audio_device_ds_objects(), 0);
}

TEST_F(DirectSoundTest, TheLibraryLoadsOnlyFromTheSystemDirectory) {
    for (const char *path : {"DSOUND.DLL", "/tmp/DSOUND.DLL", "./DSOUND.DLL", ""})
        EXPECT_EQ(lumo_ds_library_load(path), nullptr) << path;
    // The system directory decides where the driver looks: a planted copy elsewhere is never asked for.
    kernel.system_directory = "/nonexistent/system";
    lumo_audio_device_log_clear();
    OpenDirectSound ds;
    EXPECT_TRUE(ds.opened);
    EXPECT_EQ(lines()[1], "ds load /nonexistent/system/DSOUND.DLL -> 1");
}

TEST_F(DirectSoundTest, TheCooperativeLevelGoesToTheProcessWindow) {
    void *const own_main_a = (void *)0x101, *const own_main_b = (void *)0x102, *const own_other = (void *)0x103;
    void *const own_child = (void *)0x104, *const foreign = (void *)0x105, *const active = (void *)0x106;
    void *const main_instance = lumo_main_module_instance();
    struct Case {
        const char *what;
        std::vector<LumoWindowInfo> windows;
        void *active;
        void *expected;
    };
    const Case cases[] = {
        {"no window: the foreground", {}, nullptr, (void *)0x10010},
        {"no window: the active", {}, active, active},
        {"the last main top-level window",
         {{foreign, 7, main_instance, 0}, {own_main_a, 1, main_instance, 0}, {own_other, 1, nullptr, 0},
          {own_main_b, 1, main_instance, 0}},
         active, own_main_b},
        {"else the first window of the process",
         {{foreign, 7, main_instance, 0}, {own_child, 1, main_instance, 1}, {own_other, 1, nullptr, 0}}, active,
         own_child},
    };
    for (const Case &c : cases) {
        lumo_windows_set(c.windows.data(), (uint32_t)c.windows.size(), c.active, (void *)0x10010);
        EXPECT_EQ(lumo_find_process_window(), c.expected) << c.what;
        lumo_audio_device_log_clear();
        OpenDirectSound ds;
        char line[64];
        snprintf(line, sizeof line, "ds cooperative 2 %p -> 1", c.expected);
        EXPECT_EQ(lines()[4], std::string(line)) << c.what;
    }
    // A device choice's window is taken as it is.
    LumoAudioDeviceChoice choice = {nullptr, (void *)0x777};
    lumo_audio_device_log_clear();
    OpenDirectSound ds(2, &choice);
    EXPECT_EQ(lines()[4], "ds cooperative 2 0x777 -> 1");
    EXPECT_EQ(ds.driver.query(&ds.driver, LUMO_AUDIO_QUERY_WINDOW, nullptr), 0x777u);
}

TEST_F(DirectSoundTest, Queries) {
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_KIND, nullptr), (uint64_t)LUMO_AUDIO_KIND_DIRECTSOUND);
    EXPECT_STREQ((const char *)(uintptr_t)d->query(d, LUMO_AUDIO_QUERY_NAME, nullptr), "DirectSound");
    EXPECT_NE(d->query(d, LUMO_AUDIO_QUERY_DEVICE, nullptr), 0u);
    EXPECT_NE(d->query(d, LUMO_AUDIO_QUERY_PRIMARY, nullptr), 0u);
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_EMULATED, nullptr), 0u);
    EXPECT_EQ(d->query(d, 4999, nullptr), 0u);
    EXPECT_EQ(d->query(d, 5011, nullptr), 0u);
    void *window = (void *)0x4242;
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_WINDOW, &window), 0x4242u);
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_WINDOW, nullptr), 0x4242u);
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_DS_COOPERATIVE, 0, 1);
    void *other = (void *)0x99;
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_WINDOW, &other), 0u);
    EXPECT_STREQ(d->error_text, "SetCoopLevel failed when setting new hwnd.");
    EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_WINDOW, nullptr), 0x4242u);
}

// ---- ready bytes and submits ----

TEST_F(DirectSoundTest, ReadyBytesCountTheRoomUpToThePlayCursor) {
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    d->set_paused(d, 0);
    // Before the first block, while the device has not begun taking data (its cursor at the buffer's
    // start), there is no room: a device may begin with a burst of more than the mixer would queue.
    EXPECT_EQ(d->ready_bytes(d), 0);
    // The first block goes to the write cursor; then the room counts from the driver's write position.
    EXPECT_EQ(ds.block(1), 1);
    EXPECT_EQ(ds.write_position(), 1764u + 1408u);
    EXPECT_EQ(view().memory[1763], 0);
    EXPECT_EQ(view().memory[1764], 1);
    EXPECT_EQ(d->ready_bytes(d), 44160 - 1764 - 1408);
    int blocks = 1;
    while (d->ready_bytes(d) > 0) {
        ASSERT_EQ(ds.block(2), 1);
        blocks++;
    }
    EXPECT_EQ(blocks, 30);  // 30 x 1,408 = 42,240 of the 42,396 bytes: less than a block of room is left
    EXPECT_LT((44160 + view().play - ds.write_position()) % 44160, 1408u);
    // The device plays 500 frames: 2,000 bytes come free.
    lumo_audio_device_advance(500);
    EXPECT_EQ(d->ready_bytes(d), 44160 - 1764 - 30 * 1408 + 2000);
}

TEST_F(DirectSoundTest, TheFirstBlockGoesToTheWriteCursorWhereverThePlayCursorHasGot) {
    // However long after the buffer started playing the first block comes, it goes where the device
    // takes data now, and the blocks after it follow on. Until then the room is measured from the write
    // cursor, 10 ms (1,764 bytes) ahead of the play cursor; none while the cursor has not moved.
    for (uint32_t played : {0u, 352u, 5000u, 40000u}) {
        OpenDirectSound ds;
        LumoAudioDriver *d = &ds.driver;
        d->set_paused(d, 0);
        lumo_audio_device_advance(played);
        uint32_t write_cursor = (played * 4 + 1764) % 44160;
        EXPECT_EQ(d->ready_bytes(d), played == 0 ? 0 : 44160 - 1764) << played;
        for (int i = 0; i < 5; i++) ASSERT_EQ(ds.block((uint8_t)(i + 1)), 1) << played;
        EXPECT_EQ(ds.write_position(), (write_cursor + 5 * 1408) % 44160) << played;
        EXPECT_EQ(view().memory[write_cursor], 1) << played;
        EXPECT_EQ(view().memory[(write_cursor + 5 * 1408 - 1) % 44160], 5) << played;
        EXPECT_EQ(d->ready_bytes(d), 44160 - 1764 - 5 * 1408) << played;
    }
}

TEST_F(DirectSoundTest, ThePlayCursorIsFollowedPastTheWritePositionAcrossTheEndAndAroundTheBuffer) {
    // Five blocks written from the write cursor, then the device plays on (all at once, as a device that
    // takes data in a burst or a mixer that wakes late). Free room alone would read a cursor that ran past
    // the write position as a nearly full buffer; following the cursor tells the two apart: what it played
    // is silence now, and once it has passed the write position writing resumes at the write cursor.
    struct Case {
        const char *what;
        uint32_t before;  // frames played before the first block
        uint32_t run;     // frames played after the five blocks
        bool frozen;      // the cursors stand still while the clock runs
        bool resumes;     // writing resumes at the write cursor
    };
    const Case cases[] = {
        {"the cursor still behind the write position", 0, 1000, false, false},
        {"the cursor past the write position", 0, 3000, false, true},
        {"the write position inside the write gap: late, not yet passed", 0, 1800, false, false},
        {"the cursor past the write position across the buffer's end", 10000, 3000, false, true},
        {"the write position across the end, the cursor behind it", 10000, 1000, false, false},
        {"the cursor once around the buffer and on", 0, 11040 + 1000, false, true},
        {"cursors that stand still", 0, 20000, true, false},
    };
    const uint32_t size = 44160, gap = 1764, blocks = 5 * 1408;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenDirectSound ds;
        LumoAudioDriver *d = &ds.driver;
        d->set_paused(d, 0);
        lumo_audio_device_advance(c.before);
        const uint32_t first = (c.before * 4 + gap) % size;
        for (int i = 0; i < 5; i++) ASSERT_EQ(ds.block((uint8_t)(i + 1)), 1);
        ASSERT_EQ(ds.write_position(), (first + blocks) % size);
        if (c.frozen) lumo_audio_device_ds_freeze(1);
        lumo_audio_device_advance(c.run);
        const uint32_t play = view().play, write = view().write;
        const int32_t ready = d->ready_bytes(d);
        if (c.resumes) {
            EXPECT_EQ(ds.write_position(), write);
            EXPECT_EQ(ready, (int32_t)(size - gap));
        } else {
            EXPECT_EQ(ds.write_position(), (first + blocks) % size);
            EXPECT_EQ(ready, (int32_t)((play + size - ds.write_position()) % size));
        }
        // The next block goes to the write position (a stalled buffer is rebuilt on the way), and with it
        // every byte the cursor played becomes silence; what it has still to play is the blocks'.
        const uint32_t at = ds.write_position();
        ASSERT_EQ(ds.block(9), 1);
        const uint8_t *memory = view().memory;
        EXPECT_EQ(memory[at], 9);
        EXPECT_EQ(memory[(at + 1407) % size], 9);
        const uint32_t played = c.frozen ? 0 : c.run * 4 > size ? size : c.run * 4;
        const uint32_t from = (play + size - played % size) % size;
        for (uint32_t i = 0; i < played; i++) {
            uint32_t byte = (from + i) % size;
            if ((byte + size - at) % size >= 1408) ASSERT_EQ(memory[byte], 0) << "played byte " << i;
        }
        if (!c.resumes && !c.frozen)
            for (uint32_t b = play; b != at; b = (b + 1) % size) ASSERT_NE(memory[b], 0) << b;
    }
}

// Blocks numbered one after another, written as a mixer that wakes every 5 ms writes them.
struct NumberedBlocks {
    LumoAudioDriver *d;
    uint32_t next = 1;
    explicit NumberedBlocks(LumoAudioDriver *driver) : d(driver) {}
    void refill() {
        while (d->ready_bytes(d) >= 8888 * 4) {
            void *out = nullptr;
            ASSERT_TRUE(d->lock(d, &out, 1408));
            for (int i = 0; i < 704; i++) ((int16_t *)out)[i] = (int16_t)next;
            ASSERT_EQ(d->submit(d), 1);
            next++;
        }
    }
    // What the device played is each block once, in order, whole (silence between blocks allowed).
    void expect_each_heard_once(const Capture &capture) {
        std::vector<std::pair<int16_t, uint32_t>> runs;
        for (size_t i = 0; i < capture.samples.size(); i += 2) {
            int16_t value = capture.samples[i];
            ASSERT_EQ(capture.samples[i + 1], value);
            if (value == 0) continue;
            if (runs.empty() || runs.back().first != value) runs.push_back({value, 0});
            runs.back().second++;
        }
        ASSERT_EQ(runs.size(), next - 1);
        for (size_t i = 0; i < runs.size(); i++) {
            EXPECT_EQ(runs[i].first, (int16_t)(i + 1)) << "the " << i << "th block heard";
            EXPECT_EQ(runs[i].second, 352u) << "block " << runs[i].first;
        }
    }
};

TEST_F(DirectSoundTest, ALapOldBlockNeverPlaysAgainWhenTheWritingFallsBehind) {
    // Two laps of the buffer; then the device runs on by more than what is queued (the mixer stalled) and
    // writing goes on. Silence where nothing was written in time, never a block a lap old.
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    d->set_paused(d, 0);
    Capture capture;
    NumberedBlocks blocks(d);
    for (uint32_t stall : {6615u, 3000u}) {  // 150 ms and 68 ms
        for (int wake = 0; wake < 100; wake++) {
            blocks.refill();
            lumo_audio_device_advance(220);
        }
        lumo_audio_device_advance(stall);
    }
    for (int wake = 0; wake < 100; wake++) {
        blocks.refill();
        lumo_audio_device_advance(220);
    }
    lumo_audio_device_advance(4410);  // what is queued plays out, then silence
    blocks.expect_each_heard_once(capture);
}

TEST_F(DirectSoundTest, AHandAdvancedDeviceIsJudgedByItsOwnClockNotTheSystemTimer) {
    // A capture advances the device by hand while the mixer may wait long between its readings (a loaded
    // machine): the system timer runs on 200 ms now and then, the device plays only what it is advanced by.
    // Nothing is taken for a lap: every block plays once, in order, with no silence between blocks.
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    d->set_paused(d, 0);
    Capture capture;
    NumberedBlocks blocks(d);
    for (int wake = 0; wake < 300; wake++) {
        blocks.refill();
        if (wake % 10 == 5) kernel.multimedia += 200;
        lumo_audio_device_advance(220);
    }
    lumo_audio_device_advance(4410);  // what is queued plays out
    size_t first = 0, last = capture.samples.size();
    while (first < last && capture.samples[first] == 0) first++;
    while (last > first && capture.samples[last - 1] == 0) last--;
    for (size_t i = first; i < last; i++) ASSERT_NE(capture.samples[i], 0) << "silence at output frame " << i / 2;
    blocks.expect_each_heard_once(capture);
}

TEST_F(DirectSoundTest, ALostBufferIsRestoredAndTheBlockStillWritten) {
    OpenDirectSound ds;
    ds.driver.set_paused(&ds.driver, 0);
    EXPECT_EQ(ds.block(0x11), 1);
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_DS_LOST, 0, 1);
    EXPECT_EQ(ds.block(0x22), 1);
    EXPECT_EQ(count("ds lock lost"), 1u);
    EXPECT_EQ(count("ds restore -> 1"), 1u);
    EXPECT_EQ(view().memory[1764 + 1408], 0x22);
    EXPECT_EQ(view().memory[1764 + 2 * 1408 - 1], 0x22);
    EXPECT_EQ(ds.write_position(), 1764u + 2u * 1408u);
    // A restore that fails drops the block.
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_DS_LOST, 0, 1);
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_DS_RESTORE, 0, 1);
    EXPECT_EQ(ds.block(0x33), 0);
    EXPECT_EQ(ds.write_position(), 1764u + 2u * 1408u);
}

TEST_F(DirectSoundTest, ABufferWhoseCursorsStopIsRebuiltAtTheOldPlayCursor) {
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    d->set_paused(d, 0);
    for (int i = 0; i < 10; i++) ASSERT_EQ(ds.block((uint8_t)(i + 1)), 1);
    lumo_audio_device_advance(1000);
    ASSERT_EQ(ds.block(11), 1);
    std::vector<uint8_t> content(view().memory, view().memory + view().bytes);
    uint32_t play = view().play;
    EXPECT_EQ(play, 4000u);
    // The device stalls for 200 ms: the next submit finds the cursors unchanged for more than 128 ms.
    lumo_audio_device_ds_freeze(1);
    lumo_audio_device_advance(8820);
    lumo_audio_device_log_clear();
    uint32_t at = ds.write_position();
    ASSERT_EQ(ds.block(12), 1);
    EXPECT_EQ(count("ds stop secondary"), 1u);
    EXPECT_EQ(count("ds buffer 18000 44160"), 1u);
    EXPECT_EQ(count("ds release secondary"), 1u);
    LumoDsBufferView rebuilt = view();
    EXPECT_FALSE(rebuilt.playing);
    EXPECT_EQ(rebuilt.play, play);
    // The old content, and the block of the submit at the write position.
    EXPECT_TRUE(std::equal(content.begin(), content.begin() + at, rebuilt.memory));
    EXPECT_EQ(rebuilt.memory[at], 12);
    EXPECT_EQ(rebuilt.memory[at + 1407], 12);
    EXPECT_EQ(lumo_audio_device_ds_objects(), 4);
    // The next ready bytes sees a stopped buffer and plays it from there.
    EXPECT_GT(d->ready_bytes(d), 0);
    EXPECT_TRUE(view().playing);
    lumo_audio_device_advance(100);
    EXPECT_EQ(view().play, play + 400);
}

TEST_F(DirectSoundTest, AFormatTooBigForTheRebuildFailsTheSubmit) {
    OpenDirectSound ds;
    ds.driver.set_paused(&ds.driver, 0);
    ASSERT_EQ(ds.block(1), 1);
    lumo_audio_device_ds_freeze(1);
    lumo_audio_device_advance(8820);
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_DS_FORMAT_TOO_BIG, 0, 1);
    EXPECT_EQ(ds.block(2), 0);
    EXPECT_EQ(count("debug Secondary format is way too big."), 1u);
}

TEST_F(DirectSoundTest, AFirstSubmitOnADeviceNotMovingYetDoesNotRebuild) {
    lumo_audio_device_advance(20000);  // the multimedia clock is long past 128 ms
    OpenDirectSound ds;
    lumo_audio_device_log_clear();
    EXPECT_EQ(ds.block(1), 1);  // the buffer is not playing: its cursors are both 0
    EXPECT_EQ(count("ds buffer"), 0u);
    EXPECT_EQ(count("ds stop"), 0u);
}

TEST_F(DirectSoundTest, ReadyBytesDoNotRestartABufferThatSetPausedStopped) {
    OpenDirectSound ds;
    LumoAudioDriver *d = &ds.driver;
    d->set_paused(d, 0);
    ASSERT_EQ(ds.block(1), 1);
    d->set_paused(d, 1);
    EXPECT_FALSE(view().playing);
    d->ready_bytes(d);
    EXPECT_FALSE(view().playing);
    // Set paused with the same flag again does nothing; a resume plays.
    lumo_audio_device_log_clear();
    d->set_paused(d, 1);
    EXPECT_TRUE(lines().size() <= 1);
    d->set_paused(d, 0);
    EXPECT_TRUE(view().playing);
}

// ---- through the sound system ----

TEST_F(DirectSoundTest, ClosingSoundInTheMiddleOfARefillLeavesTheBufferStopped) {
    kernel.park_others = true;
    LumoAudioUseDirectSound();
    ASSERT_NE(lumo_sound_open(), 0u);
    ASSERT_TRUE(kernel.wait_parked());
    lumo_audio_device_advance(20000);
    kernel.hold_at_lock(1);
    ASSERT_TRUE(kernel.step());  // parked before handing its first block over
    lumo_sound_close();
    EXPECT_FALSE(view().playing);
    for (int round = 0; round < 3; round++) {
        lumo_audio_device_advance(4000);
        ASSERT_TRUE(kernel.step());
        EXPECT_FALSE(view().playing) << round;
    }
}

TEST_F(DirectSoundTest, WhatTheMixerMixesIsWhatTheDevicePlaysFromTheWriteCursorOnWhenItsFirstRefillCame) {
    // The mixer's first refill comes late, after the buffer has played for a while: the sound started
    // before is heard from the write cursor of that moment, 441 frames (10 ms) ahead of the play cursor,
    // and on without a break. A refill before the device has begun taking data writes nothing: the first
    // block waits for the next refill after the cursor moved.
    std::vector<int16_t> tone;
    for (int i = 0; i < 30000; i++) tone.insert(tone.end(), {(int16_t)(i * 3), (int16_t)(7 - i)});
    for (uint32_t late : {0u, 352u, 3000u, 12000u}) {
        Capture capture;
        int32_t voice = play_pcm16(tone, 44100, 2);
        kernel.park_others = true;
        kernel.hold_at_lock(0);
        LumoAudioUseDefault();
        ASSERT_NE(lumo_sound_open(), 0u);
        ASSERT_TRUE(kernel.wait_parked());  // before its first refill
        lumo_audio_device_advance(late);
        ASSERT_TRUE(kernel.step());
        for (int round = 0; round < 8; round++) {
            lumo_audio_device_advance(2000);
            ASSERT_TRUE(kernel.step());
        }
        ASSERT_EQ(capture.frames(), late + 16000u);
        const uint32_t first = late == 0 ? 2000 : late;
        std::vector<int16_t> expected(2 * (first + 441), 0);
        expected.insert(expected.end(), tone.begin(), tone.begin() + 2 * (late + 16000 - first - 441));
        EXPECT_EQ(capture.samples, expected) << late;
        kernel.release();
        lumo_stop_voice(voice);
        LumoShutdown();
        LumoInit(nullptr);
        lumo_audio_device_reset();
        lumo_audio_device_set_manual_clock(1);
    }
}

}  // namespace
