/*
 * A small host of the Windows build, written against include/lumo.h and linked with the import library
 * lumo.lib alone, so that it sees the DLL as a game does.
 *
 *   windows_host startup
 *       starts and shuts the library down three times: with the default allocator, with the host's own
 *       (which must get every block back), and again with the default; each time a player is made from a
 *       small movie, ticked and destroyed, and the WaveOut driver is chosen and opened (on whatever
 *       device the system has), so that the mixer thread starts and is stopped by the shutdown.
 *   windows_host play MOVIE FRAMES waveout|directsound MODULE_DIRECTORY
 *       plays the movie for FRAMES frames in real time through the named driver, with the MP3 decoder
 *       module of MODULE_DIRECTORY, and waits for the output to drain.
 *
 * Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "lumo.h"

static int failures = 0;
static int sound_failures = 0; /* reports of a driver or decoder that failed (409) */

#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            fprintf(stderr, "windows_host: line %d: %s\n", __LINE__, #cond); \
            failures++;                                                      \
        }                                                                    \
    } while (0)

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    if (code == 409) sound_failures++;
    fprintf(stderr, "windows_host: report %d: %s\n", (int)code, text);
}

/* ---- a movie of one frame: a 100 x 100 stage at 10 frames a second ---- */

static const unsigned char k_small_movie[] = {
    'F', 'W', 'S', 10, 23, 0, 0, 0,          /* signature, version, file length */
    0x60, 0x00, 0x3E, 0x80, 0x00, 0x3E, 0x80, /* RECT 0..2000 twips, 12 bits a field */
    0x00, 0x0A, 0x01, 0x00,                  /* frame rate 10.0, one frame */
    0x40, 0x00,                      /* ShowFrame */
    0x00, 0x00                       /* End */
};

/* ---- the host's allocator: counts what it hands out ---- */

static long g_blocks;

static void *counting_alloc(void *user, size_t size, size_t *actual) {
    (void)user;
    void *block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    if (block != NULL) {
        g_blocks++;
        if (actual != NULL) *actual = size;
    }
    return block;
}

static void counting_free(void *user, void *block) {
    (void)user;
    if (block == NULL) return;
    g_blocks--;
    HeapFree(GetProcessHeap(), 0, block);
}

static void start_and_stop(const LumoAllocator *allocator) {
    LumoInit(allocator);
    LumoSetWarningCallback(on_warning, NULL);
    CHECK(LumoGetInfo(0) != NULL);
    CHECK(LumoGetInfo(2) == NULL);
    LumoAudioUseWaveOut();
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(k_small_movie, sizeof k_small_movie, &config);
    CHECK(player != NULL);
    if (player != NULL) {
        LumoPlayerDebugSetTime(player, 1.0);
        CHECK(LumoPlayerInitializeAndTickRS(player) == 0);
        LumoPlayerDebugSetTime(player, 1.1);
        LumoPlayerTickRS(player);
        CHECK(LumoPlayerGetValid(player) == 1);
        LumoPlayerDestroy(player);
    }
    LumoShutdown();
}

static int run_startup(void) {
    start_and_stop(NULL);
    LumoAllocator allocator = {NULL, counting_alloc, counting_free};
    start_and_stop(&allocator);
    CHECK(g_blocks == 0);
    start_and_stop(NULL);
    CHECK(sound_failures == 0); /* each start opened the device and ran the mixer thread */
    return failures == 0 ? 0 : 1;
}

/* ---- playing a movie in real time ---- */

static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *bytes = length > 0 ? (unsigned char *)malloc((size_t)length) : NULL;
    if (bytes != NULL && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    *size = (size_t)length;
    return bytes;
}

static int run_play(const char *movie, long frames, const char *driver, const char *modules) {
    size_t size = 0;
    unsigned char *bytes = read_file(movie, &size);
    if (bytes == NULL) {
        fprintf(stderr, "windows_host: cannot read %s\n", movie);
        return 1;
    }
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    if (strcmp(driver, "waveout") == 0) LumoAudioUseWaveOut();
    else LumoAudioUseDirectSound();
    LumoSetDLLDirectory(modules);
    LumoAudioInstallMP3Decoder();
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(bytes, size, &config);
    CHECK(player != NULL);
    if (player != NULL) {
        const LumoProperties *properties = LumoPlayerProperties(player);
        double period = properties != NULL && properties->frame_rate > 0.0f ? 1.0 / properties->frame_rate : 0.1;
        LumoPlayerDebugSetTime(player, 1.0);
        LumoPlayerInitializeAndTickRS(player);
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        for (long frame = 1; frame < frames; frame++) {
            /* Each tick at its own time from the start, so that late wake-ups do not add up. */
            for (;;) {
                QueryPerformanceCounter(&now);
                double elapsed = (double)(now.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
                if (elapsed >= (double)frame * period) break;
                Sleep(1);
            }
            LumoPlayerDebugSetTime(player, 1.0 + (double)frame * period);
            LumoPlayerTickRS(player);
        }
        Sleep(1000);  /* what the driver still holds plays out */
        CHECK(LumoPlayerGetValid(player) == 1);
        LumoPlayerDestroy(player);
    }
    LumoShutdown();
    free(bytes);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "startup") == 0) return run_startup();
    if (argc == 6 && strcmp(argv[1], "play") == 0) return run_play(argv[2], atol(argv[3]), argv[4], argv[5]);
    fprintf(stderr, "usage: windows_host startup | play MOVIE FRAMES waveout|directsound MODULE_DIRECTORY\n");
    return 2;
}
