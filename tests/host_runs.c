/*
 * A host written against include/lumo.h alone that calls back into the player from inside its script
 * runs and destroys it from inside its callbacks, on the movie tests/movies/host_runs (a ScriptLimits of
 * 1 s): every listener, the registered function and the start-up ask the host through ExternalInterface
 * and keep asking while it answers "loop".
 *
 * - Reads of a getter from inside a tick's, a call-in's and a dispatch's callback all work, within the
 *   outer run.
 * - A run that loops through the host, reading a getter at every turn, is stopped by the bound (403) in a
 *   tick, a call-in and a dispatch alike, and the player is invalid from then on; so is a loop whose
 *   every turn is one slow native call.
 * - A getter that never returns, read from inside the start-up's callback, stops the whole start-up.
 * - The warning callback destroys the player it is told about at every report, during exports of every
 *   kind and during creation: each destruction is refused, nothing is delivered without bound, and the
 *   player lives on.
 * - With a player allocator that runs out, every refused creation and failed start-up is reported.
 * - The player's allocator destroys the player while it ticks, is called and draws: refused as well.
 *
 * Usage: host_runs <host_runs.swf>. Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "lumo.h"

#define HOST_PROGRAM "host_runs"
#include "host_checks.h"

/* ---- what the host answers the movie's questions ---- */

enum { ANSWER_NULL, ANSWER_READ, ANSWER_LOOP_READING, ANSWER_READ_ENDLESS, ANSWER_GROW };

static int answer_mode = ANSWER_NULL;
static int asked = 0;           /* ExternalInterface calls heard */
static int reads_done = 0;      /* reads of Main.counted that answered a value */
static int reads_failed = 0;    /* reads that answered a code */
static LumoResult endless_code; /* what the read of Main.endless answered */
static int32_t last_counted = 0;
static time_t loop_started = 0;
static int gave_up = 0;         /* a loop the library did not stop within 20 s */

static LumoResult read_main(Lumo *player, const char *member, int32_t *out) {
    LumoValueRef main_class = LumoValueRefGetGlobal(player, "Main");
    if (main_class == NULL) return LUMO_ERROR_VALUE;
    LumoValuePath path;
    LumoValuePathFromRef(&path, player, main_class);
    LumoResult code = LumoValueGetS32RS(&path, 0, member, out);
    LumoValueRefFree(player, main_class);
    return code;
}

static int32_t on_external(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    (void)user;
    (void)call;
    asked++;
    int32_t value = 0;
    switch (answer_mode) {
    case ANSWER_READ:
    case ANSWER_LOOP_READING:
    case ANSWER_GROW:
        if (read_main(player, "counted", &value) == 0) {
            reads_done++;
            last_counted = value;
        } else {
            reads_failed++;
        }
        break;
    case ANSWER_READ_ENDLESS: endless_code = read_main(player, "endless", &value); break;
    default: return 0;
    }
    if (answer_mode == ANSWER_GROW) return LumoValueSetStringUTF8RS(LumoPlayerCallbackResultPath(player), 0, NULL, "grow", -1);
    if (answer_mode != ANSWER_LOOP_READING) return 0;
    if (loop_started == 0) loop_started = time(NULL);
    if (time(NULL) - loop_started > 20) {
        gave_up = 1;
        return LumoValueSetStringUTF8RS(LumoPlayerCallbackResultPath(player), 0, NULL, "stop", -1);
    }
    return LumoValueSetStringUTF8RS(LumoPlayerCallbackResultPath(player), 0, NULL, "loop", -1);
}

/* ---- reports ---- */

static int destroy_in_warnings = 0; /* the warning callback destroys the player it is told about */
static int deliveries = 0;          /* warning callback calls */
static int destroy_refusals = 0;    /* 402 reports naming LumoPlayerDestroy */
static int nested_deliveries = 0;   /* calls made while the callback was already running */
static int in_warning = 0;
static int stops = 0;               /* 403 reports of the bound */
static int out_of_memory = 0;       /* 1001 reports */
static int errors = 0;              /* reports of any error code */

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    deliveries++;
    if (in_warning) nested_deliveries++;
    in_warning++;
    if (code >= 400) errors++;
    if (code == LUMO_ERROR_OUT_OF_MEMORY) out_of_memory++;
    if (code == LUMO_ERROR_STARTUP && strstr(text, "ran longer than the limit of 1 s") != NULL) stops++;
    if (code == LUMO_ERROR_REENTRY && strstr(text, "LumoPlayerDestroy") != NULL) destroy_refusals++;
    if (destroy_in_warnings && player != NULL) LumoPlayerDestroy(player);
    in_warning--;
}

static void reset_counts(void) {
    asked = reads_done = reads_failed = 0;
    deliveries = destroy_refusals = nested_deliveries = stops = out_of_memory = errors = 0;
    loop_started = 0;
    gave_up = 0;
    endless_code = 0;
}

/* ---- players ---- */

static unsigned char *movie;
static size_t movie_size;

static Lumo *started_player(void) {
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(movie, movie_size, &config);
    CHECK(player != NULL);
    if (player != NULL) CHECK(LumoPlayerInitializeAndTickRS(player) == 0);
    return player;
}

static int32_t click(Lumo *player) {
    LumoEvent event;
    LumoMakeEventMouseMove(&event, 10, 10);
    LumoPlayerDispatchEventRS(player, &event, NULL);
    LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_DOWN);
    int32_t down = LumoPlayerDispatchEventRS(player, &event, NULL);
    LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_UP);
    int32_t up = LumoPlayerDispatchEventRS(player, &event, NULL);
    return down == 1 && up == 1;
}

static LumoResult call_in(Lumo *player) {
    LumoDataValue result;
    memset(&result, 0, sizeof result);
    return LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "callin", -1), 0, NULL);
}

/* Getters read from inside a callback of a tick, of a call-in and of a dispatch answer their value. */
static void reads_inside_every_run(void) {
    Lumo *player = started_player();
    if (player == NULL) return;
    reset_counts();
    answer_mode = ANSWER_READ;
    LumoPlayerTickRS(player);
    CHECK(asked == 1);
    CHECK(call_in(player) == 0);
    CHECK(asked == 2);
    CHECK(click(player));
    CHECK(asked == 3);
    CHECK(reads_done == 3);
    CHECK(reads_failed == 0);
    CHECK(last_counted == 3);
    CHECK(errors == 0);
    CHECK(LumoPlayerGetValid(player) == 1);
    answer_mode = ANSWER_NULL;
    LumoPlayerDestroy(player);
}

/* A run that loops through the host, which reads a getter at every turn, is stopped by the movie's bound
 * of 1 s wherever it runs, and the player is invalid afterwards: its later calls run no script. */
static void the_bound_stops_every_kind_of_run(void) {
    for (int kind = 0; kind < 3; kind++) {
        Lumo *player = started_player();
        if (player == NULL) return;
        reset_counts();
        answer_mode = ANSWER_LOOP_READING;
        if (kind == 0) LumoPlayerTickRS(player);
        if (kind == 1) CHECK(call_in(player) == LUMO_ERROR_STARTUP);
        if (kind == 2) click(player);
        answer_mode = ANSWER_NULL;
        CHECK(!gave_up);
        CHECK(stops == 1);
        CHECK(reads_done > 1);
        CHECK(LumoPlayerGetValid(player) == 0);
        int heard = asked;
        LumoPlayerTickRS(player);
        CHECK(call_in(player) == LUMO_ERROR_INVALID_PLAYER);
        click(player);
        CHECK(asked == heard);
        LumoPlayerDestroy(player);
    }
}

/* A loop whose every turn is one slow native (a sort of 300,000 Strings, after the quick loop that made
 * them) is stopped by the bound of 1 s too, and so is the same loop of small sorts (how near the limit
 * each stops is bench_script_bound's to measure). */
static void the_bound_stops_a_loop_of_slow_natives(void) {
    static const int sizes[] = {300000, 2000};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        Lumo *player = started_player();
        if (player == NULL) return;
        reset_counts();
        LumoDataValue argument, result;
        memset(&argument, 0, sizeof argument);
        argument.type = LUMO_TYPE_NUMBER;
        argument.payload.number = sizes[i];
        LumoName sort = LumoPlayerCreateFastNameUTF8(player, "sortForever", -1);
        CHECK(LumoPlayerCallFunctionRS(player, &result, sort, 1, &argument) == LUMO_ERROR_STARTUP);
        CHECK(stops == 1);
        CHECK(LumoPlayerGetValid(player) == 0);
        LumoPlayerDestroy(player);
    }
}

/* A getter that never returns, read from inside the start-up's callback, is stopped, and the stop ends the
 * start-up itself: it answers 403, and the script after the call does not go on. */
static void a_stop_inside_a_read_ends_the_start_up(void) {
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(movie, movie_size, &config);
    CHECK(player != NULL);
    if (player == NULL) return;
    reset_counts();
    answer_mode = ANSWER_READ_ENDLESS;
    CHECK(LumoPlayerInitializeAndTickRS(player) == LUMO_ERROR_STARTUP);
    answer_mode = ANSWER_NULL;
    CHECK(endless_code == LUMO_ERROR_STARTUP);
    CHECK(asked == 1);
    CHECK(stops == 1);
    CHECK(LumoPlayerGetValid(player) == 0);
    LumoPlayerDestroy(player);
}

/* A movie without script: its creation reports 103 with the new player. */
static const unsigned char k_plain_movie[] = {
    'F', 'W', 'S', 10, 20, 0, 0, 0, /* signature, version, length */
    0x30, 0x0A, 0x00, 0x50,         /* frame rectangle (0, 20, 0, 20) in fields of 6 bits */
    0x00, 0x18, 0x01, 0x00,         /* 24 frames a second, 1 frame */
    0x40, 0x00,                     /* ShowFrame */
    0x00, 0x00                      /* End */
};

/* The warning callback destroys the player at every report: the destruction is refused (each refusal
 * a report of its own, delivered after the callback returns, a bounded number of times) and whatever the
 * export does after reporting still finds its player. */
static void destroying_from_the_warning_callback(void) {
    Lumo *player = started_player();
    if (player == NULL) return;
    destroy_in_warnings = 1;
    LumoName missing = LumoPlayerCreateFastNameUTF8(player, "missing", -1);
    LumoValueRef held = LumoValueRefCreateEmptyObject(player);
    struct {
        const char *what;
        int run;
    } exports[] = {{"call of a missing function", 0}, {"initialise twice", 1},     {"value limit", 2},
                   {"array of a negative size", 3},     {"tick stopped by the bound", 4}};
    for (size_t i = 0; i < sizeof exports / sizeof exports[0]; i++) {
        reset_counts();
        switch (exports[i].run) {
        case 0: CHECK(LumoPlayerCallFunctionRS(player, NULL, missing, 0, NULL) == LUMO_ERROR_NO_METHOD); break;
        case 1: CHECK(LumoPlayerInitializeAndTickRS(player) == LUMO_ERROR_REENTRY); break;
        case 2: LumoSetValueRefLimit(player, 0); break;
        case 3: CHECK(LumoValueRefCreateArray(player, -1) == NULL); break;
        case 4:
            answer_mode = ANSWER_LOOP_READING;
            LumoPlayerTickRS(player);
            answer_mode = ANSWER_NULL;
            break;
        }
        if (deliveries == 0) fprintf(stderr, HOST_PROGRAM ": no report for %s\n", exports[i].what);
        CHECK(deliveries > 0);
        CHECK(destroy_refusals > 0);
        CHECK(nested_deliveries == 0);
        CHECK(deliveries <= 8);
    }
    CHECK(LumoDebugGetNumValueRef(player) == 1);
    LumoValueRefFree(player, held);
    destroy_in_warnings = 0;
    LumoPlayerDestroy(player);

    /* During creation: the new player's own report (no script) cannot destroy it. */
    reset_counts();
    destroy_in_warnings = 1;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *plain = LumoPlayerCreateFromMemory(k_plain_movie, sizeof k_plain_movie, &config);
    destroy_in_warnings = 0;
    CHECK(plain != NULL);
    CHECK(destroy_refusals > 0);
    CHECK(nested_deliveries == 0);
    if (plain != NULL) {
        CHECK(LumoPlayerInitializeAndTickRS(plain) == 0);
        LumoPlayerDestroy(plain);
    }
}

/* ---- running out of memory ---- */

static size_t budget = 0;
static size_t in_use = 0;

typedef struct Block {
    size_t size;
    size_t pad;
} Block;

static Lumo *destroy_in_allocator = NULL; /* the allocator destroys this player at every call */
static int allocator_destroys = 0;

static void *budget_alloc(void *user, size_t size, size_t *actual) {
    (void)user;
    if (destroy_in_allocator != NULL) {
        allocator_destroys++;
        LumoPlayerDestroy(destroy_in_allocator);
    }
    if (in_use + size > budget) return NULL;
    Block *block = (Block *)malloc(sizeof(Block) + size);
    if (block == NULL) return NULL;
    block->size = size;
    in_use += size;
    if (actual != NULL) *actual = size;
    return block + 1;
}

static void budget_free(void *user, void *pointer) {
    (void)user;
    if (destroy_in_allocator != NULL) {
        allocator_destroys++;
        LumoPlayerDestroy(destroy_in_allocator);
    }
    Block *block = (Block *)pointer - 1;
    in_use -= block->size;
    free(block);
}

/* One creation and start-up with the budget: 1 when the player was made. Counts refusals and failed
 * start-ups, and those that reached no report. */
static int silent = 0, refused = 0, failed_starts = 0;

static int try_budget(size_t bytes) {
    budget = bytes;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.allocator.alloc = budget_alloc;
    config.allocator.free = budget_free;
    reset_counts();
    Lumo *player = LumoPlayerCreateFromMemory(movie, movie_size, &config);
    if (player == NULL) {
        refused++;
        if (errors == 0) {
            silent++;
            fprintf(stderr, HOST_PROGRAM ": creation with %lu bytes refused without a report\n", (unsigned long)bytes);
        }
        CHECK(in_use == 0);
        return 0;
    }
    reset_counts();
    LumoResult started = LumoPlayerInitializeAndTickRS(player);
    if (started != 0) {
        failed_starts++;
        if (errors == 0) {
            silent++;
            fprintf(stderr, HOST_PROGRAM ": start-up with %lu bytes answered %d without a report\n",
                    (unsigned long)bytes, (int)started);
        }
        if (started == LUMO_ERROR_OUT_OF_MEMORY) CHECK(out_of_memory == 1);
    }
    LumoPlayerDestroy(player);
    CHECK(in_use == 0);
    return 1;
}

/* Each refused creation and each failed start-up reaches the warning callback, with an error code: over
 * budgets from far too small to enough, finely around the smallest that makes a player. */
static void running_out_of_memory_is_reported(void) {
    size_t enough = 0;
    for (size_t bytes = 64 * 1024; bytes <= 8 * 1024 * 1024 && enough == 0; bytes += 64 * 1024)
        if (try_budget(bytes)) enough = bytes;
    CHECK(enough != 0);
    for (size_t bytes = enough - 64 * 1024; bytes < enough + 256 * 1024; bytes += 4 * 1024) try_budget(bytes);
    CHECK(refused > 0);
    CHECK(silent == 0);
    printf(HOST_PROGRAM ": %d creations refused, %d start-ups failed for want of memory\n", refused, failed_starts);
}

/* The player's allocator destroys the player whenever it is called during a tick, a call-in and a draw:
 * each destruction is refused, and the player works on. */
static void destroying_from_the_allocator(void) {
    budget = (size_t)64 * 1024 * 1024;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.allocator.alloc = budget_alloc;
    config.allocator.free = budget_free;
    Lumo *player = LumoPlayerCreateFromMemory(movie, movie_size, &config);
    CHECK(player != NULL);
    if (player == NULL) return;
    CHECK(LumoPlayerInitializeAndTickRS(player) == 0);
    reset_counts();
    allocator_destroys = 0;
    destroy_in_allocator = player;
    answer_mode = ANSWER_GROW;
    for (int i = 0; i < 3; i++) LumoPlayerTickRS(player);
    CHECK(call_in(player) == 0);
    LumoPlayerDraw(player);
    destroy_in_allocator = NULL;
    answer_mode = ANSWER_NULL;
    CHECK(allocator_destroys > 0);
    CHECK(destroy_refusals == allocator_destroys);
    CHECK(reads_done == 4);
    CHECK(LumoPlayerGetValid(player) == 1);
    LumoPlayerDestroy(player);
    CHECK(in_use == 0);
}

int main(int argc, char **argv) {
    movie = read_movie(argc, argv, &movie_size);
    if (movie == NULL) return 2;
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, NULL);

    reads_inside_every_run();
    the_bound_stops_every_kind_of_run();
    the_bound_stops_a_loop_of_slow_natives();
    a_stop_inside_a_read_ends_the_start_up();
    destroying_from_the_warning_callback();
    running_out_of_memory_is_reported();
    destroying_from_the_allocator();

    LumoShutdown();
    free(movie);
    return checks_result();
}
