/*
 * lumo.h - the public interface of the Lumo player library.
 *
 * A host links the library to show SWF movies (vector animation scripted in ActionScript 3). It initialises
 * the library once (LumoInit), installs its rendering table (LumoSetPixa) and callbacks, creates players
 * from SWF bytes, ticks and draws them, feeds them input events, reads and writes script values and
 * destroys them again. Every export, record and callback type a host sees is declared here; the header
 * compiles on its own as C99 and as C++.
 */
#ifndef LUMO_H
#define LUMO_H

/* The version of this header. The library it was installed with names the same version in the first line
   of LumoGetInfo(0) ("Lumo player library 1.0.0"), and its shared library carries the major version in
   its name (liblumo.so.1). LUMO_VERSION_NUMBER grows with every version: major x 10000 + minor x 100 +
   patch. */
#define LUMO_VERSION_MAJOR 1
#define LUMO_VERSION_MINOR 0
#define LUMO_VERSION_PATCH 0
#define LUMO_VERSION_NUMBER (LUMO_VERSION_MAJOR * 10000 + LUMO_VERSION_MINOR * 100 + LUMO_VERSION_PATCH)
#define LUMO_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define LUMO_VERSION_TEXT(major, minor, patch) LUMO_VERSION_TEXT_(major, minor, patch)
#define LUMO_VERSION_STRING LUMO_VERSION_TEXT(LUMO_VERSION_MAJOR, LUMO_VERSION_MINOR, LUMO_VERSION_PATCH)

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the exports leave lumo.dll and hosts import them through lumo.lib; LUMO_STATIC links the
   library's objects into the program itself. */
#if defined(_WIN32)
#if defined(LUMO_BUILDING_LIBRARY)
#define LUMO_API __declspec(dllexport)
#elif defined(LUMO_STATIC)
#define LUMO_API
#else
#define LUMO_API __declspec(dllimport)
#endif
#elif defined(LUMO_BUILDING_LIBRARY)
#define LUMO_API __attribute__((visibility("default")))
#else
#define LUMO_API
#endif

/* printf-style checking of format arguments where the compiler offers it. */
#if defined(__GNUC__)
#define LUMO_FORMAT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define LUMO_FORMAT_PRINTF(f, a)
#endif

/* Compile-time layout checks that work in C99, C11 and C++. */
#if defined(__cplusplus)
#define LUMO_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define LUMO_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define LUMO_STATIC_ASSERT(cond, name) typedef char lumo_static_assert_##name[(cond) ? 1 : -1]
#endif

/* ------------------------------------------------------------------------------------------------------ */
/* Handles and result codes                                                                                */
/* ------------------------------------------------------------------------------------------------------ */

/* A player, or the record of a library of shared assets. Opaque to the host. */
typedef struct Lumo Lumo;

/* A library of shared assets: a slot index 0..31 in the library table, -1 when creation failed. */
typedef int32_t LumoLibrary;

/* The one code set of every warning and error report: below 400 warnings, from 400 errors. */
typedef int32_t LumoResult;
enum {
    LUMO_OK = 0,
    LUMO_WARNING_PIXA = 101,                 /* a warning handed in by the rendering back end */
    LUMO_WARNING_NO_AS3 = 103,               /* no AS3 code; a tolerated start-up script exception */
    LUMO_WARNING_BUFFER = 104,               /* a host buffer too small; an over-large polygon */
    LUMO_WARNING_EMPTY_FONT = 105,           /* an embedded font without characters */
    LUMO_WARNING_UNSUPPORTED = 106,          /* masks nested too deep; an object of an unknown class */
    LUMO_WARNING_NO_EXPORTS = 107,           /* a library that exports nothing */
    LUMO_WARNING_VALUE = 108,                /* value paths and references */
    LUMO_WARNING_VISIBLE = 110,              /* the timeline 'visible' property */
    LUMO_WARNING_FRAMERATE = 201,            /* "Cannot maintain framerate specified in SWF file" */
    LUMO_WARNING_UNCAUGHT = 202,             /* an uncaught script exception */
    LUMO_ERROR_VERSION = 400,                /* profiler version mismatch */
    LUMO_ERROR_REENTRY = 402,                /* re-entry, entries called twice, libraries still in use */
    LUMO_ERROR_STARTUP = 403,                /* start-up script exception; inconsistent collector sizes */
    LUMO_ERROR_TEXTURE = 404,                /* texture resources; a glyph missing from the font cache */
    LUMO_ERROR_FONT = 405,                   /* installed fonts and bitmap overrides */
    LUMO_ERROR_LOAD = 406,                   /* the movie cannot be loaded */
    LUMO_ERROR_LIBRARY = 407,                /* library limit, imports, library URLs */
    LUMO_ERROR_VALUE = 408,                  /* value-path and value-reference misuse */
    LUMO_ERROR_SOUND = 409,                  /* sound set-up */
    LUMO_ERROR_INTERNAL = 499,               /* internal errors */
    LUMO_ERROR_INVALID_PLAYER = 501,         /* "Invalid Lumo passed to %s" */
    LUMO_ERROR_ARGUMENT = 502,               /* a bad argument or behaviour id */
    LUMO_ERROR_NOT_FUNCTION = 503,           /* a called value is not a function */
    LUMO_ERROR_NO_METHOD = 504,              /* no method of that name */
    LUMO_ERROR_OUT_OF_MEMORY = 1001          /* out of memory */
};

/* ------------------------------------------------------------------------------------------------------ */
/* Memory                                                                                                  */
/* ------------------------------------------------------------------------------------------------------ */

/* The host's memory interface. alloc may write a larger usable size to *actual (it starts as the
   requested size); the library then uses the larger size. */
typedef struct LumoAllocator {
    void *user;
    void *(*alloc)(void *user, size_t size, size_t *actual);
    void (*free)(void *user, void *block);
} LumoAllocator;
LUMO_STATIC_ASSERT(sizeof(LumoAllocator) == 3 * sizeof(void *), LumoAllocator_size);

/* One leaked block, handed to the leak callback when a player is destroyed. */
typedef struct LumoLeakResult {
    uint32_t size;           /* usable size */
    const char *file;        /* allocating file, or the memory category's name */
    int32_t line;
    const char *player_name; /* the player's name, or its file name when the name is empty */
    const char *context;     /* "label:id" of the drawing context, or ":" */
} LumoLeakResult;

typedef void (*LumoLeakCallback)(const LumoLeakResult *leak);

/* Memory use of one category or group of categories (LumoDebugGetMemoryUseInfo). */
typedef struct LumoMemoryUseInfo {
    const char *name;        /* points into a category name, just after "lumo"; begins with "/" */
    uint32_t name_length;
    uint32_t blocks;         /* categories 67..203 */
    uint32_t bytes;
    uint32_t other_blocks;   /* categories 0..65 */
    uint32_t other_bytes;
} LumoMemoryUseInfo;

LUMO_API void *LumoPixaMalloc(size_t size);
LUMO_API void *LumoPixaMallocAnnotated(size_t size, const char *file, int32_t line);
LUMO_API void LumoPixaFree(void *block);
LUMO_API void LumoDebugSetLeakResultCallback(LumoLeakCallback callback);
LUMO_API int32_t LumoDebugGetMemoryUseInfo(Lumo *player, LumoLibrary library, const char *prefix,
                                           int32_t prefix_length, int32_t index, LumoMemoryUseInfo *out);

/* ------------------------------------------------------------------------------------------------------ */
/* Library start-up, shutdown and configuration                                                            */
/* ------------------------------------------------------------------------------------------------------ */

LUMO_API void LumoInit(const LumoAllocator *allocator);
LUMO_API void LumoShutdown(void);
LUMO_API const char *LumoGetInfo(int32_t index);
LUMO_API void LumoConfigureBool(int32_t id, int32_t value);
LUMO_API void LumoConfigureVersionedBehavior(int32_t id, int32_t version);
LUMO_API void LumoForceBitmapSmoothing(int32_t on);
LUMO_API void LumoFastTextFilterEffects(int32_t on);
LUMO_API void LumoSetFontCachingCalculationBuffer(int32_t characters, void *buffer, int32_t bytes);
LUMO_API void LumoSetTextCursorPixelWidth(int32_t width);

/* Configuration ids of LumoConfigureBool. */
enum {
    LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION = 0,
    LUMO_CONFIG_ACCEPT_NEWER_SWF = 1,
    LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS = 2,
    LUMO_CONFIG_BITMAP_FILL_MESH_A = 3,
    LUMO_CONFIG_BITMAP_FILL_MESH_B = 4
};

/* Audio output driver choice; refused while players hold sound. */
LUMO_API void LumoAudioUseWaveOut(void);
LUMO_API void LumoAudioUseDirectSound(void);
LUMO_API void LumoAudioUseDefault(void);
/* The mixer tops the output up once at most about this much (default 40 ms) is left in front of it. */
LUMO_API void LumoSetAudioLatency(uint32_t ms);
/* The output buffer time, clamped to 16..1000 ms (default 250); 0 and no change once sound is open. */
LUMO_API uint32_t LumoSetAudioMaxBufferTime(int32_t ms);

/* The MP3 decoder interface: the record that crosses into a separately shipped decoder module. The library
   fills size, alloc and free before calling the module's init function, which fills open, close and decode
   and answers non-zero. The context handed to open comes back to alloc, free and the read callback. */
typedef struct LumoMP3StreamInfo {
    uint32_t sample_rate;
    uint32_t channels;
} LumoMP3StreamInfo;
/* (context, destination, byte count, position or -1 to go on where the last read ended): bytes copied. */
typedef uint32_t (*LumoMP3ReadCallback)(void *context, void *destination, uint32_t bytes, int32_t position);
typedef struct LumoMP3Decoder {
    uint32_t size; /* 48 */
    uint32_t reserved;
    void *(*alloc)(void *context, int32_t size); /* 16-byte aligned, null when none is left */
    void (*free)(void *context, void *memory);
    void *(*open)(void *context, LumoMP3ReadCallback read, uint32_t data_length); /* null on failure */
    void (*close)(void *handle);
    /* At most one frame of 16-bit interleaved samples; 0 at the end of the stream. */
    uint32_t (*decode)(void *handle, void *destination, uint32_t capacity, LumoMP3StreamInfo *info);
} LumoMP3Decoder;
LUMO_STATIC_ASSERT(sizeof(LumoMP3StreamInfo) == 8, LumoMP3StreamInfo_size);
LUMO_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(LumoMP3Decoder) == 48, LumoMP3Decoder_size);
typedef int32_t (*LumoMP3DecoderInit)(LumoMP3Decoder *decoder);
/* The module's entry "LumoAudioGetMP3Decoder" returns its init function. */
typedef LumoMP3DecoderInit (*LumoMP3DecoderEntry)(void);
/* Loads the decoder module (from the directory set below, else the library's own directory, else the
   system's, by full path) and installs it; once. */
LUMO_API void LumoAudioInstallMP3Decoder(void);
LUMO_API void LumoAudioInstallMP3DecoderExplicit(LumoMP3DecoderInit init);
/* The directory searched first for the decoder module (null: none). */
LUMO_API void LumoSetDLLDirectory(const char *directory);
LUMO_API void LumoSetDLLDirectoryW(const uint16_t *directory);

/* Capturing the output of the virtual audio device of platforms without a system output: the device then
   plays only when advanced, and what it plays goes to the callback (16-bit samples, interleaved). Advance
   plays the frames (44,100 a second) and lets the mixer refill as it would; Drain plays what is queued.
   Both return the frames played. Start before the first player opens sound. */
typedef void (*LumoAudioCaptureCallback)(void *user, const int16_t *samples, int32_t frames, int32_t channels);
LUMO_API void LumoAudioCaptureStart(LumoAudioCaptureCallback callback, void *user);
LUMO_API uint32_t LumoAudioCaptureAdvance(uint32_t frames);
LUMO_API uint32_t LumoAudioCaptureDrain(void);
LUMO_API void LumoAudioCaptureStop(void);

/* Where the listing of a method body that fails verification is written (the file is created or
   truncated); null or "" writes none, which is the default. */
LUMO_API void LumoDebugSetVerifierListingPath(const char *path);

/* Exports that keep the host interface complete and do nothing. */
LUMO_API void LumoWaitOnFence(void *fence);
LUMO_API void LumoDebugBreakOnAS3Exception(int32_t on);
LUMO_API void LumoPlayerDebugBatchInit(Lumo *player);
LUMO_API void LumoPlayerDebugBatchStartFrame(Lumo *player);
LUMO_API void LumoPlayerDebugBatchMove(Lumo *player, int32_t delta);
LUMO_API void LumoPlayerDebugBatchSplit(Lumo *player);
LUMO_API void LumoPlayerDebugBatchChooseEnd(Lumo *player, int32_t end);

/* ------------------------------------------------------------------------------------------------------ */
/* Host callbacks and translation hooks                                                                    */
/* ------------------------------------------------------------------------------------------------------ */

typedef void (*LumoWarningCallback)(void *user, Lumo *player, LumoResult code, const char *text);
typedef void (*LumoTraceCallbackUTF8)(void *user, Lumo *player, const char *text, int32_t bytes);
typedef void (*LumoTraceCallbackUTF16)(void *user, Lumo *player, const uint16_t *text, int32_t units);

/* A text handed through the host's interface (pointer and length). */
typedef struct LumoTextUTF8 {
    const char *text;
    uint32_t length;
} LumoTextUTF8;
typedef struct LumoTextUTF16 {
    const uint16_t *text;
    uint32_t length;
} LumoTextUTF16;

/* Types of script values as the value access and the call-in report them (LumoValueGetTypeRS, the type
 * of a LumoDataValue). Types 5, 7, 8 and 9 only describe arguments the host passes. */
typedef int32_t LumoDatatype;
enum {
    LUMO_TYPE_INVALID = 0,
    LUMO_TYPE_UNDEFINED = 1,
    LUMO_TYPE_NULL = 2,
    LUMO_TYPE_BOOLEAN = 3,
    LUMO_TYPE_NUMBER = 4,
    LUMO_TYPE_STRING_UTF8 = 5,
    LUMO_TYPE_STRING = 6,       /* UTF-16 */
    LUMO_TYPE_NAME = 7,         /* a LumoName, passed as its String */
    LUMO_TYPE_VALUE_PATH = 8,   /* the value a LumoValuePath resolves to */
    LUMO_TYPE_VALUE_REF = 9,    /* the value a LumoValueRef holds */
    LUMO_TYPE_ARRAY = 10,       /* Array or Vector */
    LUMO_TYPE_OBJECT = 11,
    LUMO_TYPE_DISPLAY_OBJECT = 12,
    LUMO_TYPE_NAMESPACE = 14,
    LUMO_TYPE_FUNCTION = 16,    /* also a member that does not exist */
    LUMO_TYPE_CLASS = 17
};

/* A typed value exchanged with script code (ExternalInterface and the call-in). In results, raw is the
 * script value itself, usable as a LumoTempRef until the host returns to the library. */
typedef struct LumoDataValue {
    LumoDatatype type;
    uint64_t raw;
    union {
        double number;          /* 4 */
        uint32_t truth;         /* 3 */
        const void *pointer;    /* 5, 6: the text; 8: a LumoValuePath; 9: a LumoValueRef */
        uint64_t bits;          /* 7: a LumoName; 12: the display object's user data */
    } payload;
    uint32_t length;            /* text length: bytes (5), units (6); -1 (all ones): zero-terminated */
} LumoDataValue;
LUMO_STATIC_ASSERT(sizeof(LumoDataValue) == 32, LumoDataValue_size);
LUMO_STATIC_ASSERT(offsetof(LumoDataValue, raw) == 8, LumoDataValue_raw);
LUMO_STATIC_ASSERT(offsetof(LumoDataValue, payload) == 16, LumoDataValue_payload);
LUMO_STATIC_ASSERT(offsetof(LumoDataValue, length) == 24, LumoDataValue_length);

/* The record a script's ExternalInterface.call hands to the host, valid only while the callback runs: the
 * function name (zero-terminated; the length counts bytes or units without the terminator), the number of
 * script arguments after the name, and one record per argument (its raw value set to the script value).
 * Text arguments arrive terminated, as UTF-8 (type 5, length in bytes) for the UTF-8 callback or UTF-16
 * (type 6, length in units) for the UTF-16 one. The record is allocated with room for argument_count
 * entries. */
typedef struct LumoExternalCallUTF8 {
    LumoTextUTF8 name;
    uint32_t argument_count;
    LumoDataValue arguments[1];
} LumoExternalCallUTF8;
typedef struct LumoExternalCallUTF16 {
    LumoTextUTF16 name;
    uint32_t argument_count;
    LumoDataValue arguments[1];
} LumoExternalCallUTF16;
LUMO_STATIC_ASSERT(offsetof(LumoExternalCallUTF8, argument_count) == 16, LumoExternalCallUTF8_count);
LUMO_STATIC_ASSERT(offsetof(LumoExternalCallUTF8, arguments) == 24, LumoExternalCallUTF8_arguments);
LUMO_STATIC_ASSERT(offsetof(LumoExternalCallUTF16, arguments) == 24, LumoExternalCallUTF16_arguments);

/* The host answers by storing a value through LumoPlayerCallbackResultPath (what the script's call
 * returns; null when it stores none) and returning non-zero; a callback that returns 0 has not handled the
 * call. */
typedef int32_t (*LumoExternalFunctionCallbackUTF8)(void *user, Lumo *player, const LumoExternalCallUTF8 *call);
typedef int32_t (*LumoExternalFunctionCallbackUTF16)(void *user, Lumo *player, const LumoExternalCallUTF16 *call);

/* The region handed to the host's custom-draw callback for objects named "lumo_...". */
typedef struct LumoCustomDrawRegion {
    const uint16_t *name;
    float bounds[4];
    float color_multipliers[4];
    float color_offsets[4];
    int32_t clip[4];
    uint8_t clip_flag;
    uint8_t active_mask_bits;
    uint8_t constant_ff;
    uint8_t writing_mask_bits;
    const float *matrix;
} LumoCustomDrawRegion;

typedef void (*LumoCustomDrawCallback)(void *user, Lumo *player, const LumoCustomDrawRegion *region);

LUMO_API void LumoSetWarningCallback(LumoWarningCallback callback, void *user);
LUMO_API void LumoSetTraceCallbackUTF8(LumoTraceCallbackUTF8 callback, void *user);
LUMO_API void LumoSetTraceCallbackUTF16(LumoTraceCallbackUTF16 callback, void *user);
LUMO_API void LumoSetAS3ExternalFunctionCallbackUTF8(LumoExternalFunctionCallbackUTF8 callback, void *user);
LUMO_API void LumoSetAS3ExternalFunctionCallbackUTF16(LumoExternalFunctionCallbackUTF16 callback, void *user);
LUMO_API void LumoSetCustomDrawCallback(LumoCustomDrawCallback callback, void *user);

/* Translation of texts by the host: at load time, at run time and for text fields. */
typedef struct LumoTranslationText {
    const void *text;   /* UTF-16 units or UTF-8 bytes, by the variant */
    uint32_t length;    /* in characters of the variant */
} LumoTranslationText;

/* The context handed to the text-field translation hook. */
typedef struct LumoTextfieldTranslationContext {
    const uint16_t *instance_name;
    uint32_t autosize;
    float width;
    float height;
    uint32_t html;
} LumoTextfieldTranslationContext;

typedef int32_t (*LumoTranslateFunction)(void *user, const LumoTranslationText *in, LumoTranslationText *out);
typedef int32_t (*LumoTranslateContextFunction)(void *user, const LumoTranslationText *in,
                                                LumoTranslationText *out,
                                                const LumoTextfieldTranslationContext *context);
typedef void (*LumoTranslationFreeFunction)(void *user, const void *text, uint32_t bytes);

LUMO_API void LumoSetLoadtimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                 LumoTranslationFreeFunction free_function, void *free_user);
LUMO_API void LumoSetLoadtimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                      LumoTranslationFreeFunction free_function,
                                                      void *free_user);
LUMO_API void LumoSetLoadtimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                     LumoTranslationFreeFunction free_function,
                                                     void *free_user);
LUMO_API void LumoSetRuntimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                LumoTranslationFreeFunction free_function, void *free_user);
LUMO_API void LumoSetRuntimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                     LumoTranslationFreeFunction free_function,
                                                     void *free_user);
LUMO_API void LumoSetRuntimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                    LumoTranslationFreeFunction free_function,
                                                    void *free_user);
LUMO_API void LumoSetTextfieldTranslationFunctionUTF16(LumoTranslateContextFunction function, void *user,
                                                       LumoTranslationFreeFunction free_function,
                                                       void *free_user);
LUMO_API void LumoSetTextfieldTranslationFunctionUTF8(LumoTranslateContextFunction function, void *user,
                                                      LumoTranslationFreeFunction free_function,
                                                      void *free_user);

/* ------------------------------------------------------------------------------------------------------ */
/* Profiler and debugging connection                                                                       */
/* ------------------------------------------------------------------------------------------------------ */

/* The profiler's table: slots are called by position with the table itself first. The library uses slots
   0 (version check), 5 (dynamic string), 20 and 21 (zones), 28 and 29 (memory events), 34 (plots) and 41
   (messages). */
typedef struct ProfluxApi ProfluxApi;
typedef void (*ProfluxFunction)(void);
struct ProfluxApi {
    ProfluxFunction slots[48];
};
typedef int32_t (*ProfluxVersionCheck)(const ProfluxApi *api, int32_t a, int32_t b, int32_t c, int32_t d);
typedef void *(*ProfluxDynamicString)(const ProfluxApi *api, const char *text);
typedef void (*ProfluxEnterZone)(const ProfluxApi *api, int32_t a, int32_t b, int32_t c, int32_t d,
                                 const char *file, int32_t line, uint64_t *cache, const char *zone, ...);
typedef void (*ProfluxLeaveZone)(const ProfluxApi *api, int32_t a, int32_t b, const char *file, int32_t line);
typedef void (*ProfluxAllocEvent)(const ProfluxApi *api, const void *block, size_t size, const char *file,
                                  int32_t line, uint64_t *cache, const char *category);
typedef void (*ProfluxFreeEvent)(const ProfluxApi *api, const void *block, const char *file, int32_t line,
                                 uint64_t *cache);
typedef void (*ProfluxPlot)(const ProfluxApi *api, const void *zero, int32_t kind, int32_t count, double value,
                            uint64_t *cache, const char *name);
typedef void (*ProfluxMessage)(const ProfluxApi *api, int32_t zero, int32_t flags, uint64_t *cache,
                               const char *format, ...);

/* The constant that the light profiler and the library share: a Fluxmini handle is the table's address
   combined with it by exclusive-or. */
#define LUMO_FLUXMINI_HANDLE_KEY 0x5EC7F1A3u

LUMO_API void LumoUseProflux(const ProfluxApi *api, int32_t level);
LUMO_API void LumoUseFluxmini(uintptr_t handle, int32_t level);

/* The debugging connection's hook table (per player); each slot is called with (player, table, ...). */
typedef struct ViewscopeHooks ViewscopeHooks;
typedef void (*ViewscopeDetachedFunction)(Lumo *player);
typedef struct ViewscopeCallbacks {
    void (*tick_times)(Lumo *player, uint64_t out_cycles[2]);
    const char *(*player_name)(Lumo *player);
} ViewscopeCallbacks;
struct PixaFunctions;
struct ViewscopeHooks {
    int32_t (*poll)(Lumo *player, ViewscopeHooks *hooks);
    uint32_t (*receive)(Lumo *player, ViewscopeHooks *hooks, const uint8_t **out_message);
    void (*send)(Lumo *player, ViewscopeHooks *hooks, uint8_t record, const void *data, uint32_t length);
    void (*reserved3)(Lumo *player, ViewscopeHooks *hooks);
    int32_t (*attach)(Lumo *player, ViewscopeHooks *hooks, ViewscopeDetachedFunction detached, Lumo *self,
                      const ViewscopeCallbacks *callbacks);
    void (*detach)(Lumo *player, ViewscopeHooks *hooks);
    void (*overlay)(Lumo *player, ViewscopeHooks *hooks, const struct PixaFunctions *pixa);
};

LUMO_API void LumoInstallPerfmon(ViewscopeHooks *hooks);
LUMO_API void LumoUseViewscope(Lumo *player, ViewscopeHooks *hooks);
LUMO_API void LumoPlayerSendFrameToViewscope(Lumo *player);

/* ------------------------------------------------------------------------------------------------------ */
/* Input event records                                                                                     */
/* ------------------------------------------------------------------------------------------------------ */

typedef enum LumoEventType {
    LUMO_EVENT_NONE = 0,
    LUMO_EVENT_LEFT_DOWN = 1,
    LUMO_EVENT_LEFT_UP = 2,
    LUMO_EVENT_RIGHT_DOWN = 3,
    LUMO_EVENT_RIGHT_UP = 4,
    LUMO_EVENT_MIDDLE_DOWN = 5,
    LUMO_EVENT_MIDDLE_UP = 6,
    LUMO_EVENT_MOUSE_MOVE = 7,
    LUMO_EVENT_MOUSE_WHEEL = 8,
    LUMO_EVENT_KEY_UP = 9,
    LUMO_EVENT_KEY_DOWN = 10,
    LUMO_EVENT_CHAR = 11,
    LUMO_EVENT_ACTIVATE = 12,
    LUMO_EVENT_DEACTIVATE = 13,
    LUMO_EVENT_RESIZE = 14,
    LUMO_EVENT_MOUSE_LEAVE = 15,
    LUMO_EVENT_FOCUS_LOST = 16
} LumoEventType;

/* The input record the event constructors fill and LumoPlayerDispatchEventRS reads. */
typedef struct LumoEvent {
    uint32_t type;   /* LumoEventType */
    uint32_t flags;  /* bit 0 set by the host: send to the stage rather than the focused object */
    int32_t x;
    int32_t y;
    int32_t code;    /* virtual-key code, character or wheel delta */
    int32_t extra;   /* key location (2: right-hand key of a pair) */
} LumoEvent;
LUMO_STATIC_ASSERT(sizeof(LumoEvent) == 24, LumoEvent_size);

LUMO_API void LumoMakeEventNone(LumoEvent *event);
LUMO_API void LumoMakeEventMouseMove(LumoEvent *event, int32_t x, int32_t y);
LUMO_API void LumoMakeEventMouseButton(LumoEvent *event, int32_t type);
LUMO_API void LumoMakeEventMouseWheel(LumoEvent *event, int16_t delta);
LUMO_API void LumoMakeEventMouseLeave(LumoEvent *event);
LUMO_API void LumoMakeEventKey(LumoEvent *event, int32_t type, int32_t key_code, int32_t location);
LUMO_API void LumoMakeEventChar(LumoEvent *event, int32_t character);
LUMO_API void LumoMakeEventActivate(LumoEvent *event, int32_t type);
LUMO_API void LumoMakeEventResize(LumoEvent *event);
LUMO_API void LumoMakeEventFocusLost(LumoEvent *event);
LUMO_API void LumoMakeEventFocusGained(LumoEvent *event);

/* ------------------------------------------------------------------------------------------------------ */
/* The rendering back-end table                                                                            */
/* ------------------------------------------------------------------------------------------------------ */

typedef void *PixaTextureHandle;
typedef void *PixaVertexBufferHandle;

/* Pixel layouts in memory order. */
enum { PIXA_LAYOUT_RGBA = 0, PIXA_LAYOUT_BGRA = 1, PIXA_LAYOUT_ARGB = 2 };

/* Filled by GetRendererInfo (slot 0). */
typedef struct PixaInfo {
    uint32_t mask_bits;          /* 0: stencil bits usable for masks */
    uint32_t antialias_ids;      /* 1: anti-alias ids before ClearAntialiasIds */
    uint32_t word2, word3;
    uint32_t render_target_flag; /* 4: read when the last render-target level is popped */
    uint32_t word5;
    uint32_t pow2_textures;      /* 6: non-power-of-two textures get no mipmaps */
    uint32_t offscreen_allowed;  /* 7: preset to 1 by the library */
    uint32_t word8;
} PixaInfo;
LUMO_STATIC_ASSERT(sizeof(PixaInfo) == 36, PixaInfo_size);

/* Statistics filled by the host for every call that takes one. */
typedef struct PixaStats {
    uint16_t flags;
    uint16_t batches;
    uint16_t blits;
    uint16_t freed_objects;
    uint16_t defragmented_objects;
    uint16_t texture_allocations;
    uint16_t render_target_changes;
    uint16_t clears;
    uint32_t indices;
    uint32_t vertices;
    uint32_t blit_pixels;
    uint32_t texture_bytes;
    uint32_t freed_bytes;
    uint32_t defragmented_bytes;
    uint32_t clear_pixels;
} PixaStats;
LUMO_STATIC_ASSERT(sizeof(PixaStats) == 44, PixaStats_size);

/* What DrawIndexedTriangles receives. */
typedef struct PixaMeshData {
    uint64_t vertices;  /* pointer, or byte offset into the vertex buffer passed with the call */
    uint64_t indices;   /* pointer to u16 indices or byte offset; 0 with no indices */
    uint32_t vertex_count;
    uint32_t index_count;
    uint32_t vertex_format; /* 0 x,y; 1 stroke vertex; 2 x,y,s,t */
} PixaMeshData;

/* A texture under construction (slots 9 to 11). */
typedef struct PixaTextureBuild {
    uint8_t *destination;   /* host: the current block of rows */
    int32_t rows;           /* host: rows in the block */
    int32_t stride;         /* host: bytes from one row to the next */
    uint32_t layout;        /* host: PIXA_LAYOUT_* of the destination */
    uint32_t scratch_size;  /* library: 65536 */
    void *scratch;          /* library: scratch memory the host may use while building */
} PixaTextureBuild;

/* A vertex buffer under construction (slots 12 and 14). */
typedef struct PixaVertexBufferBuild {
    void *vertices;         /* host */
    void *indices;          /* host */
    uint8_t host_block[100];
    uint32_t buffer_id;     /* host, valid after MakeVertexBuffer_End */
} PixaVertexBufferBuild;
LUMO_STATIC_ASSERT(sizeof(PixaVertexBufferBuild) == 120, PixaVertexBufferBuild_size);
LUMO_STATIC_ASSERT(offsetof(PixaVertexBufferBuild, buffer_id) == 116, PixaVertexBufferBuild_id);

/* Flag bits of PixaRenderState.flags. */
enum {
    PIXA_STATE_ANTIALIAS_ID = 3, /* the anti-alias id is in force */
    PIXA_STATE_STROKE = 4,       /* the mesh is a stroke mesh */
    PIXA_STATE_CLIP = 8,         /* clip to the level's own rectangle (clip below) */
    PIXA_STATE_MORE_PARTS = 16   /* a further part of a fill whose first part was drawn */
};

/* PixaRenderState.texture_kind */
enum {
    PIXA_TEXTURE_NONE = 0,
    PIXA_TEXTURE_BITMAP = 1,      /* a bitmap, a linear gradient or the result of a render target */
    PIXA_TEXTURE_GLYPHS = 2,      /* the glyph-cache texture */
    PIXA_TEXTURE_RADIAL = 3,
    PIXA_TEXTURE_FOCAL = 4,
    PIXA_TEXTURE_GLYPHS_MASK = 5  /* the glyph-cache texture while a mask's content is drawn */
};

/* PixaRenderState.blend_kind; with PIXA_BLEND_MODE the blend code names the mode. */
enum {
    PIXA_BLEND_REPLACE = 0,
    PIXA_BLEND_ALPHA = 1,
    PIXA_BLEND_MULTIPLY = 2,
    PIXA_BLEND_ADD = 3,
    PIXA_BLEND_FILTER = 4,
    PIXA_BLEND_MODE = 5
};

/* PixaRenderState.blend_code */
enum {
    PIXA_BLEND_CODE_NONE = 0,
    PIXA_BLEND_CODE_MULTIPLY = 1,
    PIXA_BLEND_CODE_SCREEN = 2,
    PIXA_BLEND_CODE_LIGHTEN = 3,
    PIXA_BLEND_CODE_DARKEN = 4,
    PIXA_BLEND_CODE_ADD = 5,
    PIXA_BLEND_CODE_SUBTRACT = 6,
    PIXA_BLEND_CODE_DIFFERENCE = 7,
    PIXA_BLEND_CODE_INVERT = 8,
    PIXA_BLEND_CODE_OVERLAY = 9,
    PIXA_BLEND_CODE_HARDLIGHT = 10,
    PIXA_BLEND_CODE_ERASE = 11,
    PIXA_BLEND_CODE_ALPHA = 12
};

/* PixaRenderState.filter_kind (with PIXA_BLEND_FILTER) and filter_flags. */
enum { PIXA_FILTER_BLUR = 0, PIXA_FILTER_COLOR_MATRIX = 1, PIXA_FILTER_BEVEL = 2, PIXA_FILTER_SHADOW = 3 };
enum {
    PIXA_FILTER_KNOCKOUT = 1,
    PIXA_FILTER_GRADIENT = 2,
    PIXA_FILTER_INNER = 4,
    PIXA_FILTER_ON_TOP = 8
};

/* Parameters of the shadow-like filters (drop shadow, glow, bevel). Colours are premultiplied. */
typedef struct PixaFilterShadow {
    float color[4];        /* shadow or glow colour; a bevel's highlight colour */
    float offset[2];
    float strength;
    float unused;
    float second_color[4]; /* a bevel's shadow colour; zeros for a drop shadow */
    float rest[8];
} PixaFilterShadow;

/* The draw state passed to FilterQuad and DrawIndexedTriangles (240 bytes). The pointers stay valid only
   during the call. FilterQuad writes the filter's result texture into texture. */
typedef struct PixaRenderState {
    uint32_t antialias_id;          /* written with the mesh when PIXA_STATE_ANTIALIAS_ID is set */
    uint32_t flags;                 /* PIXA_STATE_* */
    uint8_t texgen;                 /* 1: texture coordinates from texture_matrix; 0: from the vertices */
    uint8_t texture_kind;           /* PIXA_TEXTURE_* */
    uint8_t wrap_mode;              /* 0 clamp, 1 repeat, 2 mirror */
    uint8_t point_sampling;         /* 1 nearest texel, 0 filtered */
    uint8_t blend_kind;             /* PIXA_BLEND_* */
    uint8_t blend_code;             /* PIXA_BLEND_CODE_* */
    uint8_t filter_kind;            /* PIXA_FILTER_BLUR .. PIXA_FILTER_SHADOW */
    uint8_t filter_flags;           /* PIXA_FILTER_KNOCKOUT .. PIXA_FILTER_ON_TOP */
    uint8_t mask_test;              /* mask bits drawing is tested against */
    uint8_t mask_write;             /* mask bits being written */
    uint8_t zero[2];
    uint32_t blur_quality;          /* blur passes */
    const int16_t *color_offsets;   /* null, or red, green, blue, alpha offsets added after the multiply */
    PixaTextureHandle texture;      /* primary texture */
    PixaTextureHandle texture2;     /* the unfiltered source of a drop shadow or bevel */
    PixaTextureHandle gradient_texture; /* ramp of a gradient glow or gradient bevel */
    const float *mesh_transform;    /* a, c, b, d: inverse 2x2 matrix of a cached mesh */
    const float *world_matrix;      /* a, c, b, d, tx, ty: the current object-to-pixel matrix */
    float color[4];                 /* red, green, blue, alpha multipliers 0..1 */
    int32_t clip[4];                /* x0, y0, x1, y1 of the level's clip rectangle */
    float texture_matrix[8];        /* s = m0 x + m1 y + m3, t = m4 x + m5 y + m7 (m2, m6 are 0) */
    float focal[4];                 /* focal gradients: f, f / (1 - f^2), 1 / (1 - f^2), 0 */
    float blur_size[2];             /* blur x and y in pixels of the render target */
    union {
        float color_matrix[20];     /* PIXA_FILTER_COLOR_MATRIX */
        PixaFilterShadow shadow;    /* PIXA_FILTER_BEVEL, PIXA_FILTER_SHADOW */
    } filter;
} PixaRenderState;
LUMO_STATIC_ASSERT(sizeof(PixaFilterShadow) == 80, PixaFilterShadow_size);
#if UINTPTR_MAX > 0xFFFFFFFFu
LUMO_STATIC_ASSERT(sizeof(PixaRenderState) == 240, PixaRenderState_size);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, blur_quality) == 20, PixaRenderState_blur_quality);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, color_offsets) == 24, PixaRenderState_color_offsets);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, texture) == 32, PixaRenderState_texture);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, mesh_transform) == 56, PixaRenderState_mesh_transform);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, world_matrix) == 64, PixaRenderState_world_matrix);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, color) == 72, PixaRenderState_color);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, clip) == 88, PixaRenderState_clip);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, texture_matrix) == 104, PixaRenderState_texture_matrix);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, focal) == 136, PixaRenderState_focal);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, blur_size) == 152, PixaRenderState_blur_size);
LUMO_STATIC_ASSERT(offsetof(PixaRenderState, filter) == 160, PixaRenderState_filter);
#endif

/* The host's 35 rendering callbacks, called by position. Only slots 28, 29 and 34 may be null. */
typedef struct PixaFunctions {
    void (*GetRendererInfo)(PixaInfo *info);
    void (*SetViewSize)(int32_t width, int32_t height, float inv_pixel_scale_x, float inv_pixel_scale_y);
    void (*StartTile)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *stats);
    void (*EndTile)(PixaStats *stats);
    void (*SetAntialiasTexture)(int32_t texels, const uint8_t *rgba);
    void (*ClearMaskBits)(uint32_t bits);
    void (*ClearAntialiasIds)(void);
    void (*FilterQuad)(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       PixaStats *stats);
    void (*DrawIndexedTriangles)(const PixaRenderState *state, const PixaMeshData *mesh,
                                 PixaVertexBufferHandle buffer, PixaStats *stats);
    int32_t (*MakeTexture_Begin)(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                 uint32_t flags, PixaTextureBuild *build, PixaStats *stats);
    void (*MakeTexture_More)(PixaTextureBuild *build);
    PixaTextureHandle (*MakeTexture_End)(PixaTextureBuild *build, PixaStats *stats);
    int32_t (*MakeVertexBuffer_Begin)(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                      int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats);
    void (*Unused13)(void);
    PixaVertexBufferHandle (*MakeVertexBuffer_End)(PixaVertexBufferBuild *build, PixaStats *stats);
    int32_t (*TryToLockTexture)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    int32_t (*TryToLockVertexBuffer)(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot,
                                     PixaStats *stats);
    void (*UnlockHandles)(PixaStats *stats);
    void (*FreeTexture)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    void (*FreeVertexBuffer)(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats);
    void (*UpdateTexture_Begin)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    void (*UpdateTexture_Region)(PixaTextureHandle handle, PixaTextureHandle *slot, int32_t x, int32_t y,
                                 int32_t stride, int32_t width, int32_t height, const void *pixels,
                                 int32_t format);
    void (*UpdateTexture_End)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    int32_t (*StartTextureDrawBuffer)(const int32_t *rect, int32_t zero, uint32_t flags, int32_t zero2,
                                      PixaStats *stats);
    PixaTextureHandle (*EndTextureDrawBuffer)(PixaStats *stats);
    void (*DescribeTexture)(PixaTextureHandle handle, uint32_t *description);
    void (*DescribeVertexBuffer)(PixaVertexBufferHandle handle, uint32_t *description);
    void (*WrapHostTexture)(void *host_texture, void *zero, PixaTextureHandle *slot);
    void (*StartMasking)(const int32_t *rect, int32_t mask_slot, PixaStats *stats);
    void (*EndMasking)(const int32_t *rect, int32_t mask_slot, PixaStats *stats);
    void (*BeginRendering)(void);
    void (*EndRendering)(void);
    PixaTextureHandle (*MakeTextureFromResource)(const void *resource, uint32_t argument, const void *entry);
    void (*FreeTextureFromResource)(PixaTextureHandle handle);
    void (*Set3DTransform)(const float *matrix4x4);
} PixaFunctions;
LUMO_STATIC_ASSERT(sizeof(PixaFunctions) == 35 * sizeof(void *), PixaFunctions_size);

LUMO_API void LumoSetPixa(const PixaFunctions *table);
/* With flag non-zero every bitmap texture is made with mipmaps. */
LUMO_API void LumoPlayerForceMipmaps(Lumo *player, int32_t flag);

/* Texture substitution: textures the host provides by name for Bitmaps (LumoFunctions.setTextureForBitmap).
 * create receives the name (NUL-terminated), the width and height preset to the values asked for (it may
 * change them) and a host value preset to 0 that destroy later receives with the texture; it answers the
 * texture or null. A new name goes through the UTF-8 callback when one is set; a flushed texture is asked
 * for again through the UTF-16 one when that is set. The callbacks run under the library's substitution
 * lock. Each setter keeps the other create callback. */
typedef PixaTextureHandle (*LumoTextureCreateCallbackUTF16)(void *user, const uint16_t *name, int32_t *width,
                                                            int32_t *height, uint64_t *host_value);
typedef PixaTextureHandle (*LumoTextureCreateCallbackUTF8)(void *user, const char *name, int32_t *width,
                                                           int32_t *height, uint64_t *host_value);
typedef void (*LumoTextureDestroyCallback)(void *user, uint64_t host_value, PixaTextureHandle texture);
LUMO_API void LumoSetTextureSubstitutionCallbacks(LumoTextureCreateCallbackUTF16 create,
                                                  LumoTextureDestroyCallback destroy, void *user);
LUMO_API void LumoSetTextureSubstitutionCallbacksUTF8(LumoTextureCreateCallbackUTF8 create,
                                                      LumoTextureDestroyCallback destroy, void *user);
/* The record holding the texture forgets it (destroy is called when status is 1); it asks create again at
 * its next draw. */
LUMO_API void LumoTextureSubstitutionFlush(PixaTextureHandle texture, int32_t status);
LUMO_API void LumoTextureSubstitutionFlushAll(int32_t status);
LUMO_API void LumoPixaCleanup(void);
/* The host dropped a vertex buffer the library made (slot, handle and id as MakeVertexBuffer_End left
 * them); any thread, any time. The library forgets it on its drawing thread and makes it again when needed. */
LUMO_API void LumoDiscardVertexBufferCallback(PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle,
                                              uint32_t id);
LUMO_API void LumoFlushInstalledFonts(void);
LUMO_API void LumoPixaSendWarning(Lumo *player, const char *format, ...) LUMO_FORMAT_PRINTF(2, 3);

/* ------------------------------------------------------------------------------------------------------ */
/* Players and libraries                                                                                   */
/* ------------------------------------------------------------------------------------------------------ */

/* Collector sizes in bytes (0 takes the default). */
typedef struct LumoPlayerGCSizes {
    uint32_t total;
    uint32_t value_stack;
    uint32_t young_heap;
    uint32_t old_heap;
    uint32_t remembered_set;
    uint32_t grey_list;
    uint32_t root_stack;
    uint32_t reserved;
} LumoPlayerGCSizes;
LUMO_STATIC_ASSERT(sizeof(LumoPlayerGCSizes) == 32, LumoPlayerGCSizes_size);

/* Optional creation settings of players and libraries. */
typedef struct LumoPlayerConfig {
    LumoAllocator allocator;     /* used when alloc is set, else the global allocator */
    LumoPlayerGCSizes gc_sizes;
    const char *file_name;
    const char *name;
    uint32_t converted_in_place; /* a converted file's data may be used (and fixed up) in place: it then stays
                                    writable and alive as long as the player, and serves no second creation */
    uint32_t converted_value;    /* out: the value stored in a converted file's header */
} LumoPlayerConfig;

/* The properties block of a player (LumoPlayerProperties). */
typedef struct LumoProperties {
    int32_t stage_width;
    int32_t stage_height;
    float frame_rate;
    float file_frame_rate;
    uint32_t zero;
    int32_t version;
    double time_accumulators[3];
} LumoProperties;

/* Collector statistics, handed to the statistics callback after each collection phase. */
typedef struct LumoGCStats {
    uint64_t phase_microseconds;     /* duration of this phase */
    uint64_t total_mark_words;       /* marking work so far */
    uint64_t total_sweep_words;      /* sweeping work so far */
    uint64_t total_old_words;        /* words ever allocated in the old heap */
    uint64_t total_microseconds;     /* time spent in collection phases, this one included */
    const char *phase_name;
    int32_t phase;
    uint32_t work_bytes;             /* work of this phase */
    uint32_t old_bytes_since_minor;  /* old-heap bytes allocated since the last minor collection began */
    uint32_t old_bytes_since_step;   /* old-heap bytes allocated since the last incremental step ended */
    uint32_t old_live_bytes;
    uint32_t old_total_bytes;        /* bytes of all old-heap chunks */
    uint32_t count_a;                /* tenure: nodes of the stage's display tree */
    uint32_t count_b;                /* tenure: nodes of the detached display trees */
} LumoGCStats;
typedef void (*LumoGCCallback)(Lumo *player, const LumoGCStats *stats);

/* The collector's five tuning settings, given to LumoPlayerConfigureGCBehavior and copied as they are. */
typedef struct LumoGCTuning {
    uint32_t nursery_cap;              /* usable nursery: min(young size, nursery_cap / 8) bytes */
    int32_t step_words;                /* fixed budget of each incremental step, in words */
    float budget_per_old_word;         /* budget words per word of old heap in use */
    float budget_per_allocated_word;   /* budget words per old-heap word allocated since the last step */
    float sweep_per_budget_word;       /* sweep budget per budget word left after marking */
} LumoGCTuning;
LUMO_STATIC_ASSERT(sizeof(LumoGCTuning) == 20, LumoGCTuning_size);

LUMO_API Lumo *LumoPlayerCreateFromMemory(const void *data, size_t size, LumoPlayerConfig *config);
LUMO_API Lumo *LumoPlayerCreateFromFileAndPlay(const char *path, LumoPlayerConfig *config);
LUMO_API LumoLibrary LumoLibraryCreateFromMemory(const char *url, const void *data, size_t size,
                                                 LumoPlayerConfig *config);
LUMO_API LumoLibrary LumoLibraryCreateFromMemoryUTF16(const uint16_t *url, const void *data, size_t size,
                                                      LumoPlayerConfig *config);
LUMO_API void LumoLibraryMakeFontsGlobal(LumoLibrary library, int32_t on);
LUMO_API void LumoPlayerDestroy(Lumo *player);
LUMO_API void LumoLibraryDestroy(LumoLibrary library);
LUMO_API LumoResult LumoPlayerInitializeAndTickRS(Lumo *player);
LUMO_API int32_t LumoPlayerGetValid(Lumo *player);
LUMO_API LumoProperties *LumoPlayerProperties(Lumo *player);
LUMO_API void LumoPlayerSetUserdata(Lumo *player, void *user);
LUMO_API void *LumoPlayerGetUserdata(Lumo *player);
LUMO_API Lumo *LumoPlayerGetGeneric(Lumo *player);
LUMO_API Lumo *LumoLibraryGetGeneric(LumoLibrary library);
LUMO_API void LumoPlayerQueryGCSizes(Lumo *player, LumoPlayerGCSizes *out);
LUMO_API void LumoPlayerConfigureGCBehavior(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings);
LUMO_API void LumoPlayerGarbageCollect(Lumo *player, int32_t level);

/* Ticking, clock and playback. */
LUMO_API void LumoPlayerTickRS(Lumo *player);
LUMO_API int32_t LumoPlayerReadyToTick(Lumo *player);
LUMO_API void LumoPlayerPlay(Lumo *player);
/* mode 0 pauses the player only, 1 also pauses its sounds, 2 also stops them. */
LUMO_API void LumoPlayerPause(Lumo *player, int32_t mode);
LUMO_API void LumoPlayerGotoFrameRS(Lumo *player, int32_t frame, int32_t stop);
LUMO_API void LumoPlayerSetFrameRate(Lumo *player, float rate);
LUMO_API void LumoPlayerDebugSetTime(Lumo *player, double seconds);
LUMO_API void LumoPlayerDebugUpdateReadyToTickWithFakeRender(Lumo *player);
LUMO_API void LumoPlayerEnableMouseProcessing(Lumo *player, int32_t on);

/* Display and stage. */
LUMO_API void LumoPlayerSetDisplaySize(Lumo *player, int32_t width, int32_t height);
LUMO_API void LumoPlayerSetPixelShape(Lumo *player, float x, float y);
LUMO_API void LumoPlayerSetStageSize(Lumo *player, int32_t width, int32_t height);
LUMO_API void LumoPlayerSetFaux3DStage(Lumo *player, const float *corner0, const float *corner1,
                                       const float *corner2, const float *unused, float value);
LUMO_API void LumoPlayerDisableFaux3DStage(Lumo *player);
LUMO_API void LumoPlayerGetBackgroundColor(Lumo *player, float *out_rgb);
LUMO_API void LumoPlayerSetRootTransform(Lumo *player, float a, float b, float c, float d, float tx, float ty);
LUMO_API void LumoPlayerSetStageRotation(Lumo *player, int32_t rotation);
LUMO_API void LumoPlayerDebugEnableFilters(Lumo *player, int32_t on);
/* A readable tree of the display list (stage, root, every child with its depth, kind, character id, name,
 * position and playhead; then the detached objects), one line per object, written into buffer (always
 * terminated when capacity > 0). Returns the length of the whole text; 0 for an invalid player. */
LUMO_API int32_t LumoPlayerDebugDumpDisplayList(Lumo *player, char *buffer, int32_t capacity);

/* Drawing. */
LUMO_API void LumoPlayerDraw(Lumo *player);
LUMO_API int32_t LumoPlayerDrawTilesStart(Lumo *player);
LUMO_API void LumoPlayerDrawTile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding);
LUMO_API void LumoPlayerDrawTilesEnd(Lumo *player);
LUMO_API void LumoPlayerSetAntialiasing(Lumo *player, int32_t level);
LUMO_API void LumoPlayerSetBitmapFontCaching(Lumo *player, int32_t a, int32_t b, double c, double d);
LUMO_API void LumoPlayerFlushAll(Lumo *player);
/* Blink of the text caret: period and visible time per period, in milliseconds (default 800 and 400). */
LUMO_API void LumoSetTextCursorFlash(int32_t period_ms, int32_t visible_ms);
LUMO_API void LumoLibraryFlushAll(LumoLibrary library);

/* Input, focus and clipboard. LumoPlayerDispatchEventRS answers 1 when the event was handled (a null event
 * and a player the debugging connection holds paused answer 1 too, doing nothing), 0 when the player is
 * dead, busy with another host call or met a fatal error during the event (it stays alive), 501 for a null
 * player and 402 when another entry holds the player. It fills three words when out_result is given: the
 * flags below (the event's flags word comes in as their first value: bit 0 sends the event to the stage
 * and keeps keys from the focused field, bit 1 suppresses Tab navigation), the focus change, and 0. */
enum {
    LUMO_RESULT_TAKEN = 1,       /* an object took the event (not the stage), or a focused input field did */
    LUMO_RESULT_TAB_MOVED = 2,   /* the Tab key moved the focus */
    LUMO_RESULT_PREVENTED = 4,   /* a listener called preventDefault */
    LUMO_RESULT_LISTENED = 8     /* a listener for the event existed */
};
enum { LUMO_FOCUS_GAINED = 1, LUMO_FOCUS_LOST = 2 };

/* One object of LumoPlayerGetFocusableObjects: the display object and its bounds in display pixels
 * (x0, y0, x1, y1). */
typedef struct LumoFocusableObject {
    void *object;
    float bounds[4];
} LumoFocusableObject;
LUMO_STATIC_ASSERT(sizeof(LumoFocusableObject) == 24, LumoFocusableObject_size);

LUMO_API int32_t LumoPlayerDispatchEventRS(Lumo *player, const LumoEvent *event, uint32_t *out_result);
LUMO_API void LumoPlayerSetShiftState(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command);
LUMO_API void LumoPlayerSetFocusRS(Lumo *player, void *node, int32_t key_code);
LUMO_API int32_t LumoPlayerPasteUTF16(Lumo *player, const uint16_t *text, int32_t length);
LUMO_API int32_t LumoPlayerPasteUTF8(Lumo *player, const char *text, int32_t length);
LUMO_API int32_t LumoPlayerCut(Lumo *player);
/* The selection of the focused input field: the count of units or bytes (written when a buffer is given),
 * 0 when nothing is selected or the field shows a password, 0xFFFFFFFF without such a field. */
LUMO_API uint32_t LumoPlayerCopyUTF8(Lumo *player, char *buffer, int32_t capacity);
LUMO_API uint32_t LumoPlayerCopyUTF16(Lumo *player, uint16_t *buffer, int32_t capacity);
LUMO_API int32_t LumoPlayerHasFocusedEditableTextfield(Lumo *player);

/* The input method's composition as the host hands it over (2,576 bytes). */
typedef struct LumoIMECompositionState {
    uint16_t text[256];           /* the composition string, NUL-terminated (a full 256 units is taken whole) */
    int32_t attributes[256];      /* per character: 0 no underline, 1 thin faint, 2 thick faint, 3 thin solid, else thick solid */
    int32_t clause_starts[256];   /* per character: 1 where a clause starts */
    int32_t cursor;               /* the composition cursor, a character index into the string */
    int32_t highlight;            /* non-zero: the character at the cursor is shown selected */
    int32_t target_first;         /* the target clause's first and last characters */
    int32_t target_last;
} LumoIMECompositionState;
/* Replaces the composition shown in the focused editable text field when the string changed, then keeps a
 * copy of the whole record. */
LUMO_API void LumoIMEWin32SetCompositionState(Lumo *player, const LumoIMECompositionState *state);
/* The focused display object when it is a text field, else null. */
LUMO_API void *LumoIMEGetFocusedTextfield(Lumo *player);
/* Where the candidate window goes, in screen coordinates (all 0 without a focused text field). */
LUMO_API void LumoIMEWin32GetCandidatePosition(Lumo *player, float *out_x, float *out_y, float *out_height);
/* The player's font for the input method's own drawing (a name that converts to nothing clears it). */
LUMO_API void LumoPlayerSetIMEFontUTF8(Lumo *player, const char *name, int32_t length);
LUMO_API void LumoPlayerSetIMEFontUTF16(Lumo *player, const uint16_t *name, int32_t length);
/* Width (advances) and height (ascent + descent) of a NUL-terminated text at a pixel size in the IME font;
 * both 0 without one. */
LUMO_API void LumoIMEGetTextExtents(Lumo *player, int32_t *out_width, int32_t *out_height, const uint16_t *text,
                                    uint32_t pixel_size);
/* Draws a NUL-terminated text in the IME font at (x, y), its top-left, in RGBA colour bytes. */
LUMO_API void LumoIMEDrawString(Lumo *player, int32_t x, int32_t y, const uint16_t *text, uint32_t pixel_size,
                                const uint8_t *rgba);
/* Fills a rectangle in RGB colour bytes through the rendering table. */
LUMO_API void LumoIMEDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t *rgb);
/* The focus (when asked), up to capacity focusable objects in Tab order, and their total count; 1, or 0
 * for an invalid player. */
LUMO_API int32_t LumoPlayerGetFocusableObjects(Lumo *player, void **out_focus, LumoFocusableObject *out_array,
                                               int32_t capacity, int32_t *out_count);
/* The double-click time of all players in milliseconds (500 at start); the second name is the same. */
LUMO_API void LumoSetDoubleClickTime(int32_t milliseconds);
LUMO_API void LumoPlayerDoubleClickTime(int32_t milliseconds);

/* Sound. */
LUMO_API void LumoPlayerSetAudioVolume(Lumo *player, float volume);
LUMO_API void LumoPlayerSetAudioDevice(Lumo *player, int32_t device);

/* Textures from platform resource files. */
LUMO_API const void *LumoGenericGetTextureResourceMetadata(Lumo *player);
LUMO_API void LumoGenericInstallResourceFile(Lumo *player, const void *resource, uint32_t size, int32_t *out_done);
LUMO_API void LumoGenericSetTextureFromResource(Lumo *player, int32_t character_id, PixaTextureHandle handle);

/* ------------------------------------------------------------------------------------------------------ */
/* Script values: names, value paths and value references                                                  */
/* ------------------------------------------------------------------------------------------------------ */

/* A name interned once in a player's virtual machine and reused; 0 for none. Valid for the player's life. */
typedef uint64_t LumoName;
/* A script value handed to the host inside a callback; valid only until the callback returns. */
typedef uint64_t LumoTempRef;
/* A reference that keeps a script value for the host until LumoValueRefFree. A weak one does not keep its
 * object alive: LumoValueRefCheck answers 0 once the object is gone. */
typedef struct LumoValueRefSlot *LumoValueRef;

/* Kinds of value paths. */
enum {
    LUMO_VALUE_PATH_MEMBER = 1,    /* a member (name) or element (array index) of the parent path */
    LUMO_VALUE_PATH_ROOT = 2,      /* the root movie object */
    LUMO_VALUE_PATH_CALLBACK = 3,  /* the result slot of a script's ExternalInterface call; write-only */
    LUMO_VALUE_PATH_REF = 4        /* the value of a value reference */
};

/* A value path names a script value as a chain of members and elements from the root movie object or
 * from a value reference. The host owns the record and fills it only through the exports below. */
typedef struct LumoValuePath {
    Lumo *player;
    const struct LumoValuePath *parent;
    LumoName name;
    LumoValueRef value_ref;
    int32_t array_index;  /* -1 for none */
    uint32_t kind;
} LumoValuePath;
LUMO_STATIC_ASSERT(sizeof(LumoValuePath) == 40, LumoValuePath_size);

/* Names: UTF-16 text (length < 0: zero-terminated) or UTF-8 text (at most 1023 units once converted);
 * 0 without a virtual machine, for a refused entry, an empty or invalid text, or out of memory. */
LUMO_API LumoName LumoPlayerCreateFastName(Lumo *player, const uint16_t *text, int32_t length);
LUMO_API LumoName LumoPlayerCreateFastNameUTF8(Lumo *player, const char *text, int32_t length);

/* Paths. The player's ready-made root and callback-result paths (null without a virtual machine). */
LUMO_API const LumoValuePath *LumoPlayerRootPath(Lumo *player);
LUMO_API const LumoValuePath *LumoPlayerCallbackResultPath(Lumo *player);
LUMO_API void LumoValuePathFromRef(LumoValuePath *path, Lumo *player, LumoValueRef ref);
LUMO_API void LumoValuePathMakeNameRefFast(LumoValuePath *path, const LumoValuePath *parent, LumoName name);
/* 1, or 0 for a null parent or name (reported) or a name that cannot be made. */
LUMO_API int32_t LumoValuePathMakeNameRef(LumoValuePath *path, const LumoValuePath *parent, const char *name);
LUMO_API void LumoValuePathMakeArrayRef(LumoValuePath *path, const LumoValuePath *parent, int32_t index);
LUMO_API void LumoValuePathSetParent(LumoValuePath *path, const LumoValuePath *parent);
LUMO_API void LumoValuePathSetArrayIndex(LumoValuePath *path, int32_t index);
LUMO_API void LumoValuePathSetName(LumoValuePath *path, LumoName name);

/* Getters. Each reads the value at the path, or its member named by sub_name (a LumoName, or sub_name_utf8,
 * which takes precedence; 0 and null for none). 0 on success; 408 misuse, 499 no reportable type, 502 index
 * out of range, 503 wrong type of value, 504 undefined on the way, 1001 out of memory; a getter that runs
 * script and throws reports the exception (202) and gives 202; a refused entry gives 402. A member that
 * does not exist reads as undefined (its type is LUMO_TYPE_FUNCTION). Outputs are written on success only. */
LUMO_API LumoResult LumoValueGetTypeRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                       LumoDatatype *out_type);
LUMO_API LumoResult LumoValueGetF64RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      double *out);
LUMO_API LumoResult LumoValueGetF32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      float *out);
/* A small integer, or a Number that is exactly an integer in range (NaN is not). */
LUMO_API LumoResult LumoValueGetS32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      int32_t *out);
LUMO_API LumoResult LumoValueGetU32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      uint32_t *out);
/* A String as UTF-8 into the buffer (terminated, truncated to fit); out_length (optional): the bytes
 * written, the bytes needed with a null buffer, -2 for text that UTF-8 cannot hold. */
LUMO_API LumoResult LumoValueGetStringUTF8RS(const LumoValuePath *path, LumoName sub_name,
                                             const char *sub_name_utf8, int32_t buffer_size, char *buffer,
                                             int32_t *out_length);
/* A String's units, at most buffer_size (not terminated); out_length: the units copied, or the String's
 * length with a null buffer. */
LUMO_API LumoResult LumoValueGetStringUTF16RS(const LumoValuePath *path, LumoName sub_name,
                                              const char *sub_name_utf8, int32_t buffer_size, uint16_t *buffer,
                                              int32_t *out_length);
LUMO_API LumoResult LumoValueGetBooleanRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                          int32_t *out);
LUMO_API LumoResult LumoValueGetArrayLengthRS(const LumoValuePath *path, LumoName sub_name,
                                              const char *sub_name_utf8, uint32_t *out);
/* The host's word kept on the display object at the path. */
LUMO_API LumoResult LumoValueGetUserDataRS(const LumoValuePath *path, void **out);

/* Setters: 1 when the value was stored, 0 otherwise (a refused or failed write, a refused entry).
 * Numbers become integers when integral and within -2^30 .. 2^30-1. The callback-result path takes a value
 * while a script's ExternalInterface call waits for the host. */
LUMO_API int32_t LumoValueSetF64RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   double value);
LUMO_API int32_t LumoValueSetF32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   float value);
LUMO_API int32_t LumoValueSetS32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   int32_t value);
LUMO_API int32_t LumoValueSetU32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   uint32_t value);
/* length < 0: zero-terminated. */
LUMO_API int32_t LumoValueSetStringUTF8RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                          const char *text, int32_t length);
LUMO_API int32_t LumoValueSetStringUTF16RS(const LumoValuePath *path, LumoName sub_name,
                                           const char *sub_name_utf8, const uint16_t *text, int32_t length);
LUMO_API int32_t LumoValueSetBooleanRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                       int32_t value);
/* A weak reference whose object is gone stores null (reported as 108). */
LUMO_API int32_t LumoValueSetValueRefRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                        LumoValueRef ref);
LUMO_API int32_t LumoValueSetUserDataRS(const LumoValuePath *path, void *user_data);

/* References. Each live reference counts; the count passing the limit (100 unless set) warns once. */
LUMO_API LumoValueRef LumoValueRefFromPath(const LumoValuePath *path, int32_t weak);
/* Inside a callback of the player (no entry claim). */
LUMO_API LumoValueRef LumoValueRefFromTempRef(Lumo *player, LumoTempRef value, int32_t weak);
LUMO_API LumoValueRef LumoValueRefCreateEmptyObject(Lumo *player);
/* A new Array of slots elements, each null; 0 to 10,000 slots. */
LUMO_API LumoValueRef LumoValueRefCreateArray(Lumo *player, int32_t slots);
/* The value of a global definition (its script is initialised when needed). A script exception on the way
 * is reported (202) and cleared, so that the next host call does not meet it; the answer is then null. */
LUMO_API LumoValueRef LumoValueRefGetGlobal(Lumo *player, const char *name);
LUMO_API int32_t LumoValueRefCheck(LumoValueRef ref);
LUMO_API int32_t LumoIsValueRefSameObjectAsValuePath(LumoValueRef ref, const LumoValuePath *path, LumoName sub_name);
LUMO_API int32_t LumoIsValueRefSameObjectAsTempRef(LumoValueRef ref, LumoTempRef value);
LUMO_API void LumoValueRefFree(Lumo *player, LumoValueRef ref);
LUMO_API void LumoSetValueRefLimit(Lumo *player, int32_t limit);
LUMO_API uint32_t LumoDebugGetNumValueRef(Lumo *player);

/* Script call-in. CallFunction calls a function the movie registered with ExternalInterface.addCallback,
 * with the root movie object as this; CallMethod a method of the object at a path. result may be null; a
 * String result points at the String's own units, valid until script runs again. 0 on success; 501 invalid
 * player, 402 a second entry or a call while script runs, 502 a bad argument, 503 not a function, 504 no
 * such function, 202 an uncaught script exception (reported; the player stays usable), a path's code for
 * a failing path argument, the pending error after a fatal failure. */
LUMO_API LumoResult LumoPlayerCallFunctionRS(Lumo *player, LumoDataValue *result, LumoName function,
                                             int32_t argument_count, const LumoDataValue *arguments);
LUMO_API LumoResult LumoPlayerCallMethodRS(Lumo *player, LumoDataValue *result, const LumoValuePath *object,
                                           LumoName method, int32_t argument_count,
                                           const LumoDataValue *arguments);

/* ------------------------------------------------------------------------------------------------------ */
/* Fonts and text                                                                                          */
/* ------------------------------------------------------------------------------------------------------ */

/* Every font metric is per unit font size (one pixel), with y pointing down: tops are negative. */

/* One point of an outline: a move (type 1), a line (2) or a quadratic curve (3) through the control point
   to x, y. Glyph outlines carry fill styles 1 and 0 and line style 0. */
typedef struct LumoPathVertex {
    float x, y;
    float cx, cy;
    uint8_t type;
    uint8_t reserved;
    uint16_t fill0;
    uint16_t fill1;
    uint16_t line;
} LumoPathVertex;
LUMO_STATIC_ASSERT(sizeof(LumoPathVertex) == 24, LumoPathVertex_size);

typedef struct LumoFontMetrics {
    float ascent;
    float descent;           /* positive */
    float line_gap;
    float reference_advance; /* tab stops are four of these apart */
    float lowest_descent;    /* the bottom of the font's box, positive */
} LumoFontMetrics;

typedef struct LumoGlyphMetrics {
    float left, top, right, bottom;  /* the glyph's box */
    float advance;
} LumoGlyphMetrics;

/* A glyph outline handed out by a vector font; the origin is the pen on the baseline. */
typedef struct LumoGlyphShape {
    LumoPathVertex *vertices;
    int32_t vertex_count;
} LumoGlyphShape;

/* A glyph bitmap handed out by a bitmap font or override: one coverage byte per pixel. */
typedef struct LumoGlyphBitmap {
    const uint8_t *pixels;
    int32_t width;
    int32_t height;
    int32_t stride;          /* bytes from one row to the next */
    int32_t oversampling;    /* bitmap pixels per drawn pixel; 0 and 1 mean none */
    int32_t point_sampling;  /* drawn with nearest sampling */
    int32_t origin_x;        /* the top-left corner relative to the pen, in bitmap pixels */
    int32_t origin_y;
    float design_size;       /* the pixel size the bitmap was made for */
    float smallest_size;     /* the pixel sizes it may be drawn at */
    float largest_size;
} LumoGlyphBitmap;

typedef LumoFontMetrics *(*LumoFontMetricsFunction)(void *user, LumoFontMetrics *out);
/* The glyph of a UTF-16 code unit; negative when the font has none. */
typedef int32_t (*LumoCodepointToGlyphFunction)(void *user, uint32_t code);
typedef LumoGlyphMetrics *(*LumoGlyphMetricsFunction)(void *user, int32_t glyph, LumoGlyphMetrics *out);
typedef int32_t (*LumoGlyphIsEmptyFunction)(void *user, int32_t glyph);
typedef void (*LumoGetGlyphShapeFunction)(void *user, int32_t glyph, LumoGlyphShape *out);
typedef void (*LumoFreeGlyphShapeFunction)(void *user, int32_t glyph, LumoGlyphShape *shape);
typedef int32_t (*LumoHasGlyphBitmapFunction)(void *user, int32_t glyph, float pixel_size);
/* Non-zero when the host filled the record. */
typedef int32_t (*LumoGetGlyphBitmapFunction)(void *user, int32_t glyph, float pixel_size, LumoGlyphBitmap *out);
/* Called once the pixels were copied; may be null. */
typedef void (*LumoFreeGlyphBitmapFunction)(void *user, int32_t glyph, float pixel_size, LumoGlyphBitmap *bitmap);

/* The host's tables are read during the installing call only. */
typedef struct LumoVectorFontCallbacks {
    LumoFontMetricsFunction get_font_metrics;
    LumoCodepointToGlyphFunction codepoint_to_glyph;
    LumoGlyphMetricsFunction get_glyph_metrics;
    LumoGlyphIsEmptyFunction glyph_is_empty;
    void *unused;
    LumoGetGlyphShapeFunction get_glyph_shape;
    LumoFreeGlyphShapeFunction free_glyph_shape;
    int32_t glyph_count;
    void *user;
} LumoVectorFontCallbacks;

typedef struct LumoBitmapFontCallbacks {
    LumoFontMetricsFunction get_font_metrics;
    LumoCodepointToGlyphFunction codepoint_to_glyph;
    LumoGlyphMetricsFunction get_glyph_metrics;
    LumoGlyphIsEmptyFunction glyph_is_empty;
    void *unused;
    LumoHasGlyphBitmapFunction has_glyph_bitmap;  /* null: the host holds every glyph */
    LumoGetGlyphBitmapFunction get_glyph_bitmap;
    LumoFreeGlyphBitmapFunction free_glyph_bitmap;
    int32_t glyph_count;
    void *user;
} LumoBitmapFontCallbacks;

typedef struct LumoBitmapOverrideCallbacks {
    LumoHasGlyphBitmapFunction has_glyph_bitmap;
    LumoGetGlyphBitmapFunction get_glyph_bitmap;
    LumoFreeGlyphBitmapFunction free_glyph_bitmap;
    void *user;
} LumoBitmapOverrideCallbacks;

/* Style flags of installed fonts: a font is found by its name and exactly these two bits. */
enum { LUMO_FONT_STYLE_BOLD = 1, LUMO_FONT_STYLE_ITALIC = 2 };

/* Installed fonts are shared by every player. Names are UTF-8 or UTF-16 with a length (-1: terminated).
   TrueType data is not copied: it must stay in memory, unchanged, until the font is removed. Removing or
   replacing an installed font, and changing the installed maximum, are refused while players exist. */
LUMO_API void LumoFontInstallTruetypeUTF8(const void *data, int32_t index, const char *name, int32_t length,
                                          uint32_t style);
LUMO_API void LumoFontInstallTruetypeUTF16(const void *data, int32_t index, const uint16_t *name, int32_t length,
                                           uint32_t style);
LUMO_API void LumoFontInstallTruetypeFallbackCodepointUTF8(const char *name, int32_t length, uint32_t style,
                                                           uint32_t code);
LUMO_API void LumoFontInstallTruetypeFallbackCodepointUTF16(const uint16_t *name, int32_t length, uint32_t style,
                                                            uint32_t code);
LUMO_API void LumoFontInstallVectorUTF8(const LumoVectorFontCallbacks *callbacks, const char *name, int32_t length,
                                        uint32_t style);
LUMO_API void LumoFontInstallVectorUTF16(const LumoVectorFontCallbacks *callbacks, const uint16_t *name,
                                         int32_t length, uint32_t style);
LUMO_API void LumoFontInstallBitmapUTF8(const LumoBitmapFontCallbacks *callbacks, const char *name, int32_t length,
                                        uint32_t style);
LUMO_API void LumoFontInstallBitmapUTF16(const LumoBitmapFontCallbacks *callbacks, const uint16_t *name,
                                         int32_t length, uint32_t style);
LUMO_API void LumoFontInstallBitmapOverrideUTF8(const LumoBitmapOverrideCallbacks *callbacks, const char *name,
                                                int32_t length, uint32_t style);
LUMO_API void LumoFontInstallBitmapOverrideUTF16(const LumoBitmapOverrideCallbacks *callbacks, const uint16_t *name,
                                                 int32_t length, uint32_t style);
LUMO_API void LumoFontRemoveUTF8(const char *name, int32_t length, uint32_t style);
LUMO_API void LumoFontRemoveUTF16(const uint16_t *name, int32_t length, uint32_t style);
LUMO_API void LumoFontSetFallbackFontUTF8(const char *name, int32_t length, uint32_t style);
LUMO_API void LumoFontSetFallbackFontUTF16(const uint16_t *name, int32_t length, uint32_t style);
/* Maps a requested name and style (-1: any) to a target name and style (-1: the requested one); a null
   target removes the mapping. */
LUMO_API void LumoFontSetIndirectUTF8(const char *name, int32_t length, int32_t style, const char *target,
                                      int32_t target_length, int32_t target_style);
LUMO_API void LumoFontSetIndirectUTF16(const uint16_t *name, int32_t length, int32_t style, const uint16_t *target,
                                       int32_t target_length, int32_t target_style);
LUMO_API void LumoSetIndirectFontMaxCount(int32_t count);
LUMO_API void LumoSetInstalledFontMaxCount(int32_t count);
/* The language of the line-break rules: 1 and 2 keep East Asian punctuation with its neighbours. */
LUMO_API void LumoSetLanguage(uint32_t language);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_H */
