/*
 * A host written against include/lumo.h alone that destroys a player from inside the player's own
 * callbacks: the trace callback and the external-function callback of the external movie
 * (tests/movies/external_host) each call LumoPlayerDestroy, which is refused with 402 naming it; the
 * player stays alive, ticks on, and is destroyed afterwards with the leak callback installed, giving
 * every block back.
 * - The capture callback of the virtual audio device (where the platform has one) is called while the
 *   device plays: from there, destroying the sounding player, playing more, draining, stopping capture,
 *   choosing a driver and initialising another player are each refused with 402 naming the export, and
 *   do not wait; afterwards the player is destroyed and capture stops as usual.
 *
 * Usage: host_destroy <external_host.swf>. Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo.h"

#define HOST_PROGRAM "host_destroy"
#include "host_checks.h"

static long live_blocks = 0;
static int leaks = 0;
static int refusals = 0;       /* 402 reports naming LumoPlayerDestroy */
static int trace_attempts = 0; /* destructions tried from the trace callback */
static int call_attempts = 0;  /* destructions tried from the external-function callback */
static int lines_after = 0;    /* lines the movie traced after a refused destruction */

static void *count_alloc(void *user, size_t size, size_t *actual) {
    (void)user;
    void *block = malloc(size);
    if (block != NULL) live_blocks++;
    if (actual != NULL) *actual = block != NULL ? size : 0;
    return block;
}

static void count_free(void *user, void *block) {
    (void)user;
    if (block != NULL) live_blocks--;
    free(block);
}

static int capture_refusals = 0; /* 402 reports inside the capture callback */
static int in_capture = 0;

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    if (code == LUMO_ERROR_REENTRY && in_capture) capture_refusals++;
    else if (code == LUMO_ERROR_REENTRY && strstr(text, "LumoPlayerDestroy") != NULL) refusals++;
    else fprintf(stderr, HOST_PROGRAM ": report: %s\n", text);
}

static void on_leak(const LumoLeakResult *leak) {
    leaks++;
    fprintf(stderr, HOST_PROGRAM ": leaked %u bytes from %s:%d\n", (unsigned)leak->size,
            leak->file != NULL ? leak->file : "?", (int)leak->line);
}

/* Every line tries to destroy the player that traced it; the lines that follow show that it lived on. */
static void on_trace(void *user, Lumo *player, const char *text, int32_t bytes) {
    (void)user;
    printf("%.*s\n", (int)bytes, text);
    if (trace_attempts > 0) lines_after++;
    trace_attempts++;
    LumoPlayerDestroy(player);
}

/* The movie's ExternalInterface calls: each tries to destroy the player, then answers "add" with 7. */
static int32_t on_external(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    (void)user;
    call_attempts++;
    LumoPlayerDestroy(player);
    if (strcmp(call->name.text, "add") != 0) return 0;
    return LumoValueSetF64RS(LumoPlayerCallbackResultPath(player), 0, NULL, 7.0);
}

/* ---- the capture callback (Windows plays through the system's output, and captures nothing) ---- */
#if !defined(_WIN32)

static Lumo *sounding = NULL, *waiting = NULL;
static int captures = 0;

/* Every call of the sound-driving exports from inside the callback is refused at once. */
static void on_capture(void *user, const int16_t *samples, int32_t frames, int32_t channels) {
    (void)user, (void)samples, (void)frames, (void)channels;
    if (captures++ > 0) return;
    in_capture = 1;
    LumoPlayerDestroy(sounding);
    CHECK(LumoAudioCaptureAdvance(441) == 0);
    CHECK(LumoAudioCaptureDrain() == 0);
    LumoAudioCaptureStop();
    LumoAudioUseWaveOut();
    CHECK(LumoPlayerInitializeAndTickRS(waiting) == LUMO_ERROR_REENTRY);
    in_capture = 0;
    CHECK(capture_refusals == 6);
}

static void capture_callback_refuses(const unsigned char *bytes, size_t size) {
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    LumoAudioCaptureStart(on_capture, NULL);
    LumoAudioUseDefault();
    sounding = LumoPlayerCreateFromMemory(bytes, size, NULL);
    waiting = LumoPlayerCreateFromMemory(bytes, size, NULL);
    CHECK(sounding != NULL && waiting != NULL);
    if (sounding == NULL || waiting == NULL) return;
    CHECK(LumoPlayerInitializeAndTickRS(sounding) == 0);
    CHECK(LumoAudioCaptureAdvance(4410) == 4410);
    CHECK(captures > 1);
    CHECK(capture_refusals == 6);
    /* Outside the callback the same calls go ahead. */
    CHECK(LumoPlayerGetValid(sounding) == 1);
    CHECK(LumoPlayerInitializeAndTickRS(waiting) == 0);
    LumoPlayerDestroy(sounding);
    LumoPlayerDestroy(waiting);
    LumoAudioCaptureDrain();
    LumoAudioCaptureStop();
    CHECK(capture_refusals == 6);
    LumoShutdown();
}
#endif

int main(int argc, char **argv) {
    size_t size = 0;
    unsigned char *bytes = read_movie(argc, argv, &size);
    if (bytes == NULL) return 2;
    LumoAllocator allocator;
    allocator.user = NULL;
    allocator.alloc = count_alloc;
    allocator.free = count_free;
    LumoInit(&allocator);
    LumoSetWarningCallback(on_warning, NULL);
    LumoSetTraceCallbackUTF8(on_trace, NULL);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, NULL);
    LumoDebugSetLeakResultCallback(on_leak);

    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(bytes, size, &config);
    CHECK(player != NULL);
    if (player == NULL) return checks_result();
    CHECK(LumoPlayerInitializeAndTickRS(player) == 0);
    CHECK(trace_attempts > 1);
    CHECK(call_attempts > 0);
    CHECK(refusals == trace_attempts + call_attempts);
    CHECK(lines_after > 0);
    CHECK(LumoPlayerGetValid(player) == 1);
    LumoPlayerTickRS(player);
    CHECK(LumoPlayerGetValid(player) == 1);

    /* Outside the callbacks the destruction goes ahead and gives every block back. */
    int refused_before = refusals;
    LumoPlayerDestroy(player);
    CHECK(refusals == refused_before);
    CHECK(leaks == 0);
    LumoShutdown();
    CHECK(live_blocks == 0);
#if !defined(_WIN32)
    capture_callback_refuses(bytes, size);
#endif
    free(bytes);
    return checks_result();
}
