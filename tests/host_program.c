/*
 * A small host written against include/lumo.h alone: it loads the host movie (tests/movies/host), reads
 * and writes its values by path, calls its functions with every argument type, calls a method of one of
 * its objects, and answers a call the movie makes back into the host.
 *
 * Usage: host_program <movie.swf>. Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo.h"

/* Drives one player through a whole life, from creation in main to destruction, checking every
   step against values the movie is known to hold. Two stages share that player and the path to its
   Main class: read_and_write goes first and leaves changed values behind, and call_in then relies
   on them. The callbacks feed two counters, which the checks compare at chosen moments to prove
   that a report or a call into the host took place. */
#define HOST_PROGRAM "host_program"
#include "host_checks.h"

/* Counts every report since the program began, so checks take a copy first and compare the
   difference. */
static int warnings = 0;
/* Goes up for every external call heard, including those on_external turns down, so the check for
   exactly 1 in call_in also proves that the movie asked nothing earlier. */
static int host_calls = 0;
static Lumo *the_player = NULL;

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    (void)code;
    warnings++;
    fprintf(stderr, "host_program: report: %s\n", text);
}

static void on_trace(void *user, Lumo *player, const char *text, int32_t bytes) {
    (void)user;
    (void)player;
    /* Writes by the byte count handed over, so the output does not depend on a terminator. */
    fwrite(text, 1, (size_t)bytes, stdout);
    fputc('\n', stdout);
}

/* The movie's ExternalInterface.call("hostAdd", a, b): answers a + b through the callback-result path. */
static int32_t on_external(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    (void)user;
    host_calls++;
    /* Any other name, argument count or argument type leaves with 0 before a result is set. The
       type tests must come before the payload.number reads, as the payload is only a number under
       that tag. */
    if (strcmp(call->name.text, "hostAdd") != 0 || call->argument_count != 2) return 0;
    if (call->arguments[0].type != LUMO_TYPE_NUMBER || call->arguments[1].type != LUMO_TYPE_NUMBER) return 0;
    double sum = call->arguments[0].payload.number + call->arguments[1].payload.number;
    /* Inside the callback the value access works on the player the script holds. */
    double ratio = 0;
    LumoValueRef main_class = LumoValueRefGetGlobal(player, "Main");
    LumoValuePath path;
    LumoValuePathFromRef(&path, player, main_class);
    /* 0.5 is the movie's starting ratio; read_and_write reads it but never writes it, so it still
       holds when this callback runs. */
    CHECK(LumoValueGetF64RS(&path, 0, "ratio", &ratio) == 0 && ratio == 0.5);
    /* Every reference taken here must be given back, since main ends by checking that none remain. */
    LumoValueRefFree(player, main_class);
    /* Sets the answer at the result path itself, with no member name; for the movie's call with 2
       and 3 this is 5. */
    return LumoValueSetF64RS(LumoPlayerCallbackResultPath(player), 0, NULL, sum);
}

/* Clears the payload and length as well as setting the type, so callers fill in only the fields
   their type needs. */
static LumoDataValue value_of_type(LumoDatatype type) {
    LumoDataValue v;
    memset(&v, 0, sizeof v);
    v.type = type;
    return v;
}

/* A UTF-16 result as UTF-8 (ASCII only is enough here). */
static void ascii_of(const LumoDataValue *result, char *out, size_t capacity) {
    size_t n = 0;
    const uint16_t *units = (const uint16_t *)result->payload.pointer;
    for (uint32_t i = 0; i < result->length && n + 1 < capacity; i++) out[n++] = (char)units[i];
    out[n] = 0;
}

/* Checks the movie's starting values before overwriting them, so it can run only once per player.
   It leaves score at 42, which the describe check in call_in expects. Getters are compared with 0
   for success, setters with 1. */
static void read_and_write(Lumo *player, const LumoValuePath *main_path) {
    int32_t score = 0;
    double ratio = 0, speed = 0;
    int32_t ready = 0;
    char text[64];
    int32_t length = 0;
    uint32_t count = 0;
    CHECK(LumoValueGetS32RS(main_path, 0, "score", &score) == 0 && score == 10);
    CHECK(LumoValueGetStringUTF8RS(main_path, 0, "title", sizeof text, text, &length) == 0 && strcmp(text, "start") == 0);
    CHECK(LumoValueGetF64RS(main_path, 0, "ratio", &ratio) == 0 && ratio == 0.5);
    CHECK(LumoValueGetBooleanRS(main_path, 0, "ready", &ready) == 0 && ready == 1);

    /* Member chains and elements. */
    LumoValuePath config, items, second;
    CHECK(LumoValuePathMakeNameRef(&config, main_path, "config"));
    CHECK(LumoValueGetF64RS(&config, 0, "speed", &speed) == 0 && speed == 2.5);
    CHECK(LumoValueGetStringUTF8RS(&config, 0, "name", sizeof text, text, &length) == 0 && strcmp(text, "config") == 0);
    CHECK(LumoValuePathMakeNameRef(&items, main_path, "items"));
    CHECK(LumoValueGetArrayLengthRS(&items, 0, NULL, &count) == 0 && count == 3);
    /* Elements count from 0, so index 1 is the second of the three items. */
    LumoValuePathMakeArrayRef(&second, &items, 1);
    CHECK(LumoValueGetS32RS(&second, 0, NULL, &score) == 0 && score == 5);
    LumoDatatype type = 0;
    CHECK(LumoValueGetTypeRS(&config, 0, "noSuchMember", &type) == 0 && type == LUMO_TYPE_FUNCTION);
    CHECK(LumoValueGetTypeRS(&config, 0, NULL, &type) == 0 && type == LUMO_TYPE_OBJECT);
    CHECK(LumoValueGetTypeRS(main_path, 0, "items", &type) == 0 && type == LUMO_TYPE_ARRAY);

    /* Writes, read back; a fast name serves again and again. */
    LumoName score_name = LumoPlayerCreateFastNameUTF8(player, "score", -1);
    CHECK(score_name != 0);
    CHECK(LumoValueSetS32RS(main_path, score_name, NULL, 42) == 1);
    CHECK(LumoValueGetS32RS(main_path, score_name, NULL, &score) == 0 && score == 42);
    CHECK(LumoValueSetStringUTF8RS(main_path, 0, "title", "from the host", -1) == 1);
    CHECK(LumoValueGetStringUTF8RS(main_path, 0, "title", sizeof text, text, &length) == 0 &&
          strcmp(text, "from the host") == 0);
    CHECK(LumoValueSetF64RS(&config, 0, "speed", 7.25) == 1);
    CHECK(LumoValueGetF64RS(&config, 0, "speed", &speed) == 0 && speed == 7.25);
    CHECK(LumoValueSetBooleanRS(main_path, 0, "ready", 0) == 1);
    CHECK(LumoValueGetBooleanRS(main_path, 0, "ready", &ready) == 0 && ready == 0);
    LumoValuePath fourth;
    /* Index 3 is one past the end of the three items, so writing there must grow the array to 4. */
    LumoValuePathMakeArrayRef(&fourth, &items, 3);
    CHECK(LumoValueSetS32RS(&fourth, 0, NULL, 13) == 1);
    CHECK(LumoValueGetArrayLengthRS(&items, 0, NULL, &count) == 0 && count == 4);

    /* A reference keeps a value across frames. */
    LumoValueRef kept = LumoValueRefFromPath(&config, 0);
    CHECK(kept != NULL && LumoValueRefCheck(kept));
    CHECK(LumoIsValueRefSameObjectAsValuePath(kept, main_path, LumoPlayerCreateFastNameUTF8(player, "config", -1)));
    /* A tick and a collection run between taking the reference and reading through it. Reading
       7.25, the speed written above, shows that it still reaches the same changed object. */
    LumoPlayerTickRS(player);
    LumoPlayerGarbageCollect(player, 100);
    LumoValuePath through;
    LumoValuePathFromRef(&through, player, kept);
    CHECK(LumoValueGetF64RS(&through, 0, "speed", &speed) == 0 && speed == 7.25);
    LumoValueRefFree(player, kept);
}

/* Must follow read_and_write on the same player. The args slots are reused from call to call, so
   some later calls change only the payload and rely on the type set before. */
static void call_in(Lumo *player, const LumoValuePath *main_path) {
    LumoDataValue result, args[9];
    char text[160];

    /* A function registered by the movie, a UTF-8 argument and a String result. */
    args[0] = value_of_type(LUMO_TYPE_STRING_UTF8);
    args[0].payload.pointer = "world";
    /* A length of -1 stands for text that ends at its terminator; args[4] below gives its length
       of 5 outright, so both forms are covered. */
    args[0].length = (uint32_t)-1;
    CHECK(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "greet", -1), 1, args) == 0);
    CHECK(result.type == LUMO_TYPE_STRING);
    ascii_of(&result, text, sizeof text);
    CHECK(strcmp(text, "hello world") == 0);

    /* Every argument type. */
    static const uint16_t wide[] = {'w', 'i', 'd', 'e', 0};
    LumoValuePath score;
    LumoValuePathMakeNameRef(&score, main_path, "score");
    LumoValuePath config;
    LumoValuePathMakeNameRef(&config, main_path, "config");
    LumoValueRef config_ref = LumoValueRefFromPath(&config, 0);
    args[0] = value_of_type(LUMO_TYPE_UNDEFINED);
    args[1] = value_of_type(LUMO_TYPE_NULL);
    args[2] = value_of_type(LUMO_TYPE_BOOLEAN);
    args[2].payload.truth = 1;
    args[3] = value_of_type(LUMO_TYPE_NUMBER);
    args[3].payload.number = 2.5;
    args[4] = value_of_type(LUMO_TYPE_STRING_UTF8);
    args[4].payload.pointer = "eight";
    args[4].length = 5;
    args[5] = value_of_type(LUMO_TYPE_STRING);
    args[5].payload.pointer = wide;
    args[5].length = (uint32_t)-1;
    args[6] = value_of_type(LUMO_TYPE_NAME);
    args[6].payload.bits = LumoPlayerCreateFastNameUTF8(player, "aName", -1);
    args[7] = value_of_type(LUMO_TYPE_VALUE_PATH);
    /* Passes the value found at the path, so describe sees a number, 42, and not a path. */
    args[7].payload.pointer = &score;
    args[8] = value_of_type(LUMO_TYPE_VALUE_REF);
    args[8].payload.pointer = config_ref;
    CHECK(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "describe", -1), 9, args) == 0);
    ascii_of(&result, text, sizeof text);
    /* The first nine words are the script's type names in argument order, with null showing as
       object. The part after the semicolon gives the values from args[2] on, since undefined and
       null add none. */
    CHECK(strcmp(text, "undefined,object,boolean,number,string,string,string,number,object;"
                       "true,2.5,eight,wide,aName,42,config") == 0);
    if (strcmp(text, "undefined,object,boolean,number,string,string,string,number,object;"
                     "true,2.5,eight,wide,aName,42,config") != 0)
        fprintf(stderr, "host_program: describe gave %s\n", text);
    /* Freed only after the call, because args[8] points at it. */
    LumoValueRefFree(player, config_ref);

    /* A method of an object at a path: this is the object. */
    LumoValuePath counter;
    LumoValuePathMakeNameRef(&counter, main_path, "counter");
    args[0] = value_of_type(LUMO_TYPE_NUMBER);
    args[0].payload.number = 2;
    LumoName bump = LumoPlayerCreateFastNameUTF8(player, "bump", -1);
    /* Called twice with 2 so that the answer of 4 can only come from state kept in the counter
       between calls; the value member read afterwards must agree. */
    CHECK(LumoPlayerCallMethodRS(player, &result, &counter, bump, 1, args) == 0);
    CHECK(LumoPlayerCallMethodRS(player, &result, &counter, bump, 1, args) == 0);
    CHECK(result.type == LUMO_TYPE_NUMBER && result.payload.number == 4);
    int32_t value = 0;
    CHECK(LumoValueGetS32RS(&counter, 0, "value", &value) == 0 && value == 4);

    /* The movie calls back into the host, which answers through the callback-result path. */
    args[0].payload.number = 2;
    args[1] = value_of_type(LUMO_TYPE_NUMBER);
    args[1].payload.number = 3;
    CHECK(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "askHost", -1), 2, args) == 0);
    CHECK(host_calls == 1);
    CHECK(result.type == LUMO_TYPE_NUMBER && result.payload.number == 5);
    double answer = 0;
    /* The movie stores the host's sum as well as returning it, so the answer is checked on both
       routes. */
    CHECK(LumoValueGetF64RS(main_path, 0, "answer", &answer) == 0 && answer == 5);

    /* Failures: an uncaught exception leaves the player usable; a name never registered. */
    int before = warnings;
    /* The result pointer may be NULL when the caller does not want the value. This failure and the
       unregistered name below make up the two reports main counts. */
    CHECK(LumoPlayerCallFunctionRS(player, NULL, LumoPlayerCreateFastNameUTF8(player, "fail", -1), 0, NULL) == 202);
    CHECK(warnings > before);
    CHECK(LumoPlayerCallFunctionRS(player, NULL, LumoPlayerCreateFastNameUTF8(player, "neverRegistered", -1), 0,
                                   NULL) == 504);
    args[0].payload.number = 100;
    CHECK(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "churn", -1), 1, args) == 0);
    /* 4950 is the sum of 0 to 99, that is 100 * 99 / 2. Getting it after the two failures shows
       that the player still runs script. */
    CHECK(result.type == LUMO_TYPE_NUMBER && result.payload.number == 4950);
}

int main(int argc, char **argv) {
    size_t size = 0;
    unsigned char *bytes = read_movie(argc, argv, &size);
    /* Exit code 2 keeps a movie that could not be read apart from the result of the checks. */
    if (!bytes) return 2;
    LumoInit(NULL);
    /* The callbacks are set without a player and before one exists, so reports made during
       creation are heard too. */
    LumoSetWarningCallback(on_warning, NULL);
    LumoSetTraceCallbackUTF8(on_trace, NULL);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, NULL);
    the_player = LumoPlayerCreateFromMemory(bytes, size, NULL);
    CHECK(the_player != NULL);
    if (the_player) {
        CHECK(LumoPlayerInitializeAndTickRS(the_player) == 0);
        LumoValueRef main_class = LumoValueRefGetGlobal(the_player, "Main");
        CHECK(main_class != NULL);
        LumoValuePath main_path;
        /* main_path is built from main_class, so the reference is held until both stages have
           finished with the path. */
        LumoValuePathFromRef(&main_path, the_player, main_class);
        LumoDatatype type = 0;
        CHECK(LumoValueGetTypeRS(&main_path, 0, NULL, &type) == 0 && type == LUMO_TYPE_CLASS);
        CHECK(LumoValueGetTypeRS(LumoPlayerRootPath(the_player), 0, NULL, &type) == 0);
        /* Taken after start-up, so reports made while starting do not count towards the two
           expected. */
        int before = warnings;
        read_and_write(the_player, &main_path);
        call_in(the_player, &main_path);
        CHECK(warnings == before + 2);  /* the uncaught exception and the unknown name */
        LumoValueRefFree(the_player, main_class);
        /* Zero only if every reference taken in the stages and in on_external has been freed,
           which is why main_class goes just before. */
        CHECK(LumoDebugGetNumValueRef(the_player) == 0);
        LumoPlayerDestroy(the_player);
    }
    LumoShutdown();
    free(bytes);
    return checks_result();
}
