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
 *   windows_host file-names DIRECTORY
 *       writes a small movie under names with characters outside ASCII ("t\u00f6ne.swf", "t\u00f6ne
 *       \u4e2d.swf") into DIRECTORY and opens each as the header says: LumoPlayerCreateFromFileAndPlay
 *       takes a name in the ANSI code page (which opens it when the code page can spell it) and the UTF-8
 *       one only when that code page is UTF-8; reading the file with the wide functions and
 *       LumoPlayerCreateFromMemory always works.
 *   windows_host tone waveout|directsound STALL_MS
 *       plays a movie that starts a 1 s sound on frame 1 through the named driver, in real time. The
 *       sound is an MP3 sound decoded by a decoder of this host: 44,100 stereo frames, each telling its
 *       own number i (left 8 x (1 + i % 4000), right -8 x (1 + i / 4000)), so that what reaches the
 *       device shows every repeated, missing or late frame. With STALL_MS above 0 the decode that reaches
 *       frame 17,640 (0.4 s) first sleeps that long, stalling the mixer thread.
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

/* Plays the movie's bytes for FRAMES frames in real time through the named driver, the MP3 decoder module
   of MODULES or, without one, the ramp decoder below, and waits for the output to drain. */
static int32_t ramp_init(LumoMP3Decoder *decoder);

static int play_bytes(const unsigned char *bytes, size_t size, long frames, const char *driver, const char *modules) {
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    if (strcmp(driver, "waveout") == 0) LumoAudioUseWaveOut();
    else LumoAudioUseDirectSound();
    if (modules != NULL) {
        LumoSetDLLDirectory(modules);
        LumoAudioInstallMP3Decoder();
    } else {
        LumoAudioInstallMP3DecoderExplicit(ramp_init);
    }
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
    CHECK(sound_failures == 0);
    return failures == 0 ? 0 : 1;
}

static int run_play(const char *movie, long frames, const char *driver, const char *modules) {
    size_t size = 0;
    unsigned char *bytes = read_file(movie, &size);
    if (bytes == NULL) {
        fprintf(stderr, "windows_host: cannot read %s\n", movie);
        return 1;
    }
    int result = play_bytes(bytes, size, frames, driver, modules);
    free(bytes);
    return result;
}

/* ---- file names ---- */

static int g_open_failures; /* reports 406 */

static void on_file_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    if (code == 406) g_open_failures++;
    on_warning(user, player, code, text);
}

/* Creates a player from the file at the narrow path; 1 when it was made and started. */
static int opens(const char *path) {
    g_open_failures = 0;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromFileAndPlay(path, &config);
    int made = player != NULL && LumoPlayerGetValid(player) == 1;
    if (player != NULL) LumoPlayerDestroy(player);
    CHECK(made || g_open_failures == 1);
    return made;
}

static int run_file_names(const char *directory) {
    static const wchar_t *const names[] = {L"t\u00f6ne.swf", L"t\u00f6ne \u4e2d.swf"};
    LumoInit(NULL);
    LumoSetWarningCallback(on_file_warning, NULL);
    int utf8_code_page = GetACP() == CP_UTF8;
    fprintf(stderr, "windows_host: the ANSI code page is %u\n", GetACP());
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        wchar_t wide[600];
        int n = MultiByteToWideChar(CP_UTF8, 0, directory, -1, wide, 512);
        CHECK(n > 0);
        if (n <= 0) break;
        wcscat(wide, L"\\");
        wcscat(wide, names[i]);
        FILE *f = _wfopen(wide, L"wb");
        CHECK(f != NULL);
        if (f == NULL) break;
        fwrite(k_small_movie, 1, sizeof k_small_movie, f);
        fclose(f);
        char utf8[1800], ansi[1800];
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL);
        BOOL lossy = FALSE;
        WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, NULL, &lossy);
        CHECK(opens(utf8) == utf8_code_page);
        CHECK(opens(ansi) == (utf8_code_page || !lossy));
        /* The host reads the file itself. */
        f = _wfopen(wide, L"rb");
        CHECK(f != NULL);
        if (f != NULL) {
            unsigned char bytes[256];
            size_t size = fread(bytes, 1, sizeof bytes, f);
            fclose(f);
            LumoPlayerConfig config;
            memset(&config, 0, sizeof config);
            Lumo *player = LumoPlayerCreateFromMemory(bytes, size, &config);
            CHECK(player != NULL && LumoPlayerInitializeAndTickRS(player) == 0);
            if (player != NULL) LumoPlayerDestroy(player);
        }
        _wremove(wide);
    }
    LumoShutdown();
    return failures == 0 ? 0 : 1;
}

/* ---- the numbered tone ---- */

enum { RAMP_FRAMES = 44100, RAMP_STALL_FRAME = 17640, RAMP_DECODE_FRAMES = 1152 };

static DWORD g_stall_ms;

typedef struct Ramp {
    uint32_t next; /* the next frame to decode */
    int stalled;
} Ramp;

static void *ramp_open(void *context, LumoMP3ReadCallback read, uint32_t data_length) {
    (void)context;
    (void)read;
    (void)data_length;
    return calloc(1, sizeof(Ramp));
}

static void ramp_close(void *handle) { free(handle); }

static uint32_t ramp_decode(void *handle, void *destination, uint32_t capacity, LumoMP3StreamInfo *info) {
    Ramp *ramp = (Ramp *)handle;
    uint32_t n = capacity / 4;
    if (n > RAMP_DECODE_FRAMES) n = RAMP_DECODE_FRAMES;
    if (n > RAMP_FRAMES - ramp->next) n = RAMP_FRAMES - ramp->next;
    if (g_stall_ms > 0 && !ramp->stalled && ramp->next + n > RAMP_STALL_FRAME) {
        ramp->stalled = 1;
        Sleep(g_stall_ms);
    }
    int16_t *out = (int16_t *)destination;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t i = ramp->next + k;
        out[2 * k] = (int16_t)(8 * (1 + i % 4000));
        out[2 * k + 1] = (int16_t)(-8 * (int32_t)(1 + i / 4000));
    }
    ramp->next += n;
    info->sample_rate = 44100;
    info->channels = 2;
    return n * 4;
}

static int32_t ramp_init(LumoMP3Decoder *decoder) {
    decoder->open = ramp_open;
    decoder->close = ramp_close;
    decoder->decode = ramp_decode;
    return 1;
}

static void put16(unsigned char **p, unsigned value) {
    *(*p)++ = (unsigned char)value;
    *(*p)++ = (unsigned char)(value >> 8);
}

static void put32(unsigned char **p, uint32_t value) {
    put16(p, value & 0xFFFF);
    put16(p, value >> 16);
}

/* A movie of 40 frames at 10 frames a second whose first frame defines the MP3 sound (44.1 kHz, 16-bit
   stereo, RAMP_FRAMES samples, no seek samples and 64 bytes that the ramp decoder ignores) and starts it. */
static size_t tone_movie(unsigned char *movie) {
    unsigned char *p = movie;
    memcpy(p, k_small_movie, 19); /* signature, version, length (set below), RECT, frame rate, frame count */
    p[17] = 40;
    p += 19;
    put16(&p, (14 << 6) | 0x3F); /* DefineSound, long header */
    put32(&p, 2 + 1 + 4 + 2 + 64);
    put16(&p, 1);                /* id */
    *p++ = 0x2F;                 /* MP3, 44 kHz, 16-bit, stereo */
    put32(&p, RAMP_FRAMES);
    put16(&p, 0); /* seek samples */
    memset(p, 0, 64);
    p += 64;
    put16(&p, (15 << 6) | 3); /* StartSound */
    put16(&p, 1);
    *p++ = 0;
    for (int frame = 0; frame < 40; frame++) put16(&p, 1 << 6); /* ShowFrame */
    put16(&p, 0);                                              /* End */
    size_t size = (size_t)(p - movie);
    movie[4] = (unsigned char)size;
    movie[5] = (unsigned char)(size >> 8);
    movie[6] = movie[7] = 0;
    return size;
}

static int run_tone(const char *driver, long stall_ms) {
    unsigned char movie[256];
    size_t size = tone_movie(movie);
    g_stall_ms = stall_ms > 0 ? (DWORD)stall_ms : 0;
    return play_bytes(movie, size, 25, driver, NULL);
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "startup") == 0) return run_startup();
    if (argc == 6 && strcmp(argv[1], "play") == 0) return run_play(argv[2], atol(argv[3]), argv[4], argv[5]);
    if (argc == 4 && strcmp(argv[1], "tone") == 0) return run_tone(argv[2], atol(argv[3]));
    if (argc == 3 && strcmp(argv[1], "file-names") == 0) return run_file_names(argv[2]);
    fprintf(stderr, "usage: windows_host startup | play MOVIE FRAMES waveout|directsound MODULE_DIRECTORY\n"
                    "       | tone waveout|directsound STALL_MS | file-names DIRECTORY\n");
    return 2;
}
