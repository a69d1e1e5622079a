/*
 * A host written against include/lumo.h alone that drives the input of the input movie
 * (tests/movies/host_input): the answers of LumoPlayerDispatchEventRS and its result flags for keys and
 * mouse moves that listeners hear, the listened flag of every kind of event a host event dispatches
 * (focus, text, resize and the broadcasts), and the copies of an input field's selection; destruction from
 * inside the host's calls that exports running no script make (the debugging connection's hooks, the
 * player's allocator under the clipboard, the input method and references, a host font's callbacks under
 * the input method's measures), each refused; what creating a player from a file reports when the path
 * names a directory; and movies cut inside their last tag, plain and compressed.
 *
 * Usage: host_input <host_input.swf>. Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "lumo.h"

#define HOST_PROGRAM "host_input"
#include "host_checks.h"

static char last_trace[128];  /* the last line the movie traced */
static Lumo *the_player = NULL;
static int reentry_armed = 0;
static int32_t reentry_answer = -1; /* what a dispatch from inside the trace callback answered */

static LumoResult last_code = 0;
static int destroy_refusals = 0; /* 402 reports naming LumoPlayerDestroy */

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    last_code = code;
    if (code == LUMO_ERROR_REENTRY && strstr(text, "LumoPlayerDestroy") != NULL) destroy_refusals++;
    fprintf(stderr, "host_input: report: %s\n", text);
}

/* While set, every call of the host's below (the player's allocator, the debugging connection's hooks, the
 * host font's callbacks) tries to destroy this player. */
static Lumo *destroy_target = NULL;
static int destroy_attempts = 0;

static void try_destroy(void) {
    if (destroy_target == NULL) return;
    destroy_attempts++;
    LumoPlayerDestroy(destroy_target);
}

static void *player_alloc(void *user, size_t size, size_t *actual) {
    (void)user;
    try_destroy();
    void *block = malloc(size);
    if (actual != NULL) *actual = block != NULL ? size : 0;
    return block;
}

static void player_free(void *user, void *block) {
    (void)user;
    try_destroy();
    free(block);
}

/* Traces come from the movie's listeners; once armed, the next one also tries to dispatch an event of its
 * own, which the player, busy with the event being heard, refuses. */
static void on_trace(void *user, Lumo *player, const char *text, int32_t bytes) {
    (void)user;
    printf("%.*s\n", (int)bytes, text);
    snprintf(last_trace, sizeof last_trace, "%.*s", (int)bytes, text);
    if (reentry_armed) {
        reentry_armed = 0;
        LumoEvent event;
        LumoMakeEventMouseMove(&event, 1, 1);
        reentry_answer = LumoPlayerDispatchEventRS(player, &event, NULL);
    }
}

/* Dispatches an event and gives the first result word through *flags. */
static int32_t send(Lumo *player, LumoEvent *event, uint32_t *flags) {
    uint32_t result[3] = {0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu};
    int32_t answer = LumoPlayerDispatchEventRS(player, event, result);
    if (flags) *flags = result[0];
    return answer;
}

static int32_t key(Lumo *player, int32_t type, int32_t code, uint32_t *flags) {
    LumoEvent event;
    LumoMakeEventKey(&event, type, code, 0);
    return send(player, &event, flags);
}

static int32_t move(Lumo *player, int32_t x, int32_t y, uint32_t *flags) {
    LumoEvent event;
    LumoMakeEventMouseMove(&event, x, y);
    return send(player, &event, flags);
}

/* Every handled event answers 1, whatever the movie did with it; a null event too. A null player is 501,
 * and an event sent while the player is busy with another is refused with 402. */
static void answers(Lumo *player) {
    uint32_t flags = 0;
    reentry_armed = 1;
    CHECK(key(player, LUMO_EVENT_KEY_DOWN, 65, &flags) == 1);
    CHECK(strcmp(last_trace, "keyDown 65") == 0);
    CHECK(reentry_answer == LUMO_ERROR_REENTRY);
    CHECK(key(player, LUMO_EVENT_KEY_UP, 65, &flags) == 1);
    CHECK(move(player, 20, 20, &flags) == 1);
    CHECK(move(player, 20, 20, &flags) == 1); /* a move to the same pixel is dropped, and handled */
    CHECK(LumoPlayerDispatchEventRS(player, NULL, NULL) == 1);
    LumoEvent event;
    LumoMakeEventNone(&event);
    CHECK(LumoPlayerDispatchEventRS(player, &event, NULL) == 1);
    CHECK(LumoPlayerDispatchEventRS(NULL, &event, NULL) == LUMO_ERROR_INVALID_PLAYER);
}

/* The result's flags tell whether the event went to an object other than the stage (taken) and whether a
 * listener heard it: the stage's keyDown listener hears a key going down but not up; the square's
 * mouseMove listener hears a move onto it, not one beside it. */
static void result_flags(Lumo *player) {
    uint32_t flags = 0;
    CHECK(key(player, LUMO_EVENT_KEY_DOWN, 66, &flags) == 1);
    CHECK(flags == LUMO_RESULT_LISTENED);
    CHECK(key(player, LUMO_EVENT_KEY_UP, 66, &flags) == 1);
    CHECK(flags == 0);
    CHECK(move(player, 125, 130, &flags) == 1);
    CHECK(flags == (LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED));
    CHECK(strcmp(last_trace, "mouseMove 25 30") == 0);
    CHECK(move(player, 200, 130, &flags) == 1);
    CHECK(flags == 0);
}

static int32_t click(Lumo *player, int32_t x, int32_t y) {
    LumoEvent event;
    move(player, x, y, NULL);
    LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_DOWN);
    int32_t down = send(player, &event, NULL);
    LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_UP);
    return down == 1 && send(player, &event, NULL) == 1;
}

/* A click gives the field the focus and its caret: nothing is selected, and both copies answer 0; all
 * ones means that no input field has the focus. Selected, the text is copied. */
static void copies(Lumo *player) {
    char bytes[16];
    uint16_t units[16];
    CHECK(LumoPlayerCopyUTF8(player, bytes, sizeof bytes) == 0xFFFFFFFFu);
    CHECK(LumoPlayerCopyUTF16(player, units, 16) == 0xFFFFFFFFu);
    CHECK(click(player, 305, 110));
    CHECK(LumoPlayerHasFocusedEditableTextfield(player) == 1);
    CHECK(LumoPlayerCopyUTF8(player, bytes, sizeof bytes) == 0);
    CHECK(LumoPlayerCopyUTF16(player, units, 16) == 0);
    key(player, LUMO_EVENT_KEY_DOWN, 36, NULL); /* Home, then shift and End: the whole text */
    LumoPlayerSetShiftState(player, 1, 0, 0, 0);
    key(player, LUMO_EVENT_KEY_DOWN, 35, NULL);
    LumoPlayerSetShiftState(player, 0, 0, 0, 0);
    memset(bytes, 0, sizeof bytes);
    CHECK(LumoPlayerCopyUTF8(player, bytes, sizeof bytes) == 5 && memcmp(bytes, "typed", 5) == 0);
    CHECK(LumoPlayerCopyUTF16(player, units, 16) == 5 && units[0] == 't' && units[4] == 'd');
}

/* The movie's stage listener of a type on or off (its registered function "listen"). */
static void listen(Lumo *player, const char *type, int on) {
    LumoDataValue arguments[2];
    memset(arguments, 0, sizeof arguments);
    arguments[0].type = LUMO_TYPE_STRING_UTF8;
    arguments[0].payload.pointer = type;
    arguments[0].length = (uint32_t)strlen(type);
    arguments[1].type = LUMO_TYPE_BOOLEAN;
    arguments[1].payload.truth = on ? 1u : 0u;
    LumoName name = LumoPlayerCreateFastNameUTF8(player, "listen", -1);
    CHECK(LumoPlayerCallFunctionRS(player, NULL, name, 2, arguments) == LUMO_OK);
}

enum { NOTHING, LOSE_FOCUS, FOCUS_FIELD };                                   /* before the event */
enum { PRESS_ON_FIELD, TAB, FOCUS_LOST, CHARACTER, RESIZE, ACTIVATE, DEACTIVATE, MOUSE_LEAVE }; /* the event */

static void host_event(Lumo *player, int what, uint32_t *flags) {
    LumoEvent event;
    switch (what) {
    case PRESS_ON_FIELD:
        move(player, 305, 110, NULL);
        LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_DOWN);
        break;
    case TAB: LumoMakeEventKey(&event, LUMO_EVENT_KEY_DOWN, 9, 0); break;
    case FOCUS_LOST: LumoMakeEventFocusLost(&event); break;
    case CHARACTER: LumoMakeEventChar(&event, 'x'); break;
    case RESIZE: LumoMakeEventResize(&event); break;
    case ACTIVATE: LumoMakeEventActivate(&event, LUMO_EVENT_ACTIVATE); break;
    case DEACTIVATE: LumoMakeEventActivate(&event, LUMO_EVENT_DEACTIVATE); break;
    default: LumoMakeEventMouseLeave(&event); break;
    }
    CHECK(send(player, &event, flags) == 1);
    if (what == PRESS_ON_FIELD) {
        LumoMakeEventMouseButton(&event, LUMO_EVENT_LEFT_UP);
        send(player, &event, NULL);
    }
}

/* A stage listener of the type makes the event listened to, whichever object it was sent to; without one
 * nothing listens (the movie's keyDown listener is off meanwhile, as Tab goes down). */
static void every_event_counts_for_listened(Lumo *player) {
    static const struct {
        const char *type;
        int before, event;
    } cases[] = {
        {"focusIn", LOSE_FOCUS, PRESS_ON_FIELD}, {"mouseFocusChange", LOSE_FOCUS, PRESS_ON_FIELD},
        {"keyFocusChange", LOSE_FOCUS, TAB},     {"focusIn", LOSE_FOCUS, TAB},
        {"focusOut", FOCUS_FIELD, FOCUS_LOST},   {"mouseFocusChange", FOCUS_FIELD, FOCUS_LOST},
        {"textInput", FOCUS_FIELD, CHARACTER},   {"change", FOCUS_FIELD, CHARACTER},
        {"resize", NOTHING, RESIZE},             {"activate", NOTHING, ACTIVATE},
        {"deactivate", NOTHING, DEACTIVATE},     {"mouseLeave", NOTHING, MOUSE_LEAVE},
    };
    listen(player, "keyDown", 0);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        for (int on = 1; on >= 0; on--) {
            uint32_t flags = 0;
            if (cases[i].before == LOSE_FOCUS) host_event(player, FOCUS_LOST, NULL);
            if (cases[i].before == FOCUS_FIELD) host_event(player, PRESS_ON_FIELD, NULL);
            if (on) listen(player, cases[i].type, 1);
            last_trace[0] = 0;
            host_event(player, cases[i].event, &flags);
            if (on) listen(player, cases[i].type, 0);
            char expected[64];
            snprintf(expected, sizeof expected, "heard %s", on ? cases[i].type : "");
            if (((flags & LUMO_RESULT_LISTENED) != 0) != on || strcmp(last_trace, on ? expected : "") != 0)
                fprintf(stderr, HOST_PROGRAM ": %s %s a listener: flags %u, last trace \"%s\"\n", cases[i].type,
                        on ? "with" : "without", (unsigned)flags, last_trace);
            CHECK(((flags & LUMO_RESULT_LISTENED) != 0) == on);
        }
    }
    listen(player, "keyDown", 1);
}

/* ---- destruction from inside the host's calls of exports that run no script ---- */

static int32_t hook_poll(Lumo *player, ViewscopeHooks *hooks) {
    (void)player;
    (void)hooks;
    try_destroy();
    return 1;
}
static uint32_t hook_receive(Lumo *player, ViewscopeHooks *hooks, const uint8_t **out_message) {
    (void)player;
    (void)hooks;
    (void)out_message;
    try_destroy();
    return 0;
}
static void hook_send(Lumo *player, ViewscopeHooks *hooks, uint8_t record, const void *data, uint32_t length) {
    (void)player;
    (void)hooks;
    (void)record;
    (void)data;
    (void)length;
    try_destroy();
}
static int32_t hook_attach(Lumo *player, ViewscopeHooks *hooks, ViewscopeDetachedFunction detached, Lumo *self,
                           const ViewscopeCallbacks *callbacks) {
    (void)player;
    (void)hooks;
    (void)detached;
    (void)self;
    (void)callbacks;
    try_destroy();
    return 1;
}
static void hook_detach(Lumo *player, ViewscopeHooks *hooks) {
    (void)player;
    (void)hooks;
    try_destroy();
}
static ViewscopeHooks connection = {hook_poll, hook_receive, hook_send, NULL, hook_attach, hook_detach, NULL};

/* A host font whose glyph 0 serves every character, half a size wide, and draws nothing. */
static LumoFontMetrics *font_metrics(void *user, LumoFontMetrics *out) {
    (void)user;
    try_destroy();
    memset(out, 0, sizeof *out);
    out->ascent = 0.8f;
    out->descent = 0.2f;
    out->lowest_descent = 0.2f;
    return out;
}
static int32_t font_glyph(void *user, uint32_t code) {
    (void)user;
    (void)code;
    try_destroy();
    return 0;
}
static LumoGlyphMetrics *glyph_metrics(void *user, int32_t glyph, LumoGlyphMetrics *out) {
    (void)user;
    (void)glyph;
    try_destroy();
    memset(out, 0, sizeof *out);
    out->right = 0.5f;
    out->top = -0.5f;
    out->advance = 0.5f;
    return out;
}
static int32_t glyph_empty(void *user, int32_t glyph) {
    (void)user;
    (void)glyph;
    try_destroy();
    return 1;
}
/* Its many glyphs make the player's instance of it a block of the player's allocator. */
static const LumoVectorFontCallbacks host_font = {font_metrics, font_glyph, glyph_metrics, glyph_empty, NULL,
                                                  NULL,         NULL,       200000,        NULL};

/* Blocks above about 64 KB come from the player's allocator as they are asked for, and freed ones are kept
 * for reuse up to 8 MB: the first paste makes a text of 2.8 MB, the second paste and the composition each
 * move it to a larger block, and the cut of the whole text leaves more freed than is kept. */
enum { BIG_PASTE = 1400000, MORE_PASTE = 4096 };
static uint16_t big_text[BIG_PASTE];
static char more_text[MORE_PASTE + 1];

static void select_from(Lumo *player, int32_t begin) {
    LumoDataValue argument;
    memset(&argument, 0, sizeof argument);
    argument.type = LUMO_TYPE_NUMBER;
    argument.payload.number = begin;
    LumoName name = LumoPlayerCreateFastNameUTF8(player, "selectFrom", -1);
    CHECK(LumoPlayerCallFunctionRS(player, NULL, name, 1, &argument) == LUMO_OK);
}

/* The composition shown in the focused field (an empty text ends it). */
static void compose(Lumo *player, const char *text) {
    LumoIMECompositionState state;
    memset(&state, 0, sizeof state);
    for (int i = 0; text[i] != 0; i++) state.text[i] = (uint16_t)text[i];
    state.cursor = (int32_t)strlen(text);
    LumoIMEWin32SetCompositionState(player, &state);
}

/* References to a call-in's result, until one of them made the player's allocator work. */
static void references_until_the_allocator_works(Lumo *player) {
    static LumoValueRef refs[100000];
    LumoDataValue result, arguments[2];
    memset(&result, 0, sizeof result);
    memset(arguments, 0, sizeof arguments);
    arguments[0].type = LUMO_TYPE_STRING_UTF8;
    arguments[0].payload.pointer = "none";
    arguments[0].length = 4;
    arguments[1].type = LUMO_TYPE_BOOLEAN;
    Lumo *target = destroy_target;
    destroy_target = NULL;
    CHECK(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "listen", -1), 2, arguments) ==
          LUMO_OK);
    LumoSetValueRefLimit(player, 200000);
    destroy_target = target;
    int made = 0;
    while (made < 100000 && destroy_attempts == 0) {
        refs[made] = LumoValueRefFromTempRef(player, result.raw, 0);
        if (refs[made] == NULL) break;
        made++;
    }
    destroy_target = NULL;
    CHECK(made > 0);
    for (int i = 0; i < made; i++) LumoValueRefFree(player, refs[i]);
}

enum {
    USE_VIEWSCOPE,
    READY_TO_TICK,
    PLAY,
    SEND_FRAME,
    STOP_VIEWSCOPE,
    SET_IME_FONT,
    IME_EXTENTS,
    PASTE_UTF16,
    PASTE_UTF8,
    COMPOSE,
    CUT,
    REFERENCES
};

static void run_destroying(Lumo *player, int what) {
    static const uint16_t ab[] = {'a', 'b', 0};
    int32_t width = 0, height = 0;
    switch (what) {
    case USE_VIEWSCOPE: LumoUseViewscope(player, &connection); break;
    case READY_TO_TICK: LumoPlayerReadyToTick(player); break;
    case PLAY: LumoPlayerPlay(player); break;
    case SEND_FRAME: LumoPlayerSendFrameToViewscope(player); break;
    case STOP_VIEWSCOPE: LumoUseViewscope(player, NULL); break;
    case SET_IME_FONT: LumoPlayerSetIMEFontUTF8(player, "HostFont", -1); break;
    case IME_EXTENTS:
        LumoIMEGetTextExtents(player, &width, &height, ab, 20);
        CHECK(width == 20);
        break;
    case PASTE_UTF16: CHECK(LumoPlayerPasteUTF16(player, big_text, BIG_PASTE) == 1); break;
    case PASTE_UTF8: CHECK(LumoPlayerPasteUTF8(player, more_text, MORE_PASTE) == 1); break;
    case COMPOSE: compose(player, "composition"); break;
    case CUT: CHECK(LumoPlayerCut(player) == 1); break;
    default: references_until_the_allocator_works(player); break;
    }
}

/* Each export calls the host while it holds the player: a destruction from there is refused, and the
 * player works on. The clipboard and input-method cases work on the focused field; the host font is the
 * input method's. */
static void destroying_from_exports_that_run_no_script(Lumo *player) {
    static const char *const exports[] = {"LumoUseViewscope (attach)",
                                          "LumoPlayerReadyToTick",
                                          "LumoPlayerPlay",
                                          "LumoPlayerSendFrameToViewscope",
                                          "LumoUseViewscope (detach)",
                                          "LumoPlayerSetIMEFontUTF8",
                                          "LumoIMEGetTextExtents",
                                          "LumoPlayerPasteUTF16",
                                          "LumoPlayerPasteUTF8",
                                          "LumoIMEWin32SetCompositionState",
                                          "LumoPlayerCut",
                                          "LumoValueRefFromTempRef"};
    for (int i = 0; i < BIG_PASTE; i++) big_text[i] = 'a';
    memset(more_text, 'b', MORE_PASTE);
    CHECK(click(player, 305, 110));
    CHECK(LumoPlayerHasFocusedEditableTextfield(player) == 1);
    for (int i = USE_VIEWSCOPE; i <= REFERENCES; i++) {
        if (i == CUT) {
            /* The whole text, with the composition ended (it would take the selection with it). */
            compose(player, "");
            select_from(player, 0);
        }
        destroy_attempts = destroy_refusals = 0;
        destroy_target = player;
        run_destroying(player, i);
        destroy_target = NULL;
        if (destroy_attempts == 0 || destroy_refusals != destroy_attempts)
            fprintf(stderr, HOST_PROGRAM ": %s: %d destructions tried, %d refused\n", exports[i], destroy_attempts,
                    destroy_refusals);
        CHECK(destroy_attempts > 0);
        CHECK(destroy_refusals == destroy_attempts);
        CHECK(LumoPlayerGetValid(player) == 1);
    }
}

/* A directory opens as a file here, but it cannot be read: a read failure, not a lack of memory. */
static void directory_file(const char *directory) {
    last_code = 0;
    CHECK(LumoPlayerCreateFromFileAndPlay(directory, NULL) == NULL);
    CHECK(last_code == LUMO_ERROR_LOAD);
}

/* A movie of a background colour and a scene table, cut one byte short: the label's end reads as the zero
 * that follows the data. Plain and compressed, the same bytes give the same player. */
static void cut_movies(void) {
    static const unsigned char movie[] = {
        'F', 'W', 'S', 10, 0, 0, 0, 0,                 /* signature, version, length (filled in) */
        0x00, 0x00, 0x18, 0x01, 0x00,                  /* an empty frame, 24 frames a second, one frame */
        0x43, 0x02, 40, 50, 60,                        /* SetBackgroundColor */
        0x90, 0x15, 1, 0, 'f', 'i', 'r', 's', 't', 0, /* DefineSceneAndFrameLabelData, 16 bytes */
        1, 0, 'l', 'a', 'b', 'e', 'l', 0};
    const size_t size = sizeof movie - 1;
    unsigned char plain[sizeof movie], packed[256];
    memcpy(plain, movie, size);
    plain[4] = (unsigned char)sizeof movie;
    memcpy(packed, plain, 8);
    packed[0] = 'C';
    uLongf packed_body = sizeof packed - 8;
    CHECK(compress2(packed + 8, &packed_body, plain + 8, (uLong)(size - 8), 9) == Z_OK);
    const unsigned char *files[2] = {plain, packed};
    const size_t sizes[2] = {size, 8 + (size_t)packed_body};
    for (int i = 0; i < 2; i++) {
        last_code = 0;
        Lumo *player = LumoPlayerCreateFromMemory(files[i], sizes[i], NULL);
        CHECK(player != NULL);
        CHECK(last_code < 400); /* the warning that the movie has no code, nothing else */
        if (player == NULL) continue;
        float rgb[3] = {0, 0, 0};
        LumoPlayerGetBackgroundColor(player, rgb);
        CHECK(rgb[0] * 255.0f > 39.5f && rgb[0] * 255.0f < 40.5f);
        LumoPlayerDestroy(player);
    }
}

int main(int argc, char **argv) {
    size_t size = 0;
    unsigned char *bytes = read_movie(argc, argv, &size);
    if (!bytes) return 2;
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    LumoSetTraceCallbackUTF8(on_trace, NULL);
    LumoFontInstallVectorUTF8(&host_font, "HostFont", -1, 0);
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.allocator.alloc = player_alloc;
    config.allocator.free = player_free;
    the_player = LumoPlayerCreateFromMemory(bytes, size, &config);
    CHECK(the_player != NULL);
    if (the_player) {
        CHECK(LumoPlayerInitializeAndTickRS(the_player) == LUMO_OK);
        /* Display pixels are stage pixels. */
        LumoProperties *properties = LumoPlayerProperties(the_player);
        LumoPlayerSetDisplaySize(the_player, properties->stage_width, properties->stage_height);
        answers(the_player);
        result_flags(the_player);
        copies(the_player);
        every_event_counts_for_listened(the_player);
        destroying_from_exports_that_run_no_script(the_player);
        LumoPlayerDestroy(the_player);
    }
    directory_file(".");
    cut_movies();
    LumoShutdown();
    free(bytes);
    return checks_result();
}
