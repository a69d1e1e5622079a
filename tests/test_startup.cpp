// Library start-up and shutdown: the host allocator's traffic, the order of the start-up steps, the
// installed-font table, the rendering table and the deferred frees across a shutdown, and the sound
// system's stop and driver choice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_recording.h"
#include "counting_allocator.h"
#include "fake_profiler.h"
#include "lumo.h"
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_platform.h"
#include "lumo_sound.h"
#include "report_capture.h"
#include "swf_draw.h"

namespace {

// The size test has to come first: for a text shorter than the tail, the subtraction would wrap
// around and compare would throw. An empty tail matches any text.
bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Its address serves as a recognisable non-null callback, which the tests compare and do not
// expect to be called.
void ignore_warning(void *, Lumo *, LumoResult, const char *) {}

// ---- host allocator traffic ----

TEST(StartupAllocator, FirstRequestIsTheGlobalHeapAndShutdownReturnsEveryBlock) {
    // Declared before LumoInit so that it outlives the shutdown, which still returns blocks
    // through this table.
    CountingAllocator host;
    LumoInit(host.table());
    ASSERT_GE(host.requests(), 1);
    // Index 0 is the earliest request. The exact size is pinned, so allocating something else
    // first, or changing the size of that first block, fails here.
    EXPECT_EQ(host.sizes()[0], 4148u);
    EXPECT_GE(host.live_blocks(), 1u);

    // Use the global heap a little: small, large and aligned blocks.
    void *small = LumoPixaMalloc(24);
    void *large = LumoPixaMalloc(300000);
    void *annotated = LumoPixaMallocAnnotated(1000, __FILE__, __LINE__);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(annotated, nullptr);
    EXPECT_EQ((uintptr_t)large % 16, 0u);
    // Only the large block is given back. The small and the annotated one stay allocated on
    // purpose, so the shutdown has to return memory that the caller never freed.
    LumoPixaFree(large);

    LumoShutdown();
    EXPECT_EQ(host.live_blocks(), 0u);
    // A failed request yields no block, so it is taken off before requests and frees are compared.
    EXPECT_EQ(host.frees(), host.requests() - host.failures());
}

TEST(StartupAllocator, RepeatedCyclesStayBalanced) {
    CountingAllocator host;
    // -1 marks that no earlier cycle exists, so the comparison of request counts starts with the
    // second cycle.
    int previous_requests = -1;
    for (int cycle = 0; cycle < 5; cycle++) {
        // Runs before LumoInit so that the counts and sizes()[0] below describe this cycle alone.
        host.reset_counts();
        LumoInit(host.table());
        // Made anew in each cycle and destroyed at the end of the loop body, after LumoShutdown,
        // so its table is still valid when the shutdown deals with the queued free.
        RecordingBackend rec;
        LumoSetPixa(rec.table());
        int slot_holder = 0;
        lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0x100, (PixaTextureHandle *)&slot_holder);
        void *block = LumoPixaMalloc(5000);
        ASSERT_NE(block, nullptr);
        LumoPixaFree(block);
        LumoShutdown();

        EXPECT_EQ(host.live_blocks(), 0u) << "cycle " << cycle;
        EXPECT_EQ(host.frees(), host.requests()) << "cycle " << cycle;
        if (previous_requests >= 0) {
            // An equal count in each cycle shows that nothing kept from an earlier life changes
            // what the next one allocates.
            EXPECT_EQ(host.requests(), previous_requests) << "cycle " << cycle;
        }
        previous_requests = host.requests();
        EXPECT_EQ(host.sizes()[0], 4148u) << "cycle " << cycle;
    }
}

TEST(StartupAllocator, WithoutHostAllocatorTheHeapRunsOnThePageProvider) {
    CountingAllocator unused;
    LumoInit(nullptr);
    ASSERT_NE(lumo_global_heap, nullptr);
    // A null table makes LumoInit install the library's own page functions, so the allocator
    // pointers are never left empty.
    EXPECT_EQ(lumo_global_allocator.alloc, &lumo_default_page_alloc);
    EXPECT_EQ(lumo_global_allocator.free, &lumo_default_page_free);
    void *block = LumoPixaMalloc(70000);
    ASSERT_NE(block, nullptr);
    // Writing the whole block touches each of its pages, so a mapping shorter than the request
    // would fault here.
    memset(block, 0x5A, 70000);
    LumoPixaFree(block);
    LumoShutdown();
    EXPECT_EQ(lumo_global_heap, nullptr);
    EXPECT_EQ(unused.requests(), 0);
}

// ---- the order of the steps ----

// What the library looked like when the host saw its first request (the global heap's creation).
struct FirstRequestProbe {
    // Does the real allocating, so the start-up can carry on after the snapshot and the live
    // blocks can be counted at the end.
    CountingAllocator inner;
    LumoAllocator table{};
    // Latches on the first request, so that later requests cannot overwrite the snapshot.
    bool seen = false;
    // The three flags start false. The test expects this one to turn true and the two below to
    // stay false, because those tables are built after the heap.
    bool callbacks_cleared = false;
    bool font_table_made = false;
    bool gamma_filled = false;

    // Takes the snapshot on the first call only, then forwards every request. The inner table gets
    // its own user pointer, not this probe's, since its functions expect their own object.
    static void *alloc(void *user, size_t size, size_t *actual) {
        FirstRequestProbe *self = (FirstRequestProbe *)user;
        if (!self->seen) {
            self->seen = true;
            self->callbacks_cleared = lumo_host_callbacks.warning == nullptr &&
                                      lumo_host_callbacks.custom_draw == nullptr &&
                                      lumo_host_callbacks.texture_substitution[3] == nullptr;
            self->font_table_made = lumo_installed_fonts != nullptr;
            self->gamma_filled = lumo_gamma_to_linear[255] != 0;
        }
        const LumoAllocator *in = self->inner.table();
        return in->alloc(in->user, size, actual);
    }
    // Forwards to the same inner allocator that supplied the block, which keeps its count of live
    // blocks balanced.
    static void release(void *user, void *block) {
        const LumoAllocator *in = ((FirstRequestProbe *)user)->inner.table();
        in->free(in->user, block);
    }
    FirstRequestProbe() {
        // The table points back at this object, so a probe must stay where it was constructed. A
        // copy would still report to the original.
        table.user = this;
        table.alloc = alloc;
        table.free = release;
    }
};

TEST(StartupOrder, CallbacksClearedBeforeTheHeapAndTablesFilledAfterIt) {
    FirstRequestProbe probe;
    // State a previous life of the library may have left behind.
    LumoSetWarningCallback(ignore_warning, nullptr);
    // An arbitrary non-null value that is only compared with null and must never be called. The
    // same holds for the substitution entry below.
    lumo_host_callbacks.custom_draw = (LumoCustomDrawCallback)(uintptr_t)0x40;
    lumo_host_callbacks.texture_substitution[3] = (void *)(uintptr_t)0x80;
    // An earlier test may have left the table filled, and the snapshot would then see a non-zero
    // entry even though this start-up had not written it.
    memset(lumo_gamma_to_linear, 0, sizeof(lumo_gamma_to_linear));
    // If a font table were left over from before, the snapshot could not tell it from one made by
    // this LumoInit.
    ASSERT_EQ(lumo_installed_fonts, nullptr);

    LumoInit(&probe.table);
    ASSERT_TRUE(probe.seen);
    EXPECT_TRUE(probe.callbacks_cleared);
    EXPECT_FALSE(probe.font_table_made);
    EXPECT_FALSE(probe.gamma_filled);

    // Everything the start-up builds is there afterwards, and the whole callback block is clear.
    LumoHostCallbacks zero;
    // memcmp below also compares padding bytes, so the reference is cleared as raw memory instead
    // of being initialised member by member.
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(&lumo_host_callbacks, &zero, sizeof(zero)), 0);
    EXPECT_NE(lumo_installed_fonts, nullptr);
    // The last entry stands for full intensity and maps to the full scale, which shows that the
    // table was filled up to its end.
    EXPECT_EQ(lumo_gamma_to_linear[255], LUMO_GAMMA_SCALE);
    LumoShutdown();
    EXPECT_EQ(probe.inner.live_blocks(), 0u);
}

TEST(StartupOrder, InitLeavesTableAndSwitchesAloneAndShutdownForgetsOnlyTheTable) {
    RecordingBackend rec;
    // The table and the switch are both set before LumoInit, because the test is about what the
    // start-up must leave untouched.
    LumoSetPixa(rec.table());
    LumoConfigureBool(LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS, 1);
    LumoInit(nullptr);
    EXPECT_EQ(lumo_pixa, rec.table());
    EXPECT_EQ(lumo_config_bool[LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS], 1u);

    // Set after LumoInit, which would otherwise clear it, so that the shutdown is the only step
    // that could remove it.
    LumoSetWarningCallback(ignore_warning, &rec);
    LumoShutdown();
    EXPECT_EQ(lumo_pixa, nullptr);
    // Host callbacks stay set until the next LumoInit.
    EXPECT_EQ(lumo_host_callbacks.warning, &ignore_warning);
    EXPECT_EQ(lumo_host_callbacks.warning_user, &rec);
    EXPECT_EQ(lumo_config_bool[LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS], 1u);
    // These globals outlive the test. The switch would change the behaviour of later tests, and
    // the warning's user pointer would dangle once rec is destroyed.
    LumoConfigureBool(LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS, 0);
    LumoSetWarningCallback(nullptr, nullptr);
}

TEST(StartupOrder, ShutdownWithoutInitAndTwiceDoesNothing) {
    // Relies on the earlier tests having shut the library down, so this call meets a library that
    // is not running.
    LumoShutdown();
    LumoInit(nullptr);
    LumoShutdown();
    LumoShutdown();
    EXPECT_EQ(lumo_global_heap, nullptr);
}

// ---- installed-font table ----

TEST(StartupFonts, TableHasEightFreeRecordsAndIsReleasedAtShutdown) {
    LumoInit(nullptr);
    ASSERT_NE(lumo_installed_fonts, nullptr);
    EXPECT_EQ(lumo_installed_font_capacity, 8);
    // A null name is what marks a record as free.
    for (int i = 0; i < 8; i++) EXPECT_EQ(lumo_installed_fonts[i].name, nullptr) << i;

    // Points into the table itself, so the shutdown has to clear it. Otherwise it would dangle
    // once the table is released.
    lumo_fallback_font = &lumo_installed_fonts[3];
    LumoShutdown();
    EXPECT_EQ(lumo_installed_fonts, nullptr);
    EXPECT_EQ(lumo_installed_font_capacity, 0);
    EXPECT_EQ(lumo_fallback_font, nullptr);
}

TEST(StartupFonts, ReleasingTheTableFreesEveryInstalledRecord) {
    LumoInit(nullptr);
    // Taken after the start-up, so that only the blocks added by this test show up as a
    // difference.
    uint32_t baseline = lumo_heap_blocks_in_use(lumo_global_heap);
    FontRecord outside{};
    lumo_fallback_font = &outside;  // a font of a library: not the table's to clear

    // The first, a middle and the last record, with free ones between them. A release that stopped
    // at the first free record would miss records 5 and 7.
    for (int i : {0, 5, 7}) {
        FontRecord &font = lumo_installed_fonts[i];
        font.name = (lumo_char16 *)LumoPixaMalloc(16);
        font.glyph_count = 3;
        font.memory_owner = LUMO_GLOBAL;
        font.glyph_mesh_cache = (ShapeInfo **)LumoPixaMalloc(3 * sizeof(void *));
        // Null entries mean that no glyph has a mesh, so a walk over the three entries finds
        // nothing more to free.
        memset(font.glyph_mesh_cache, 0, 3 * sizeof(void *));
        font.glyph_cache_heads = (GlyphCacheEntry **)LumoPixaMalloc(3 * sizeof(void *));
    }
    // Three records with three blocks each: the name, the mesh cache and the cache heads.
    EXPECT_EQ(lumo_heap_blocks_in_use(lumo_global_heap), baseline + 9);

    lumo_font_free_installed_table();
    EXPECT_EQ(lumo_heap_blocks_in_use(lumo_global_heap), baseline);
    EXPECT_EQ(lumo_installed_fonts, nullptr);
    EXPECT_EQ(lumo_fallback_font, &outside);
    // The record is a local of this test, so the global must not keep pointing at it.
    lumo_fallback_font = nullptr;

    // The table can be built again after a release, and the shutdown below then meets the usual
    // state.
    lumo_font_alloc_installed_table();
    EXPECT_EQ(lumo_installed_font_capacity, 8);
    EXPECT_EQ(lumo_installed_fonts[0].name, nullptr);
    LumoShutdown();
}

TEST(StartupFonts, PixaCleanupRunsTheDeferredFrees) {
    LumoInit(nullptr);
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    // Drops whatever LumoSetPixa itself sent to the backend, so that only later calls are counted.
    rec.clear();
    PixaTextureHandle slot = nullptr;
    lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0x7770, &slot);
    LumoPixaCleanup();
    // Checked before LumoShutdown, so the free must have come from the cleanup and not from the
    // shutdown's own flush.
    ASSERT_EQ(rec.count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec.last(PIXA_SLOT_FREE_TEXTURE).p(0), (void *)(uintptr_t)0x7770);
    EXPECT_EQ(rec.last(PIXA_SLOT_FREE_TEXTURE).p(2), (void *)(uintptr_t)0x7770);  // what its slot held
    LumoShutdown();
}

// ---- deferred frees across a shutdown ----

TEST(StartupDeferredFrees, ShutdownHandsQueuedFreesToTheInstalledTable) {
    LumoInit(nullptr);
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    rec.clear();
    PixaTextureHandle texture_slot = nullptr;
    PixaVertexBufferHandle buffer_slot = nullptr;
    lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0x1000, &texture_slot);
    lumo_defer_free_vertex_buffer(nullptr, (PixaVertexBufferHandle)(uintptr_t)0x2000, &buffer_slot);
    LumoShutdown();
    // The buffer is freed first although it was queued second. Comparing the whole list also shows
    // that the shutdown makes no other recorded call.
    EXPECT_EQ(rec.slots(), (std::vector<int>{PIXA_SLOT_FREE_VERTEX_BUFFER, PIXA_SLOT_FREE_TEXTURE}));

    // Nothing of the old queue survives into the next life of the library.
    LumoInit(nullptr);
    LumoSetPixa(rec.table());
    rec.clear();
    lumo_flush_deferred_frees();
    // A handle left in the queue would be freed a second time here, since the first shutdown has
    // already passed both to the backend.
    EXPECT_EQ(rec.size(), 0u);
    LumoShutdown();
}

TEST(StartupDeferredFrees, WithoutATableQueuedFreesAreDroppedAtShutdown) {
    CountingAllocator host;
    LumoInit(host.table());
    PixaTextureHandle slot = nullptr;
    // Fifty distinct non-null handles, from 0x10 to 0x320, are queued while no rendering table is
    // set that could free them.
    for (int i = 0; i < 50; i++) lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)(0x10 * (i + 1)), &slot);
    LumoShutdown();
    // The handles are dropped, but the memory of the queue itself still has to go back to the
    // host.
    EXPECT_EQ(host.live_blocks(), 0u);

    LumoInit(host.table());
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    rec.clear();
    lumo_flush_deferred_frees();
    // A table is present now, so any entry that had survived the shutdown would be seen as a call.
    EXPECT_EQ(rec.count(PIXA_SLOT_FREE_TEXTURE), 0u);
    LumoShutdown();
}

// ---- sound ----

int32_t g_fake_closes = 0;
int32_t fake_driver_close(LumoAudioDriver *) {
    g_fake_closes++;
    return 1;
}
// The two open functions do the same, because the tests use only their addresses to tell which
// driver is chosen.
int32_t fake_open_a(LumoAudioDriver *, uint32_t, int32_t, int32_t, int32_t, const void *) { return 1; }
int32_t fake_open_b(LumoAudioDriver *, uint32_t, int32_t, int32_t, int32_t, const void *) { return 1; }

// Atomic because the mixer thread increments it while the test thread reads it.
std::atomic<int> g_mixer_passes{0};
// Keeps the mixer's side of the stop protocol: it loops until mixer_stop is set and clears
// mixer_running as its last act before returning.
uint32_t fake_mixer(void *) {
    while (!lumo_atomic_load32(&lumo_sound.mixer_stop)) {
        g_mixer_passes++;
        lumo_sleep_ms(1);
    }
    lumo_sound.mixer_running = 0;
    return 0;
}

TEST(StartupSound, ShutdownIsSafeWhenSoundNeverOpened) {
    LumoInit(nullptr);
    // Chooses a driver without opening it, so the shutdown has a choice to forget but no device,
    // thread or lock to release.
    LumoAudioUseWaveOut();
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    LumoShutdown();
    // Detaches the profiler before the local object behind its table goes away.
    LumoUseProflux(nullptr, 0);
    size_t zones = 0;
    for (const FakeProfilerCall &call : profiler.calls)
        zones += call.slot == 20 && call.name == "(lumo/sound)lumo_sound_shutdown";
    // The sound step runs exactly once, even though there is nothing for it to stop.
    EXPECT_EQ(zones, 1u);
    EXPECT_EQ(lumo_sound.mixer_running, 0u);
    EXPECT_EQ(lumo_sound.driver_open, 0u);
    EXPECT_EQ(lumo_sound.lock_created, 0u);
    EXPECT_EQ(lumo_sound.chosen_open, nullptr);
}

TEST(StartupSound, ShutdownStopsTheMixerClosesTheDriverAndForgetsIt) {
    LumoInit(nullptr);
    lumo_set_audio_driver(fake_open_a, 0);
    // A sound system as the first open leaves it: lock, driver with its buffer, mixer thread.
    ASSERT_EQ(lumo_mutex_init(&lumo_sound.lock, 0), 1);
    lumo_sound.lock_created = 1;
    lumo_sound.driver.close = fake_driver_close;
    // Comes from the library's global allocator, so it has to be released while the heap still
    // exists.
    lumo_sound.buffer_block = lumo_global_alloc(4096);
    lumo_sound.driver_open = 1;
    lumo_sound.output_active = 1;
    // Must be zero before the thread starts. Otherwise fake_mixer would leave at once, and the
    // wait for its first pass might never end.
    lumo_sound.mixer_stop = 0;
    // Set before the thread is created, because the thread clears it on leaving and a later write
    // here could undo that.
    lumo_sound.mixer_running = 1;
    ASSERT_EQ(lumo_thread_create(&lumo_sound.mixer_thread, fake_mixer, nullptr, LUMO_MIXER_STACK_SIZE,
                                 LUMO_PRIORITY_ABOVE_NORMAL, 0, "lumo_mixer"),
              1);
    while (g_mixer_passes.load() == 0) lumo_sleep_ms(1);
    g_fake_closes = 0;

    LumoShutdown();
    EXPECT_EQ(lumo_sound.mixer_running, 0u);
    EXPECT_EQ(lumo_sound.mixer_stop, 1u);
    EXPECT_EQ(g_fake_closes, 1);
    EXPECT_EQ(lumo_sound.driver_open, 0u);
    EXPECT_EQ(lumo_sound.buffer_block, nullptr);
    EXPECT_EQ(lumo_sound.lock_created, 0u);
    EXPECT_EQ(lumo_sound.chosen_open, nullptr);
    // The sound state is global and the shutdown leaves the stop flag set, so both fields are put
    // back for later tests.
    lumo_sound.mixer_stop = 0;
    lumo_sound.driver.close = nullptr;
}

TEST(StartupSound, DriverChoiceIsRefusedWhilePlayersHoldSound) {
    LumoInit(nullptr);
    WarningLog log;
    lumo_set_audio_driver(fake_open_a, 0);
    EXPECT_EQ(lumo_sound.chosen_open, &fake_open_a);
    EXPECT_EQ(log.size(), 0u);

    // Stands in for two players holding sound, without opening any.
    lumo_sound.open_count = 2;
    LumoAudioUseWaveOut();
    LumoAudioUseDirectSound();
    LumoAudioUseDefault();
    lumo_set_audio_driver(fake_open_b, 0);
    // One warning for each of the four refused calls, whichever function asked for the change.
    ASSERT_EQ(log.size(), 4u);
    for (const CapturedReport &report : log.reports) {
        EXPECT_EQ(report.code, 409);
        // The driver belongs to the whole library, so the warning names no player.
        EXPECT_EQ(report.player, nullptr);
        EXPECT_TRUE(ends_with(report.text, "Cannot change audio driver while Lumo files are open")) << report.text;
    }
    EXPECT_EQ(lumo_sound.chosen_open, &fake_open_a);

    // Once no player holds sound the choice goes through again.
    lumo_sound.open_count = 0;
    log.clear();
    lumo_set_audio_driver(fake_open_b, 0);
    EXPECT_EQ(lumo_sound.chosen_open, &fake_open_b);
    EXPECT_EQ(log.size(), 0u);
    LumoShutdown();
    EXPECT_EQ(lumo_sound.chosen_open, nullptr);
}

// ---- LumoGetInfo ----

TEST(StartupInfo, TwoStaticTwoLineTextsAndNullOtherwise) {
    for (int index : {0, 1}) {
        const char *text = LumoGetInfo(index);
        ASSERT_NE(text, nullptr);
        // The same pointer on both calls shows that the text is static and that the caller has
        // nothing to free.
        EXPECT_EQ(text, LumoGetInfo(index));
        std::string s(text);
        size_t newline = s.find('\n');
        ASSERT_NE(newline, std::string::npos) << s;
        EXPECT_GT(newline, 0u);
        // Exactly one line break is allowed, and the checks around it require text on both sides
        // of it.
        EXPECT_EQ(s.find('\n', newline + 1), std::string::npos) << s;
        EXPECT_GT(s.size(), newline + 1);
    }
    EXPECT_NE(std::string(LumoGetInfo(0)), std::string(LumoGetInfo(1)));
    // The first index past the end and a negative one both give null.
    EXPECT_EQ(LumoGetInfo(2), nullptr);
    EXPECT_EQ(LumoGetInfo(-1), nullptr);
}

// The banner's first line names the header's version, which the three numbers make.
TEST(StartupInfo, TheBannerNamesTheVersionOfTheHeader) {
    std::string banner(LumoGetInfo(0));
    EXPECT_EQ(banner.substr(0, banner.find('\n')), "Lumo player library " LUMO_VERSION_STRING);
    EXPECT_EQ(std::string(LUMO_VERSION_STRING), std::to_string(LUMO_VERSION_MAJOR) + "." +
                                                    std::to_string(LUMO_VERSION_MINOR) + "." +
                                                    std::to_string(LUMO_VERSION_PATCH));
}

}  // namespace
