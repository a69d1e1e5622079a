/*
 * lumo.h - the public interface of the Lumo player library.
 *
 * A host links the library to show SWF movies (vector animation scripted in ActionScript 3). It initialises
 * the library once (LumoInit), installs its rendering table (LumoSetPixa) and callbacks, creates players
 * from SWF bytes, ticks and draws them, feeds them input events, reads and writes script values and
 * destroys them again. Every export, record and callback type a host sees is declared here; the header
 * compiles on its own as C99 and as C++.
 *
 * What holds for every export unless its own comment says otherwise:
 *
 * - Order. LumoInit comes before any other call and LumoShutdown after every other. The process-wide
 *   settings (callbacks, the rendering table, fonts, the audio driver, the configuration switches) are
 *   plain stores without a lock: make them from one thread while no player works, best before the first
 *   player is created.
 * - Threads. A player belongs to one thread at a time; different players may run on different threads.
 *   An export that works on a player claims it for the length of the call. A second claim, from another
 *   thread or from inside one of the player's own callbacks, is not waited for: it is refused with error
 *   402 "Attempted to re-enter Lumo from callback or second thread in <export>" and the export gives its
 *   neutral answer (nothing, 0, null, or 402 where the answer is a LumoResult). Inside the player's
 *   ExternalInterface and custom-draw callbacks the value exports (names, paths, getters, setters,
 *   references) work on that player all the same. A read or write among them that runs script (a getter,
 *   a setter, a script initialiser) is part of the script run the callback came from, in every kind of
 *   run (start-up, tick, event, call-in): it counts against that run's bound, and a fatal error inside it
 *   (the bound, running out of memory) makes the value export give its failure answer and then ends the
 *   whole run once the callback returns, as if it had happened in the run itself. Callbacks run on the
 *   thread that called the export;
 *   the library's only thread of its own is the sound mixer, which calls the host only through the
 *   profiler's table and the MP3 decoder.
 * - "RS" ending a name: the export may run script code (frame scripts, event listeners, getters and
 *   setters, called functions). The trace, ExternalInterface and warning callbacks may then run before it
 *   returns, and an uncaught script exception is reported as warning 202. One script run (whatever one
 *   call runs: a tick's timers, listeners and frame scripts are one run) is bounded by the movie's
 *   ScriptLimits seconds, else 15 s, never more than 60 s, counted in loops and calls alike and in the
 *   work of natives whose work grows with their input (sorts, joins, searches and copies of long texts
 *   or many elements, text layout, pixels) as they do it. A script still running past the bound is
 *   stopped within about a tenth of a second, or as soon as a host callback that holds it longer returns
 *   (403 "ActionScript code ran longer than the limit of N s and was stopped"), so an endless loop in a
 *   movie cannot hold the host's thread. The stop is fatal wherever it happens, in a start-up, a tick,
 *   an event, a call-in or a value export: the player is invalid from then on, and its later calls
 *   answer as for an invalid player.
 * - Pointers. What the host passes in is read during the call and not kept, unless the comment says so
 *   (the rendering table, callback tables, TrueType data). What the library hands out stays the library's:
 *   the host never frees it, and uses it only as long as the comment says.
 * - Bad arguments. A null player makes an export do nothing and give its neutral answer; where the
 *   comment says so, it is also reported as 501 "Invalid Lumo passed to <export>". A player that met a
 *   fatal error (running out of memory, among others) while it worked is invalid from then on
 *   (LumoPlayerGetValid answers 0): the exports that tick, draw, dispatch or run script do nothing on it,
 *   and LumoPlayerDestroy still frees it. Other bad arguments are reported through the warning callback
 *   (a code of the LumoResult set and a text) and the operation is refused, or the comment says what is
 *   made of them. Reports go to the warning callback only: without one they are lost.
 * - Answers differ by family; each section's heading says what its exports answer.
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
    LUMO_WARNING_UNSUPPORTED = 106,          /* masks nested too deep, or no mask bits offered (once a player);
                                                an object of an unknown class; filters past the frame's
                                                budget of max(2^28, 64 x display area) pixels (once a frame;
                                                the budget is the frame's, whatever its tiles) */
    LUMO_WARNING_NO_EXPORTS = 107,           /* a library that exports nothing */
    LUMO_WARNING_VALUE = 108,                /* value paths and references */
    LUMO_WARNING_TRUNCATED = 109,            /* a movie whose data ends before the length its header declares
                                                (what it holds is played) */
    LUMO_WARNING_VISIBLE = 110,              /* the timeline 'visible' property */
    LUMO_WARNING_FRAMERATE = 201,            /* "Cannot maintain framerate specified in SWF file" */
    LUMO_WARNING_UNCAUGHT = 202,             /* an uncaught script exception */
    LUMO_ERROR_VERSION = 400,                /* profiler version mismatch */
    LUMO_ERROR_REENTRY = 402,                /* re-entry, entries called twice, libraries still in use */
    LUMO_ERROR_STARTUP = 403,                /* start-up script exception; inconsistent collector sizes */
    LUMO_ERROR_TEXTURE = 404,                /* texture resources; a glyph missing from the font cache; a
                                                bitmap declaring more pixels than its data can hold (it
                                                is drawn as a refused texture, once said) */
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

/* The host's memory interface. alloc answers a block of at least size bytes, or null when it has none
   (the library then reports out of memory and refuses what needed it). The block must be aligned for a
   pointer and a 64-bit integer, as malloc's blocks are; the library aligns what it hands out within it
   itself. alloc may write a larger usable size to *actual (it starts as the requested size); the library
   then uses the larger size. The library is never asked for 0 bytes and free is never given null: free
   receives only blocks alloc answered, once each. The library takes large chunks through these
   functions (a heap header of about 4 KB, pools of 32 to 128 KB, blocks above about 64 KB one by one)
   and keeps its own objects inside them, so a host that counts calls counts chunks, not objects (a
   player's own allocator also receives the whole file of LumoPlayerCreateFromFileAndPlay). Both
   functions may be called from any thread that uses the library, and from two threads at once (the
   library's heap does not hold its lock around them): they must be thread-safe. */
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

/* Memory for the rendering back end: 16-byte aligned blocks of the library's global heap (from the
   allocator given to LumoInit), or null when none is left. Any thread may call these three, between LumoInit and
   LumoShutdown; the blocks are not counted in any player's memory use. */
LUMO_API void *LumoPixaMalloc(size_t size);
/* The same, with the allocating source position kept for the profiler. */
LUMO_API void *LumoPixaMallocAnnotated(size_t size, const char *file, int32_t line);
/* Gives back a block of LumoPixaMalloc; null does nothing. */
LUMO_API void LumoPixaFree(void *block);
/* Turns leak tracking on for good and installs the callback (null: none). While one is installed,
   LumoPlayerDestroy frees a player piece by piece and hands each block still held to it, one call per
   block; the record is valid during the call only. */
LUMO_API void LumoDebugSetLeakResultCallback(LumoLeakCallback callback);
/* Memory use of a player, or of the library in slot library when player is null. Without a prefix, index
   counts the memory categories (0, 1, ...); with one (its length in bytes, -1: zero-terminated), index
   counts the groups of categories whose names begin with it ("/dict", "/as3", "": the top-level groups).
   Answers 1 with *out filled, 0 past the last category or group, for a null out or an empty slot. The
   name points into the library's static text. */
LUMO_API int32_t LumoDebugGetMemoryUseInfo(Lumo *player, LumoLibrary library, const char *prefix,
                                           int32_t prefix_length, int32_t index, LumoMemoryUseInfo *out);

/* ------------------------------------------------------------------------------------------------------ */
/* Library start-up, shutdown and configuration                                                            */
/* ------------------------------------------------------------------------------------------------------ */

/* Process-wide calls, made from one thread while no player works. They answer nothing unless their comment
   says so; a refusal is reported through the warning callback. The switches keep their values for the
   life of the process, across LumoShutdown and LumoInit; set them before creating the players that should
   see them. */

/* Starts the library; call it once before anything else (again only after LumoShutdown: a second call
   without one is refused with 402 "Called LumoInit multiple times without LumoShutdown" and changes
   nothing, the callbacks included). Clears every host
   callback, then makes the global heap over the host's allocator: the record is copied, and its functions and
   user pointer serve the library's chunks of memory (see LumoAllocator), from any thread, until LumoShutdown,
   which gives every chunk back. A player may take its own allocator (LumoPlayerConfig). Null, or a null
   alloc, takes memory pages from the system. The process stops with a message on standard error when not even
   the global heap can be made. */
LUMO_API void LumoInit(const LumoAllocator *allocator);
/* Stops the library: frees the installed fonts (their glyph meshes' vertex buffers go back through
   FreeVertexBuffer of the rendering table, as do texture and buffer frees still queued), stops the
   mixer thread and closes the audio driver (a later LumoInit must choose one again; sound still queued
   is dropped), frees the global heap and forgets the rendering table.
   Destroy every player and library first: LumoShutdown does not look for them. One still alive is left
   as it is, with its memory, textures and vertex buffers never given back, and must not be used, nor
   destroyed, afterwards. Host callbacks stay set until the next LumoInit. Without LumoInit it does
   nothing. */
LUMO_API void LumoShutdown(void);
/* Index 0: the version banner, two lines, the first "Lumo player library X.Y.Z"; 1: the notice of the
   code the library includes; anything else: null. Static text, callable at any time. */
LUMO_API const char *LumoGetInfo(int32_t index);
/* Sets one of the LUMO_CONFIG_* switches below to value (0 off, otherwise on); other ids are ignored. */
LUMO_API void LumoConfigureBool(int32_t id, int32_t value);
/* Asks for the behaviour of an earlier library version in one area: ids 128 (timeline playback), 129 to
   134 (text layout and editing) and 135 (event dispatch), each with the version number whose behaviour is
   wanted. Other ids are reported (502). */
LUMO_API void LumoConfigureVersionedBehavior(int32_t id, int32_t version);
/* With on non-zero every bitmap is drawn smoothed, whatever the movie asks. */
LUMO_API void LumoForceBitmapSmoothing(int32_t on);
/* With on non-zero, plain drop shadows and outer bevels of texts are drawn as offset copies of the text
   instead of through an off-screen target. */
LUMO_API void LumoFastTextFilterEffects(int32_t on);
/* A buffer of the host's (null: the drawing player's own memory) for the list of characters the glyph cache
   takes in per frame, and how many characters it holds (default 2,000). A buffer holds bytes / 24
   characters: a smaller one lowers the count (warning 104); without a buffer the count is capped the same
   way. The buffer is used, not copied, until the next call: keep it alive and touch it only while no
   player draws. Negative sizes are refused (502). */
LUMO_API void LumoSetFontCachingCalculationBuffer(int32_t characters, void *buffer, int32_t bytes);
/* The width of the text caret in pixels, for every player (default 2). */
LUMO_API void LumoSetTextCursorPixelWidth(int32_t width);

/* Configuration ids of LumoConfigureBool (all off by default). */
enum {
    /* An exception thrown by the start-up script is reported as warning 103 and the movie plays on,
       instead of error 403 and an invalid player. */
    LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION = 0,
    /* SWF files of version 13 and above are accepted. Without it, creation refuses them with 406
       "creating from .swf: version newer than 10". Versions 3 to 12 are always accepted. */
    LUMO_CONFIG_ACCEPT_NEWER_SWF = 1,
    /* Frame jumps that scripts ask for seek at once instead of at the end of the frame. */
    LUMO_CONFIG_IMMEDIATE_SCRIPT_SEEKS = 2,
    /* Two switches of the mesh builder for bitmap fills. */
    LUMO_CONFIG_BITMAP_FILL_MESH_A = 3,
    LUMO_CONFIG_BITMAP_FILL_MESH_B = 4
};

/* Sound set-up. A movie is silent until a driver is chosen: call LumoAudioUseDefault (or one of the two
   others) after LumoInit and before the players that should sound are initialised. The mixer thread
   starts when the first player opens sound (in LumoPlayerInitializeAndTickRS). MP3 sounds also need the
   decoder module (LumoAudioInstallMP3Decoder); without it they stay silent. Where the system has neither
   output (Linux), both drivers play into the library's virtual audio device, heard only through the
   capture calls below. Sound set-up failures are reported as 409; the movie then plays without sound.
   Choosing a driver only records the choice, and no export answers whether sound works: the driver is
   opened by the first player's LumoPlayerInitializeAndTickRS, and a host that must know watches its
   warning callback during that call for 409 ("Error intializing platform-specific sound library
   subsystem; no sound", "Error allocating memory for sound buffers; no sound"). The driver stays open
   while players come and go; choosing another one while no player holds sound (every player that opened
   sound destroyed) closes it at once, and the next player that opens sound opens the one chosen. When the
   mixer falls behind the output (a machine too busy, a slow MP3 decode), the gap is heard as silence and
   the sound goes on from where it was; nothing is played twice, except that DirectSound, whose buffer
   loops, plays what was queued once more when the mixer stalls for longer than the buffer time. */

/* Chooses the WaveOut driver for the next player that opens sound. Refused (409 "Cannot change audio
   driver while Lumo files are open") while any player holds sound. */
LUMO_API void LumoAudioUseWaveOut(void);
/* Chooses the DirectSound driver on the default device for the next player that opens sound; refused as
   LumoAudioUseWaveOut is. */
LUMO_API void LumoAudioUseDirectSound(void);
/* The default driver: the same as LumoAudioUseDirectSound. */
LUMO_API void LumoAudioUseDefault(void);
/* The mixer tops the output up once at most about this much (default 40 ms) is left in front of it. */
LUMO_API void LumoSetAudioLatency(uint32_t ms);
/* The output buffer time, clamped to 16..1000 ms (default 250); 0 and no change while a driver is open. */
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
/* Loads the decoder module ("lumo_mp3_win64.dll" on Windows, "liblumo_mp3.so" elsewhere) by its full path
   from the directory set below, else the library's own directory, else the system's, and installs it.
   It tries once: after a success or a failure (409 "Unable to load mp3 DLL" and the like) later calls
   do nothing. Call it after LumoInit, before players play MP3 sounds. */
LUMO_API void LumoAudioInstallMP3Decoder(void);
/* Installs a decoder the host links itself: calls init with the decoder record (which the library keeps)
   and uses it when init answers non-zero and fills open, close and decode; otherwise 409 "Failed to
   initialize mp3 decoder" and MP3 sounds stay silent. */
LUMO_API void LumoAudioInstallMP3DecoderExplicit(LumoMP3DecoderInit init);
/* The directory searched first for the decoder module, as UTF-8 (copied; null: none). A text that does
   not convert whole, or is too long, sets none. */
LUMO_API void LumoSetDLLDirectory(const char *directory);
/* The same as UTF-16, zero-terminated. */
LUMO_API void LumoSetDLLDirectoryW(const uint16_t *directory);

/* Capturing the output of the virtual audio device of platforms without a system output: the device then
   plays only when advanced, and what it plays goes to the callback (16-bit samples, interleaved). Advance
   plays the frames (44,100 a second) and lets the mixer refill as it would; Drain plays what is queued.
   Both return the frames played. Start before the first player opens sound. Capture need not be stopped
   before LumoShutdown, which stops the mixer and closes the driver all the same and drops what is still
   queued (drain first to receive it); the callback and the device's stopped clock stay set, across
   LumoShutdown and a later LumoInit, until LumoAudioCaptureStop. */
typedef void (*LumoAudioCaptureCallback)(void *user, const int16_t *samples, int32_t frames, int32_t channels);
/* Sends what the virtual device plays to the callback (samples valid during the call) and stops its own
   clock: from now on it plays only when advanced. */
LUMO_API void LumoAudioCaptureStart(LumoAudioCaptureCallback callback, void *user);
/* Plays the given number of frames, the callback receiving them before it returns; the frames played. */
LUMO_API uint32_t LumoAudioCaptureAdvance(uint32_t frames);
/* Plays everything queued; the frames played, 0 when capture is not on. */
LUMO_API uint32_t LumoAudioCaptureDrain(void);
/* Forgets the callback and gives the virtual device its real-time clock back. */
LUMO_API void LumoAudioCaptureStop(void);

/* Where the listing of a method body that fails verification is written (the file is created or
   truncated); null or "" writes none, which is the default. The path is copied; one too long writes
   none. */
LUMO_API void LumoDebugSetVerifierListingPath(const char *path);

/* Exports that keep the host interface complete: each accepts any argument and does nothing. */
/* Does nothing: the library keeps no fences. */
LUMO_API void LumoWaitOnFence(void *fence);
/* Does nothing: uncaught script exceptions are reported (202), never broken on. */
LUMO_API void LumoDebugBreakOnAS3Exception(int32_t on);
/* Does nothing (draw-batch debugging is not offered). */
LUMO_API void LumoPlayerDebugBatchInit(Lumo *player);
/* Does nothing. */
LUMO_API void LumoPlayerDebugBatchStartFrame(Lumo *player);
/* Does nothing. */
LUMO_API void LumoPlayerDebugBatchMove(Lumo *player, int32_t delta);
/* Does nothing. */
LUMO_API void LumoPlayerDebugBatchSplit(Lumo *player);
/* Does nothing. */
LUMO_API void LumoPlayerDebugBatchChooseEnd(Lumo *player, int32_t end);

/* ------------------------------------------------------------------------------------------------------ */
/* Host callbacks and translation hooks                                                                    */
/* ------------------------------------------------------------------------------------------------------ */

/* The setters store a function and its user pointer for every player (null: none) and answer nothing; the
   pair stays until the next setter call or LumoInit, which clears them all. A callback runs on the thread
   that holds the player, inside the export that led to it. From inside it the same player's exports that
   claim it are refused (402), LumoPlayerDestroy among them (the player stays alive); other players may be
   used, but none drawn while a texture build is open on the thread (rendering slot 9). Texts and records
   handed to a callback are valid during the call only. */

/* A report: player (null for process-wide reports and for load errors), code (LumoResult: below 400 a
   warning), and the text, zero-terminated, at most 498 characters, prefixed "Lumo Warning: " or
   "Lumo Error: ". */
typedef void (*LumoWarningCallback)(void *user, Lumo *player, LumoResult code, const char *text);
/* A script's trace output: one call per trace, the text without a line end, cut at 16,384 bytes or
   units and zero-terminated (the count leaves the terminator out). */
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
 * script value itself, usable as a LumoTempRef until the host returns to the library. In arguments the
 * host passes, raw is not read (it need not be zeroed); the type picks the payload, and a Boolean is read
 * from all of payload.bits (non-zero: true), so zero the record before setting truth. A script's int and
 * uint arrive as type 4, their value widened to payload.number: there is no integer type. */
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
 * (type 6, length in units) for the UTF-16 one; numbers, a script's ints included, as type 4. The record
 * is allocated with room for argument_count entries. */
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

/* Every warning and error of the library goes to this callback; without one, reports are lost. Install it
   right after LumoInit. While it runs for a player, that player may not be destroyed (LumoPlayerDestroy is
   refused with 402; destroy it once the export that reported has returned). A report the library makes
   while the callback runs on the same thread (the callback called the library) is not delivered inside
   it: it is delivered after the callback has returned, each once; beyond four such, the rest are counted
   and told in one last report. */
LUMO_API void LumoSetWarningCallback(LumoWarningCallback callback, void *user);
/* Script trace output as UTF-8; when set it is used, and the UTF-16 one is not. */
LUMO_API void LumoSetTraceCallbackUTF8(LumoTraceCallbackUTF8 callback, void *user);
/* Script trace output as UTF-16, used while no UTF-8 callback is set. */
LUMO_API void LumoSetTraceCallbackUTF16(LumoTraceCallbackUTF16 callback, void *user);
/* A script's ExternalInterface.call reaches the host here, with UTF-8 texts; when set it is used, and the
   UTF-16 one is not. The callback runs synchronously, inside the script's call, so inside whichever export runs that
   script: LumoPlayerDispatchEventRS for a listener of a click, LumoPlayerTickRS for a frame script or
   enterFrame, LumoPlayerInitializeAndTickRS for the start-up script, LumoPlayerCallFunctionRS for a function
   the host called; the script goes on with its answer. Without either callback, and when the callback returns
   0, the script's call throws IllegalOperationError. */
LUMO_API void LumoSetAS3ExternalFunctionCallbackUTF8(LumoExternalFunctionCallbackUTF8 callback, void *user);
/* The same with UTF-16 texts, used while no UTF-8 callback is set. */
LUMO_API void LumoSetAS3ExternalFunctionCallbackUTF16(LumoExternalFunctionCallbackUTF16 callback, void *user);
/* While a callback is set, display objects whose instance name begins with "lumo_" (in any case) are not
   drawn by the library: the callback is called in their place during the draw, with the name after the
   prefix, the object's bounds, matrix, colour transform and clip, and the host draws them itself. */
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

/* The three translation hooks let the host replace texts: at load time (the texts of the movie's tags and
   the strings of its scripts), at run time (what scripts pass to LumoFunctions.translate) and when a text
   field's text is set (with the field's context). A hook answers non-zero when it wrote a translation to
   *out, and 0 to keep the text. A translation stays the host's until the library hands it to the free
   function (which may be null). Each hook has a UTF-16 and a UTF-8 variant; setting one clears the other,
   and a null function turns the hook off. */

/* The load-time hook, UTF-16 (the same as the UTF16 setter). */
LUMO_API void LumoSetLoadtimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                 LumoTranslationFreeFunction free_function, void *free_user);
/* The load-time hook with UTF-16 texts. */
LUMO_API void LumoSetLoadtimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                      LumoTranslationFreeFunction free_function,
                                                      void *free_user);
/* The load-time hook with UTF-8 texts (converted for the library; bad sequences become "?"). */
LUMO_API void LumoSetLoadtimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                     LumoTranslationFreeFunction free_function,
                                                     void *free_user);
/* The run-time hook, UTF-16 (the same as the UTF16 setter). */
LUMO_API void LumoSetRuntimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                LumoTranslationFreeFunction free_function, void *free_user);
/* The run-time hook with UTF-16 texts. */
LUMO_API void LumoSetRuntimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                     LumoTranslationFreeFunction free_function,
                                                     void *free_user);
/* The run-time hook with UTF-8 texts. */
LUMO_API void LumoSetRuntimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                    LumoTranslationFreeFunction free_function,
                                                    void *free_user);
/* The text-field hook with UTF-16 texts and the field's context. */
LUMO_API void LumoSetTextfieldTranslationFunctionUTF16(LumoTranslateContextFunction function, void *user,
                                                       LumoTranslationFreeFunction free_function,
                                                       void *free_user);
/* The text-field hook with UTF-8 texts and the field's context. */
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

/* Installs the profiler's table (kept, not copied; null: none) for the whole process: zones and memory
   events always, plots and messages from level 1 on. The table must stay valid until it is replaced, and
   may be called from the mixer thread too. A table whose slot 0 reports a version mismatch is not used
   (400 "Proflux version doesn't match, may fail or crash"). */
LUMO_API void LumoUseProflux(const ProfluxApi *api, int32_t level);
/* The same for the light profiler, given by its handle (0: none). */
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

/* The debugging connection's table that every player created afterwards attaches (kept; null: none). */
LUMO_API void LumoInstallPerfmon(ViewscopeHooks *hooks);
/* Detaches the player's connection, if any, and attaches hooks (kept until detached; null: none). A
   table whose attach answers 0 is not kept. A null player does nothing. */
LUMO_API void LumoUseViewscope(Lumo *player, ViewscopeHooks *hooks);
/* Sends the player's display tree to its connection now; nothing without one. */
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

/* The event constructors fill the host's record (all words they do not set become 0, flags included) and
   answer nothing; a null record does nothing. They touch no player: any thread, any time. Only mouse
   moves carry a position; the dispatcher gives other events the last mouse position. */
/* An event that the dispatcher ignores (type 0). */
LUMO_API void LumoMakeEventNone(LumoEvent *event);
/* The mouse at (x, y), in pixels of the display (LumoPlayerSetDisplaySize). */
LUMO_API void LumoMakeEventMouseMove(LumoEvent *event, int32_t x, int32_t y);
/* A button going down or up: type LUMO_EVENT_LEFT_DOWN .. LUMO_EVENT_MIDDLE_UP. */
LUMO_API void LumoMakeEventMouseButton(LumoEvent *event, int32_t type);
/* The wheel turned by delta, handed to the script's mouseWheel event as it is. */
LUMO_API void LumoMakeEventMouseWheel(LumoEvent *event, int16_t delta);
/* The mouse left the display. */
LUMO_API void LumoMakeEventMouseLeave(LumoEvent *event);
/* A key going up or down (type LUMO_EVENT_KEY_UP or LUMO_EVENT_KEY_DOWN) by its Windows virtual-key code,
   location 2 for the right-hand key of a pair, else 0. A code the player does not take (outside 8, 9, 13,
   15-18, 20, 21, 27, 32-40, 45, 46, 48-57, 65-90, 96-126, 186-192, 219-222) makes an ignored event. */
LUMO_API void LumoMakeEventKey(LumoEvent *event, int32_t type, int32_t key_code, int32_t location);
/* A typed character, a Unicode code point (up to 0x10FFFF) typed into the focused input field; below 32
   it makes an ignored event: send Tab, Enter and Backspace as keys. */
LUMO_API void LumoMakeEventChar(LumoEvent *event, int32_t character);
/* The host's window became active (LUMO_EVENT_ACTIVATE) or inactive (LUMO_EVENT_DEACTIVATE). */
LUMO_API void LumoMakeEventActivate(LumoEvent *event, int32_t type);
/* The display changed size (after LumoPlayerSetDisplaySize): the stage dispatches resize. */
LUMO_API void LumoMakeEventResize(LumoEvent *event);
/* The host's window lost the keyboard focus: the player's focused object loses it too. */
LUMO_API void LumoMakeEventFocusLost(LumoEvent *event);
/* Does nothing: the record keeps what it holds (gaining the focus needs no event). */
LUMO_API void LumoMakeEventFocusGained(LumoEvent *event);

/* ------------------------------------------------------------------------------------------------------ */
/* The rendering back-end table                                                                            */
/* ------------------------------------------------------------------------------------------------------ */

/* The library draws nothing itself: every texture, vertex buffer and triangle goes through the 35
   functions of the host's PixaFunctions table (below, slot by slot). One table serves every player. The
   library calls it on the thread that holds a player, almost always inside the drawing exports, else in
   LumoSetPixa, LumoPlayerDestroy, LumoShutdown and the few exports that say so; frees of textures and
   vertex buffers are queued and carried out when a player next begins to draw. Every PixaStats argument
   is zeroed by the library and may be left as it is. Records passed to a slot are valid during the call
   only.

   Handles are the host's own pointer-sized values, opaque to the library. Each lives in a handle slot, a
   field of the library's record that owns the texture or buffer; the slot's address comes with the calls
   that make, lock and update the handle, so that the host can tell owners apart or rewrite the handle.
   Every handle the host hands over (MakeTexture_End, MakeVertexBuffer_End, EndTextureDrawBuffer, and the
   texture a filter pass writes into its state) comes back to it exactly once, through FreeTexture or
   FreeVertexBuffer, except those a player still alive at LumoShutdown holds; a handle the host said it
   lost (0 from TryToLockTexture or TryToLockVertexBuffer) comes back too, and the library makes another.
   Frees are carried out late, when the owner's slot may be gone or hold a newer handle: the slot those
   two receive is a word of the library's that holds the handle being freed. A player's own handles (its
   bitmaps' textures, its shapes' vertex buffers, its glyph-cache texture, its render targets) come back
   at the latest in LumoPlayerDestroy, a library's in LumoLibraryDestroy. The vertex buffers of the installed fonts' glyph meshes (text in installed fonts
   drawn as outlines) belong to no player: they outlive every player and come back only from
   LumoFlushInstalledFonts (or LumoPixaCleanup), from removing or replacing the font, and from
   LumoShutdown. Before it releases its graphics device, a host therefore destroys its players and
   libraries and then calls LumoFlushInstalledFonts (or LumoShutdown, with the table still installed).
   Textures of slot 32 go back through slot 33, and substituted textures through the host's
   LumoTextureDestroyCallback, not through FreeTexture.

   Players drawing on different threads call the table on those threads at the same time. The installed
   fonts' glyph meshes are shared by every player: their vertex buffers are made, locked, drawn and lost
   on whichever thread draws the glyph, one thread at a time, and any thread that starts a frame may carry
   out the queued frees. */

typedef void *PixaTextureHandle;
typedef void *PixaVertexBufferHandle;

/* Pixel layouts in memory order, which the host names in PixaTextureBuild.layout for format 0 textures:
   four bytes a texel, colour premultiplied by alpha. */
enum { PIXA_LAYOUT_RGBA = 0, PIXA_LAYOUT_BGRA = 1, PIXA_LAYOUT_ARGB = 2 };

/* Filled by GetRendererInfo (slot 0). The record comes zeroed, with offscreen_allowed preset to 1; a
   minimal back end sets mask_bits 0, antialias_ids 255 (any value serves when it ignores the ids) and
   offscreen_allowed 0, and leaves the rest 0. */
typedef struct PixaInfo {
    /* 0: stencil bits usable for masks, one per nested mask (at most 8 are used); 0: no masking (a mask
       is drawn as an ordinary object, what it masks is drawn unmasked, and 106 says so once a player). */
    uint32_t mask_bits;
    /* 1: how many anti-alias ids the back end tells apart on a target. Each fill drawn with anti-aliased
       edges has an id of its own (PixaRenderState.antialias_id, in force when flags has a bit of
       PIXA_STATE_ANTIALIAS_ID): its fringe strips and its body come in several draws that overlap along
       the outline, and the id keeps a pixel from being blended twice. The first draw of an id to reach a
       pixel with some coverage owns it, and later draws of the same id leave that pixel alone; coverage 0
       claims nothing. Ids count 1, 2, ... through a frame, and a new off-screen target starts with none
       owned. Before each anti-aliased fill of an outline of n fills, when the ids in use plus n would
       reach this count, the library calls ClearAntialiasIds and goes on from 2: an outline of as many
       fills as the count or more (every outline, with a count of 0 or 1) gets that call before every one
       of its fills, which in a heavily tessellated movie is thousands of calls a frame. So make the clear
       cheap: for example keep a generation number with the ids (a pixel is owned when it holds
       generation x count + id) and let ClearAntialiasIds only raise the generation, rewriting the buffer
       when it wraps; or give a count large enough (0xFFFFFFFF: the call never comes). */
    uint32_t antialias_ids;
    uint32_t word2, word3;       /* 2, 3: reserved, set 0 (not read) */
    /* 4: how the library goes on counting anti-alias ids and mask bits in use after an off-screen target
       ends. Non-zero: when the last target ends, the display goes on with that target's id count and mask
       bits in use (for a back end whose display shares its ids and mask bits with the targets). 0 (the
       usual): the display goes on with its own. A nested target always hands them on to the target it was
       started in. This is the library's own bookkeeping: the host does nothing for it. Whatever the flag,
       every target has mask bits and ids of its own: it starts with none set, a nested one shares nothing
       with the target it is drawn in, and the outer target's bits and ids stay as they were meanwhile. */
    uint32_t render_target_flag;
    uint32_t word5;              /* 5: reserved, set 0 (not read) */
    /* 6: non-zero when mipmaps need power-of-two sizes: bitmaps of other sizes are then not asked for
       mipmaps (unless LumoPlayerForceMipmaps). 0: any size may have them. */
    uint32_t pow2_textures;
    /* 7: preset to 1; 0 when StartTextureDrawBuffer cannot make off-screen targets (filters, blend
       modes and render-target anti-aliasing are then left out). */
    uint32_t offscreen_allowed;
    uint32_t word8;              /* 8: reserved, set 0 (not read) */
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

/* A texture under construction (slots 9 to 11). The same record, the library's own, comes to Begin,
   every More and End of one texture, and lives until End returns: the host keeps what it needs to know
   about the texture being made in a variable of its own (one texture is made at a time on a thread), or
   in scratch, or finds it by the record's address. */
typedef struct PixaTextureBuild {
    uint8_t *destination;   /* host: the current block of rows */
    int32_t rows;           /* host: rows in the block */
    int32_t stride;         /* host: bytes from one row to the next */
    uint32_t layout;        /* host: PIXA_LAYOUT_* of the destination */
    uint32_t scratch_size;  /* library: 65536 (0 for a glyph-cache texture when none could be had) */
    void *scratch;          /* library: scratch memory the host may use until End (null with size 0) */
} PixaTextureBuild;

/* A vertex buffer under construction (slots 12 and 14). */
typedef struct PixaVertexBufferBuild {
    void *vertices;         /* host */
    void *indices;          /* host */
    /* Zeroed by the library before Begin and never read or written by it: room for the host's own record
       of the buffer being made (its memory, its handle) from Begin to End. The whole record is the
       library's and lives only until End returns: keep no pointer into it. */
    uint8_t host_block[100];
    uint32_t buffer_id;     /* host, valid after MakeVertexBuffer_End */
} PixaVertexBufferBuild;
LUMO_STATIC_ASSERT(sizeof(PixaVertexBufferBuild) == 120, PixaVertexBufferBuild_size);
LUMO_STATIC_ASSERT(offsetof(PixaVertexBufferBuild, buffer_id) == 116, PixaVertexBufferBuild_id);

/* Flag bits of PixaRenderState.flags. */
enum {
    PIXA_STATE_ANTIALIAS_ID = 3, /* two bits: the anti-alias id is in force when either is set */
    PIXA_STATE_STROKE = 4,       /* the mesh is a stroke mesh */
    PIXA_STATE_CLIP = 8,         /* clip to the level's own rectangle (clip below) */
    PIXA_STATE_MORE_PARTS = 16,  /* a further part of a fill whose first part was drawn */
    PIXA_STATE_GRADIENT_RAMP = 32 /* the texture is a gradient fill's ramp, read by the ramp rule (slot 8) */
};

/* PixaRenderState.texture_kind */
enum {
    PIXA_TEXTURE_NONE = 0,
    PIXA_TEXTURE_BITMAP = 1,      /* a bitmap, the result of a render target, or with
                                     PIXA_STATE_GRADIENT_RAMP a linear gradient */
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

/* The draw state passed to FilterQuad and DrawIndexedTriangles (240 bytes). Every field is set: what a
   draw does not use is 0. The pointers stay valid only during the call. FilterQuad writes the filter's
   result texture into texture. */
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
    const float *world_matrix;      /* a, c, b, d, tx, ty: the current object-to-pixel matrix (set for
                                       stroke meshes too, whose vertices are pixels already) */
    float color[4];                 /* red, green, blue, alpha multipliers 0..1 */
    int32_t clip[4];                /* x0, y0 (inclusive), x1, y1 (exclusive) of the level's clip */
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

/* The host's 35 rendering callbacks, called by position. Every slot must be set except 13 (never
   called), 28, 29 and 34, which may be null and are then skipped, and 32: without it
   LumoGenericInstallResourceFile installs no textures (404), and 33 is then never called either.
   Coordinates named pixels are pixels of the display (LumoPlayerSetDisplaySize). */
typedef struct PixaFunctions {
    /* 0. At the start of every frame: fill what the back end offers (the record comes zeroed, with
       offscreen_allowed preset to 1). With no mask bits nothing is masked (see mask_bits); with
       offscreen_allowed 0 filters, blend modes and render-target anti-aliasing are left out. */
    void (*GetRendererInfo)(PixaInfo *info);
    /* 1. At the start of every frame: the display size and 1 / the pixel shape (LumoPlayerSetPixelShape). */
    void (*SetViewSize)(int32_t width, int32_t height, float inv_pixel_scale_x, float inv_pixel_scale_y);
    /* 2, 3. Bracket what is drawn of one tile (the whole display for LumoPlayerDraw); the tile's pixel
       rectangle x0, y0 (inclusive) to x1, y1 (exclusive), with padding pixels around it that may be drawn.
       Clip every draw onto the display to the padded tile; draws into off-screen targets are not clipped
       (a target is drawn whole in every tile it shows in). A tile starts with no mask bits and no
       anti-alias ids set on its pixels. The padding is scratch: the library draws into it whatever reaches
       there, and only the tile's own rectangle is finished at EndTile, so keep or show x0..x1, y0..y1
       alone (a host that composites the padding over a finished neighbour gets seams). The tiles of a
       frame together give the picture LumoPlayerDraw gives (objects are culled by the pixels their meshes
       reach, not only by the bounds a movie declares, and the filter budget of warning 106 is spent once
       a frame, each object counted over the whole display, so every tile draws the filters the whole
       frame draws). The library does not clear: the host clears the tile, for example with
       LumoPlayerGetBackgroundColor. */
    void (*StartTile)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *stats);
    void (*EndTile)(PixaStats *stats);
    /* 4. From LumoSetPixa: the two texels (RGBA bytes: transparent black, opaque white) of the ramp that
       anti-aliased edges (vertex format 1) sample. A vertex's ramp coordinate is 32 times its texture
       coordinate across the two texels, so that the texels' centres lie at 8 and 24: interpolated over
       the triangle and sampled filtered, 8 and below is transparent, 16 half covered, 24 and above (32
       inside a fill) opaque. */
    void (*SetAntialiasTexture)(int32_t texels, const uint8_t *rgba);
    /* 5. Clear these mask (stencil) bits of the current target. */
    void (*ClearMaskBits)(uint32_t bits);
    /* 6. Every anti-alias id of the current target may be used again. */
    void (*ClearAntialiasIds)(void);
    /* 7. A rectangle in pixels of the current target (x0, y0 inclusive to x1, y1 exclusive), drawn with
       the state, or a filter pass.
       Drawn (every blend_kind but PIXA_BLEND_FILTER), every pixel fully covered (coverage c 1 in the
       blending formulas, INVERT's included), colour, blending, masks and clipping as in
       DrawIndexedTriangles; texgen and texture_matrix are not used. With texture_kind
       PIXA_TEXTURE_NONE it is the state's colour; with a texture kind and texture null it draws nothing.
       A texture made of an off-screen target (EndTextureDrawBuffer) or by a filter pass lies where it was
       made, its texel 0, 0 on the target's first pixel, transparent outside it; any other texture is
       stretched over the rectangle, sampled at the pixels' centres.
       PIXA_BLEND_REPLACE with a texture is a filter the host is not told about: draw nothing and leave
       state->texture as it is.
       A filter pass (PIXA_BLEND_FILTER) draws nothing: it filters state->texture into a new texture lying
       on the display as above, transparent outside it, and writes its handle into state->texture. The
       library hands that texture to the next pass or composites it, and frees it and the texture it came
       from. By filter_kind:
       - PIXA_FILTER_BLUR: blur_quality passes (0 counts as 1), each a box filter along x blur_size[0]
         pixels wide, then along y blur_size[1] wide (a width of 1 or less leaves that axis): the average
         over a window of that width centred on the pixel, the window's two end pixels weighed by what it
         covers of them. The rectangle is the source's, not the result's: every pass grows the image by
         ceil((width - 1) / 2) pixels on each side (none for a width of 1 or less), so the texture made
         must cover the rectangle grown by passes x ceil((blur_size[0] - 1) / 2) on the left and right and
         passes x ceil((blur_size[1] - 1) / 2) at the top and bottom, which is the library's next
         rectangle (the library grows it by exactly that, from the blur_size it sends: a blur of size 1 on
         both axes leaves a 70 x 20 source's 0, 0, 70, 20 as it is). The passes of one blur
         are one call: keep the image between them at more than 8 bits a channel and round it once at
         the end (a blur of many passes and a high strength loses its rim otherwise).
       - PIXA_FILTER_COLOR_MATRIX: filter.color_matrix holds a 4 x 4 matrix by rows (the rows give red,
         green, blue, alpha) over the straight colour in 0..1, then the four offsets in the same units; the
         result is clamped to 0..1.
       The shadow and bevel passes below: texture is the blurred source, texture2 the unblurred original,
         both lying on the display; the result covers the rectangle. At each pixel p (its centre), o is
         the original at p and e the effect there, both premultiplied, and A(q) the alpha of texture at
         the point q, filtered. X over Y is X + Y (1 - X.alpha).
       - PIXA_FILTER_SHADOW, a drop shadow or a glow (a glow is a shadow at offset 0): the value
         v = clamp(A(p - filter.shadow.offset) x strength), with PIXA_FILTER_INNER v = clamp((1 - A(p -
         offset)) x strength), clamp meaning to 0..1; e = filter.shadow.color (premultiplied) x v, or with
         PIXA_FILTER_GRADIENT the colour of gradient_texture at ratio 255 x v. The result by flags (INNER
         and ON_TOP never come together; ON_TOP comes with gradient glows only, which also come without):
         none: o + e (1 - o.alpha) (o over e); KNOCKOUT: e (1 - o.alpha); ON_TOP: e + o (1 - e.alpha)
         (e over o); ON_TOP + KNOCKOUT: e (1 - o.alpha); INNER: e o.alpha + o (1 - e.alpha o.alpha)
         ((e o.alpha) over o); INNER + KNOCKOUT: e o.alpha.
       - PIXA_FILTER_BEVEL: the value v = (A(p + offset) - A(p - offset)) x strength; e = highlight
         colour (filter.shadow.color) x clamp(v) + shadow colour (filter.shadow.second_color) x clamp(-v),
         or with PIXA_FILTER_GRADIENT the colour of gradient_texture at ratio 255 x clamp(0.5 - 0.5 v)
         (ratio 128 where the edge is flat). The result by flags: none (outer): o + e (1 - o.alpha)^2
         (o over the effect outside the object, e (1 - o.alpha)); KNOCKOUT: e (1 - o.alpha)^2; INNER:
         e o.alpha + o (1 - e.alpha o.alpha); INNER + KNOCKOUT: e o.alpha; ON_TOP (a full bevel, both
         sides of the edge): e + o (1 - e.alpha); ON_TOP + KNOCKOUT: e; INNER with ON_TOP is INNER.
       A gradient_texture is one row of 64 texels read as a gradient fill's (texel e holds ratio 4e): the
       ratio 255 x v is read at (63.75 v + 0.5) / 64 of the row, filtered, clamped to its ends. */
    void (*FilterQuad)(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       PixaStats *stats);
    /* 8. Draws a mesh with the state. With a buffer (a handle of slot 14) the mesh's vertex word is a byte
       offset into the vertex area and its index word a byte offset into the index area, the two areas
       MakeVertexBuffer_Begin handed out (build->vertices, build->indices), each counted from its own
       start: an index word of 0 is the index area's first index, not the buffer's first byte (0 is an
       offset like any other); with null they point at memory valid during the call. An index_count of 0
       means no indices, whatever the indices word holds: every four vertices then make a quad, given in
       order around it.
       Vertex formats: 0 is x, y (two floats, 8 bytes) and 2 is x, y, s, t (four floats), both in the
       object's space, mapped to pixels by state->world_matrix (px = a x + c y + tx, py = b x + d y + ty
       for its a, c, b, d, tx, ty). Format 1 is the 16-byte vertex of anti-aliased edges and strokes: x, y
       as floats, a u16 ramp coordinate (slot 4), two s16 offsets ox, oy and two bytes of padding. In a
       stroke mesh (PIXA_STATE_STROKE) x, y are pixels already (ignore world_matrix for them) and the
       offsets 0. In a fill's fringe, x, y lie on the outline in the object's space and the vertex goes
       out from there by (mesh_transform applied to ox, oy) x 0.675 / 32 before the world matrix: 32 is
       the fringe's half width, 0.675 pixels at this draw's scale. Its texture coordinates are those of
       the outline point x, y, not of the point the offset moves the vertex to, so that a fringe's texels
       continue the fill's inside it.
       Pixels: each is sampled once, at its centre (x + 0.5, y + 0.5). It is covered when its centre lies
       inside a triangle (a centre on an edge that two triangles share is drawn once), and the texture
       coordinates, the ramp coordinate and the colour are those of its centre.
       Colour: state->color multiplies the straight red, green, blue and alpha of the source, white or the
       texel of state->texture when texture_kind names one; color_offsets, when given, then add
       offset / 255 to each straight channel, and the result is clamped to 0..1. A state that names a
       texture kind with texture null (a texture the host refused, slot 9) draws nothing. Texture
       coordinates come from texture_matrix over the object's x, y (formats 0 and 1, and 2 with texgen 1)
       or from format 2's s, t. A bitmap (PIXA_TEXTURE_BITMAP without PIXA_STATE_GRADIENT_RAMP) spans 0..1
       in s and t, texel i, j centred at ((i + 0.5) / width, (j + 0.5) / height), read filtered
       (bilinearly) or with point_sampling the nearest texel, wrapped by wrap_mode; a glyph texture (kinds
       2 and 5) holds coverage, one byte a texel. Gradients have ramps of one row of 64 texels, texel e
       holding ratio 4e (of 255), so that a ratio r in 0..1 is read filtered at (63.75 r + 0.5) / 64 of
       the row, after the spread (wrap_mode: 0 pad, 1 repeat, 2 mirror) was applied to r itself; their
       draws have PIXA_STATE_GRADIENT_RAMP in flags. A linear gradient is a PIXA_TEXTURE_BITMAP with that
       flag, whose texture_matrix gives r as s (t is 0: m4, m5 and m7 are 0); without the flag the same
       kind is a bitmap, one row high or not. Radial and focal gradients take x, y into a space where the
       gradient's edge is the unit circle: r is the distance from its centre (PIXA_TEXTURE_RADIAL), or
       how far along the ray from the focal point (-focal[0], 0) through the point the point lies, the
       circle being 1 (PIXA_TEXTURE_FOCAL).
       Blending the source s, times its coverage c (the ramp's, else 1), onto the target d, premultiplied:
       PIXA_BLEND_REPLACE d + (s - d) c; PIXA_BLEND_ALPHA s c + d (1 - s.alpha c); PIXA_BLEND_ADD the sum,
       clamped to 1; PIXA_BLEND_MULTIPLY and PIXA_BLEND_MODE with a separable code (multiply, screen,
       lighten, darken, subtract as d - s clamped at 0, difference, overlay, hardlight) s (1 - d.alpha) +
       d (1 - s.alpha) + s.alpha d.alpha B(s, d) over the straight colours; with code ADD the clamped sum,
       INVERT d + ((d.alpha - d.rgb, d.alpha) - d) s.alpha c (the inverted colour mixed in by the
       source's alpha times its coverage; alpha stays d.alpha), ERASE d (1 - s.alpha) and ALPHA d s.alpha,
       the last two only on an off-screen target: drawn onto the display they change nothing.
       Masks: a pixel is drawn only where its mask bits hold all of mask_test ((mask & mask_test) ==
       mask_test). While mask_write is not 0 the draw writes no colour and uses no anti-alias ids: it sets
       the mask_write bits where a value is 0.5 or more. Untextured (texture_kind 0, or texture null), the
       value is the coverage alone; textured, it is the coverage times the source's alpha after the colour
       transform: the texel's alpha times color[3], plus color_offsets[3] / 255 when given, clamped to
       0..1 (for a glyph texture, its coverage byte times that of a white texel). FilterQuad writes them
       the same way with coverage 1: from that transformed alpha of its texel with a texture, at every
       pixel of its rectangle without one. With PIXA_STATE_CLIP the draw is also clipped to state->clip
       (x0, y0 inclusive, x1, y1 exclusive). */
    void (*DrawIndexedTriangles)(const PixaRenderState *state, const PixaMeshData *mesh,
                                 PixaVertexBufferHandle buffer, PixaStats *stats);
    /* 9. Begins a texture of width x height texels, whose handle the library keeps in *slot. Format 0: four
       bytes a texel in the layout the host writes into build->layout (PIXA_LAYOUT_*; another value fails the
       build), premultiplied; flags bit 0 asks for mipmaps. Answer non-zero and set build->destination, rows
       and stride (at least width x 4) to the first block of rows (it may be all of them), or 0 to refuse:
       nothing more is then called for it, and it is asked for again when next drawn. Meanwhile what
       needed it is drawn without it: a gradient fill whose ramp was refused is still drawn, with its
       texture_kind (1 with PIXA_STATE_GRADIENT_RAMP, 3 or 4) and state->texture null, which draws
       nothing (slot 8; never dereference it); a Bitmap object whose texture was refused is drawn as an
       untextured rectangle, PIXA_BLEND_REPLACE, white times its colour transform, and a shape's bitmap
       fill so refused untextured in the same white, blended as the shape's other fills; a gradient
       filter whose ramp was refused runs as the same filter in transparent colours, without
       PIXA_FILTER_GRADIENT (and a gradient glow without PIXA_FILTER_ON_TOP). A null handle from End
       (slot 11) counts as a refusal. A lossless bitmap that declares more pixels than its data could ever
       expand to is not asked for at all: it is drawn as a refused one, and 404 says so once.
       Format 1 (flags 6): one coverage byte a texel, the glyph cache's. Its Begin need not hand out rows:
       the library writes none, calls no More and goes straight on to End, reading neither destination,
       rows, stride nor layout; the texels come later, rectangle by rectangle, through
       UpdateTexture_Region. build->scratch offers scratch_size bytes the host may use until End. On one
       thread no other texture is begun between a Begin and its End: from inside a Begin, More or End the
       drawing exports of every player (LumoPlayerDraw, LumoPlayerDrawTilesStart, LumoPlayerDrawTile) are
       refused (402). Players drawing on different threads at the same time may each have one open. */
    int32_t (*MakeTexture_Begin)(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                 uint32_t flags, PixaTextureBuild *build, PixaStats *stats);
    /* 10. Called only when the library has filled every row handed out so far and has rows left, so a
       Begin that hands out all height rows gets none: set destination, rows and stride to the next
       block. A block without rows or destination, or with a stride below width x 4, ends the writing:
       End still comes, and a texture of plain pixels is then given back at once (FreeTexture), while a
       decoded image keeps the rows it reached. */
    void (*MakeTexture_More)(PixaTextureBuild *build);
    /* 11. Answer the finished texture's handle (null when the host failed: the texture is then made
       again when next needed, and drawn meanwhile as a refused one, slot 9). */
    PixaTextureHandle (*MakeTexture_End)(PixaTextureBuild *build, PixaStats *stats);
    /* 12. Begins a vertex buffer of a shape's meshes (format 5: vertices of formats 0 and 1 one after the
       other, 16-bit indices), vertex_bytes and index_bytes long. Answer non-zero and set build->vertices
       and build->indices to where the library writes exactly that many bytes, or 0 to refuse: that draw
       then takes the meshes from the library's memory (DrawIndexedTriangles with a null buffer), and the
       buffer is asked for again at later draws, at most 16 refused buffers in a frame of a player (the
       others are drawn from memory meanwhile), and all at the next draw after LumoPlayerFlushAll. A Begin
       that answers non-zero but leaves vertices (or, with index bytes, indices) null still gets its End,
       whose handle is then given back, and counts as a refusal. */
    int32_t (*MakeVertexBuffer_Begin)(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                      int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats);
    /* 13. Never called; may be null. */
    void (*Unused13)(void);
    /* 14. Answer the buffer's handle and set build->buffer_id to a number the host quotes back in
       LumoDiscardVertexBufferCallback. Null, and the values 1 and 3, count as a refusal (a handle of 1 or
       3 is given back). */
    PixaVertexBufferHandle (*MakeVertexBuffer_End)(PixaVertexBufferBuild *build, PixaStats *stats);
    /* 15, 16. Before a cached texture or buffer is used: non-zero when it is still valid, and it must then
       stay valid until UnlockHandles. 0 says the host lost it: the library builds it again before the
       draw that needs it (a buffer lost as soon as it was made is drawn from the library's memory that
       time, as a refused one is, slot 12), never passes the lost handle to a draw nor asks about it
       again, and the lost handle still comes back as every handle does (through FreeTexture or
       FreeVertexBuffer at the next frame start; a host-supplied texture stays the host's, one of slot 32
       goes to slot 33, a substituted one to the destroy callback), when the host may drop what it kept of
       it. */
    int32_t (*TryToLockTexture)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    int32_t (*TryToLockVertexBuffer)(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot,
                                     PixaStats *stats);
    /* 17. Ends every lock taken since the last call. */
    void (*UnlockHandles)(PixaStats *stats);
    /* 18, 19. The library is done with the handle: free it. slot points at a word of the library's that
       holds handle during the call. It is not the owner's field, which may be gone by then or hold a newer
       handle: tell what is freed by the handle itself. */
    void (*FreeTexture)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    void (*FreeVertexBuffer)(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats);
    /* 20 to 22. Rewrite rectangles of a format 1 texture (the glyph cache): Begin, then Region once per
       rectangle at x, y of width x height bytes, stride bytes a row (format 1), then End. */
    void (*UpdateTexture_Begin)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    void (*UpdateTexture_Region)(PixaTextureHandle handle, PixaTextureHandle *slot, int32_t x, int32_t y,
                                 int32_t stride, int32_t width, int32_t height, const void *pixels,
                                 int32_t format);
    void (*UpdateTexture_End)(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats);
    /* 23. Redirect drawing into a new off-screen target covering the pixel rectangle rect (x0, y0, x1, y1)
       of the display; non-zero on success, 0 when the host cannot (what needed it is then left out).
       Targets nest. A target starts transparent, with no mask bits and no anti-alias ids set, and draws
       into it keep display pixels as their coordinates (world matrices, clips and FilterQuad rectangles
       as for the display). flags: 0x2 for a blend mode's target (composited with the mode), 0x3 for a
       filter's (its filter passes follow), 0xb for the fills of one anti-aliased shape drawn with
       PIXA_BLEND_ADD and composited as one. */
    int32_t (*StartTextureDrawBuffer)(const int32_t *rect, int32_t zero, uint32_t flags, int32_t zero2,
                                      PixaStats *stats);
    /* 24. Ends the innermost target and answers its texture, which lies where the target lay (slot 7);
       the library frees it like any other. */
    PixaTextureHandle (*EndTextureDrawBuffer)(PixaStats *stats);
    /* 25. For the debugging connection: fill description[0..2] with the texture's width, height and size
       in bytes (four words, zeroed by the library). */
    void (*DescribeTexture)(PixaTextureHandle handle, uint32_t *description);
    /* 26. For the memory statistics: fill description[0] with the buffer's size in bytes (four words). */
    void (*DescribeVertexBuffer)(PixaVertexBufferHandle handle, uint32_t *description);
    /* 27. Texture substitution: the slot holds the texture the host's create callback answered; the host
       may rewrite it with the handle to draw with. */
    void (*WrapHostTexture)(void *host_texture, void *zero, PixaTextureHandle *slot);
    /* 28, 29. May be null. Around the drawing of a mask's content into mask slot mask_slot (0 to 7),
       within the pixel rectangle rect. */
    void (*StartMasking)(const int32_t *rect, int32_t mask_slot, PixaStats *stats);
    void (*EndMasking)(const int32_t *rect, int32_t mask_slot, PixaStats *stats);
    /* 30, 31. Around everything a draw does (calls nest). */
    void (*BeginRendering)(void);
    void (*EndRendering)(void);
    /* 32. May be null. From LumoGenericInstallResourceFile: a texture from the host's resource file for
       one 12-byte entry of the movie's resource table, or null. */
    PixaTextureHandle (*MakeTextureFromResource)(const void *resource, uint32_t argument, const void *entry);
    /* 33. Frees a texture of slot 32 (set it whenever slot 32 is set). */
    void (*FreeTextureFromResource)(PixaTextureHandle handle);
    /* 34. May be null. Faux-3D drawing: a 4 x 4 projection matrix, or null to go back to 2-D. */
    void (*Set3DTransform)(const float *matrix4x4);
} PixaFunctions;
LUMO_STATIC_ASSERT(sizeof(PixaFunctions) == 35 * sizeof(void *), PixaFunctions_size);

/* Installs the rendering table for every player and calls its SetAntialiasTexture at once. The table is
   kept, not copied: it must stay valid and unchanged until LumoShutdown or the next LumoSetPixa, and
   is replaced only while no player draws. Without a table players draw nothing. */
LUMO_API void LumoSetPixa(const PixaFunctions *table);
/* With flag non-zero every bitmap texture the player makes from now on asks for mipmaps. */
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
/* Sets the UTF-16 create callback, the destroy callback and the user pointer (null: none). */
LUMO_API void LumoSetTextureSubstitutionCallbacks(LumoTextureCreateCallbackUTF16 create,
                                                  LumoTextureDestroyCallback destroy, void *user);
/* Sets the UTF-8 create callback, the destroy callback and the user pointer (null: none). */
LUMO_API void LumoSetTextureSubstitutionCallbacksUTF8(LumoTextureCreateCallbackUTF8 create,
                                                      LumoTextureDestroyCallback destroy, void *user);
/* The record holding the texture forgets it (destroy is called when status is 1); it asks create again at
 * its next draw. */
LUMO_API void LumoTextureSubstitutionFlush(PixaTextureHandle texture, int32_t status);
/* The same for every substituted texture; any thread (under the substitution lock). */
LUMO_API void LumoTextureSubstitutionFlushAll(int32_t status);
/* Releases the cached glyph meshes of the installed fonts, as LumoFlushInstalledFonts does. */
LUMO_API void LumoPixaCleanup(void);
/* The host dropped a vertex buffer the library made (slot, handle and id as MakeVertexBuffer_End left
 * them); any thread, any time. The library forgets it on its drawing thread and makes it again when needed.
 * A slot, handle and id that do not match a live buffer are ignored; a null slot does nothing. */
LUMO_API void LumoDiscardVertexBufferCallback(PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle,
                                              uint32_t id);
/* Releases the cached glyph meshes of every installed font (made again when next drawn) and carries out
 * the queued texture and vertex-buffer frees: their handles go back through FreeTexture and
 * FreeVertexBuffer now (without a rendering table they wait). Those meshes belong to no player and
 * outlive LumoPlayerDestroy: after destroying its players, a host calls this (or LumoShutdown) before it
 * releases its graphics device. Call it where a player may draw, never while one draws. */
LUMO_API void LumoFlushInstalledFonts(void);
/* For the rendering back end, from inside a slot of its table: reports a printf-style text as warning 101
 * on the player (null: the player drawn last; nothing when there is none, or for a null format). */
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

/* Optional creation settings of players and libraries, read during the creating call (zeroed: defaults). */
typedef struct LumoPlayerConfig {
    LumoAllocator allocator;     /* used when alloc is set, else the global allocator; copied, its functions
                                    serve the player's memory until it is destroyed */
    LumoPlayerGCSizes gc_sizes;
    const char *file_name;
    const char *name;
    uint32_t converted_in_place; /* a converted file's data may be used (and fixed up) in place: it then stays
                                    writable and alive as long as the player, and serves no second creation */
    uint32_t converted_value;    /* out: the value stored in a converted file's header */
} LumoPlayerConfig;

/* The properties block of a player (LumoPlayerProperties). */
typedef struct LumoProperties {
    int32_t stage_width;         /* the stage in pixels */
    int32_t stage_height;
    float frame_rate;            /* frames per second the player ticks at */
    float file_frame_rate;       /* the rate the movie file names */
    uint32_t zero;
    int32_t version;             /* the SWF file's version */
    double time_accumulators[3]; /* seconds: total, gathered for the next tick, the last tick's frame */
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

/* Creation and destruction run on the calling thread without claiming anything; the config (optional,
   null for defaults) is read during the call only, its converted_value written. A movie is an SWF file
   (plain or zlib-compressed, version 3 and up, see LUMO_CONFIG_ACCEPT_NEWER_SWF; LZMA-compressed files
   are refused) or the library's converted form. Failures are reported (406 the movie cannot be loaded,
   407 libraries, 1001 out of memory) and answer null, or -1 for a library. A movie without script code
   plays its timeline and warns 103 "Player contains no AS3 code". */

/* Creates a player from size bytes of a movie. What the player needs is copied, so the host may free
   the bytes when the call returns (except a converted file used in place, see converted_in_place).
   Libraries the movie imports must be open already. Next: LumoPlayerSetDisplaySize, then
   LumoPlayerInitializeAndTickRS. */
LUMO_API Lumo *LumoPlayerCreateFromMemory(const void *data, size_t size, LumoPlayerConfig *config);
/* Reads the file at path whole (406 when it cannot be opened or read), creates the player, then runs
   LumoPlayerInitializeAndTickRS and LumoPlayerPlay. The player is answered even when its start-up failed:
   check LumoPlayerGetValid. The path goes as it is to the C runtime's narrow file functions: on Windows
   it is in the ANSI code page, not UTF-8, and a name that code page cannot spell does not open. A host
   that needs such names reads the file itself and calls LumoPlayerCreateFromMemory. */
LUMO_API Lumo *LumoPlayerCreateFromFileAndPlay(const char *path, LumoPlayerConfig *config);
/* Opens a library of shared assets under its URL (UTF-8; the name by which movies import it) in one of
   32 slots. Players created afterwards that import it link its exported definitions and load its script
   code. Answers the slot, or -1 (407 for a full table or a URL that is not valid UTF-8). A library that
   exports nothing warns 107. */
LUMO_API LumoLibrary LumoLibraryCreateFromMemory(const char *url, const void *data, size_t size,
                                                 LumoPlayerConfig *config);
/* The same with the URL as zero-terminated UTF-16. */
LUMO_API LumoLibrary LumoLibraryCreateFromMemoryUTF16(const uint16_t *url, const void *data, size_t size,
                                                      LumoPlayerConfig *config);
/* With on non-zero the library's fonts serve every player created afterwards, whether it imports the
   library or not (and may be chosen with LumoFontSetFallbackFontUTF8). An empty slot does nothing. */
LUMO_API void LumoLibraryMakeFontsGlobal(LumoLibrary library, int32_t on);
/* Destroys a player: stops its sounds, detaches its debugging connection, hands every texture and vertex
   buffer it owns back through the rendering table (with the frees still queued; the installed fonts'
   glyph meshes stay, see LumoFlushInstalledFonts) and frees all its memory. The handle is invalid
   afterwards. Allowed on an invalid player; null does nothing. No other thread may be using the player.
   From inside any call the library makes to the host about the player it is refused (402) and the player
   stays alive: the player's reports, trace, ExternalInterface and custom-draw callbacks, its debugging
   connection's hooks, the callbacks of host fonts it measures or draws with, and the rendering table's
   and the allocator's calls while the player works (in any export, the clipboard's and the input
   method's among them), is being created or is being destroyed. */
LUMO_API void LumoPlayerDestroy(Lumo *player);
/* Destroys the library in the slot and frees the slot. Destroy the players that import it first: a
   library still linked is reported (402) and destroyed all the same. A slot outside 0..31 or empty is
   reported (501 "Invalid library in LumoLibraryDestroy"). */
LUMO_API void LumoLibraryDestroy(LumoLibrary library);
/* Starts a new player, once: opens its sound (when a driver is chosen), runs the start-up script (the
   document class's constructor), builds the first frame, runs its frame scripts and dispatches the
   start-up events, then starts the clock. 0 on success; 403 when the start-up script threw (the player is
   then invalid, unless LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION), the code of a fatal error (1001 ...),
   402 when called a second time or refused, 501 for a null or invalid player. */
LUMO_API LumoResult LumoPlayerInitializeAndTickRS(Lumo *player);
/* 1 while the player is usable, 0 once a fatal error made it invalid (and for null). */
LUMO_API int32_t LumoPlayerGetValid(Lumo *player);
/* The player's properties block (stage size, frame rate, file version), inside the player: valid as long as
   it is, and filled from the movie's header as soon as LumoPlayerCreateFromMemory returns (before
   LumoPlayerInitializeAndTickRS), so the stage size can pick the display size. Read it; change the rate with
   LumoPlayerSetFrameRate and the stage with LumoPlayerSetStageSize. Null for a null player. */
LUMO_API LumoProperties *LumoPlayerProperties(Lumo *player);
/* Keeps a pointer of the host's in the player (the library never reads it). */
LUMO_API void LumoPlayerSetUserdata(Lumo *player, void *user);
/* The pointer of LumoPlayerSetUserdata; null for a null player. */
LUMO_API void *LumoPlayerGetUserdata(Lumo *player);
/* Answers the player itself. */
LUMO_API Lumo *LumoPlayerGetGeneric(Lumo *player);
/* The record of the library in the slot (for the exports that take a Lumo, such as
   LumoDebugGetMemoryUseInfo); null for an empty or invalid slot. */
LUMO_API Lumo *LumoLibraryGetGeneric(LumoLibrary library);
/* Copies the collector sizes of the player's virtual machine into *out; zeros without one or for an
   invalid player. A null out does nothing. */
LUMO_API void LumoPlayerQueryGCSizes(Lumo *player, LumoPlayerGCSizes *out);
/* Sets the collector's statistics callback (null keeps the current one) and its tuning (copied; null
   keeps the current one). Claims the player; nothing without a virtual machine. */
LUMO_API void LumoPlayerConfigureGCBehavior(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings);
/* Collects garbage now: level below 50 the young heap, 50 and above everything. Claims the player. */
LUMO_API void LumoPlayerGarbageCollect(Lumo *player, int32_t level);

/* The frame loop belongs to the host. LumoPlayerTickRS advances the movie by exactly one frame per call,
   whatever the clock says, so a host that ticks once per display frame plays a 24 fps movie 2.5 times
   too fast at 60 Hz. Each display frame, ask LumoPlayerReadyToTick whether the movie's own rate wants the
   next frame and tick only then (once; a host that fell behind may tick again while it still answers 1),
   then draw (LumoPlayerDraw, or the tile exports) every display frame, feeding input in between:

       if (LumoPlayerReadyToTick(player)) LumoPlayerTickRS(player);
       LumoPlayerDraw(player);

   The exports below that claim the player are refused (402) while it is held; the others are plain
   stores and reads of the player's settings, made from the thread that holds it. A null player does
   nothing, and answers 0. */

/* Runs one frame: timers, enterFrame, the timeline's commands and queued frame jumps, frame scripts, the
   render event; then frees what nothing reaches. Takes at most one frame period of the gathered time.
   Claims the player; nothing for an invalid one (a fatal error during the tick makes it invalid). */
LUMO_API void LumoPlayerTickRS(Lumo *player);
/* Advances the player's clock and answers 1 when at least one frame period (1 / the frame rate) has
   gathered since the last tick, else 0; always 0 while paused and for an invalid player. Asked after
   three ticks without a draw between them, it drops the gathered time, warns 201 "Cannot maintain
   framerate specified in SWF file" and answers 0. */
LUMO_API int32_t LumoPlayerReadyToTick(Lumo *player);
/* Ends a pause: the clock goes on from now (the paused time never becomes ticks) and paused sounds
   resume. */
LUMO_API void LumoPlayerPlay(Lumo *player);
/* mode 0 pauses the player only, 1 also pauses its sounds, 2 also stops them. */
LUMO_API void LumoPlayerPause(Lumo *player, int32_t mode);
/* Moves the main timeline to frame (0 is the first) and plays on from there, or stops there when stop is
   non-zero; frame jumps the movie queued are dropped. Claims the player (its refusal names
   "LumoPlayerGotoFramesRS"); 501 for a null player. */
LUMO_API void LumoPlayerGotoFrameRS(Lumo *player, int32_t frame, int32_t stop);
/* Overrides the movie's frame rate, in frames per second; a rate that is not a positive finite number is
   ignored. */
LUMO_API void LumoPlayerSetFrameRate(Lumo *player, float rate);
/* Fixes the player's clock at seconds (for tests and replays); 0 returns to the real clock. A time that is
   not a finite number is refused (502) and the clock stays as it was. */
LUMO_API void LumoPlayerDebugSetTime(Lumo *player, double seconds);
/* Counts as a draw for LumoPlayerReadyToTick, for hosts that tick without drawing on purpose. */
LUMO_API void LumoPlayerDebugUpdateReadyToTickWithFakeRender(Lumo *player);
/* With on non-zero (the default) every tick replays the last mouse position, so that objects moving under
   a still mouse get their rollovers. */
LUMO_API void LumoPlayerEnableMouseProcessing(Lumo *player, int32_t on);

/* Display and stage. None of these claims the player. */

/* The size in pixels the player is drawn at (default 640 x 480), each at least 1; the stage is scaled to
   fill it. Input positions are in the same pixels. Follow a change with a LumoMakeEventResize event. */
LUMO_API void LumoPlayerSetDisplaySize(Lumo *player, int32_t width, int32_t height);
/* The shape of a display pixel (default 1 x 1), handed to SetViewSize as its reciprocal. */
LUMO_API void LumoPlayerSetPixelShape(Lumo *player, float x, float y);
/* Replaces the movie's stage size (the properties block follows). */
LUMO_API void LumoPlayerSetStageSize(Lumo *player, int32_t width, int32_t height);
/* Shows the stage on a plane in 3-D: corner0 is the stage's origin, corner1 the corner along its width,
   corner2 the one along its height (three floats each, copied), value the depth scale; unused is not
   read. A missing corner is reported (502). Needs the Set3DTransform slot. */
LUMO_API void LumoPlayerSetFaux3DStage(Lumo *player, const float *corner0, const float *corner1,
                                       const float *corner2, const float *unused, float value);
/* Back to the flat stage. */
LUMO_API void LumoPlayerDisableFaux3DStage(Lumo *player);
/* The movie's background colour into out_rgb[0..2], each 0..1. The library does not draw it: the host
   clears with it. A null out does nothing. */
LUMO_API void LumoPlayerGetBackgroundColor(Lumo *player, float *out_rgb);
/* A matrix (a, b, c, d, tx, ty) applied to the main timeline below the stage, in stage pixels. */
LUMO_API void LumoPlayerSetRootTransform(Lumo *player, float a, float b, float c, float d, float tx, float ty);
/* Turns the content by quarter turns (0 upright; 1, 2, 3) through the root transform, scaled so that it
   fills the stage. */
LUMO_API void LumoPlayerSetStageRotation(Lumo *player, int32_t rotation);
/* With on 0 filters are not drawn (the default is on). */
LUMO_API void LumoPlayerDebugEnableFilters(Lumo *player, int32_t on);
/* A readable tree of the display list (stage, root, every child with its depth, kind, character id, name,
 * position and playhead; then the detached objects), one line per object, written into buffer (always
 * terminated when capacity > 0). Returns the length of the whole text; 0 for an invalid player. */
LUMO_API int32_t LumoPlayerDebugDumpDisplayList(Lumo *player, char *buffer, int32_t capacity);

/* Drawing goes through the rendering table (LumoSetPixa) on the calling thread. Each export claims the
   player and does nothing for an invalid one; without a table nothing is drawn and it does not count as a
   draw. A fatal error while drawing makes the player invalid, but for memory that runs out: the frame is
   then drawn in part or not at all, the player stays valid, and the frame reports 1001 "Out of memory in
   LumoPlayerDraw" (or LumoPlayerDrawTilesStart, LumoPlayerDrawTile) once, so that the host knows it is
   incomplete; a glyph whose rasterisation was refused memory is not cached. While a texture build is
   open on the thread (from its MakeTexture_Begin to its End, slots 9 to 11, and in whatever the host
   calls from there) each is refused (402) for every player, so no texture begins inside another: draw
   another player before the build or after it. */

/* Draws the whole display as one tile. */
LUMO_API void LumoPlayerDraw(Lumo *player);
/* Begins a frame drawn in tiles: 1 when it began (then call LumoPlayerDrawTile for each tile and
   LumoPlayerDrawTilesEnd), 0 otherwise (nothing to end). */
LUMO_API int32_t LumoPlayerDrawTilesStart(Lumo *player);
/* Draws the part of the frame within the pixel rectangle x0, y0 to x1, y1, with padding pixels around
   it that may be drawn. Tiles that cover the display give the picture LumoPlayerDraw gives: an object
   is left out of a tile only when nothing it draws (its filters' reach and its anti-aliased edges
   included) falls into the tile. */
LUMO_API void LumoPlayerDrawTile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding);
/* Ends a frame drawn in tiles. */
LUMO_API void LumoPlayerDrawTilesEnd(Lumo *player);
/* The anti-aliasing level (default 10): from 4 strokes get soft edges, from 8 fills do, from 10 off-screen
   passes may be used. A change flushes the player's meshes. */
LUMO_API void LumoPlayerSetAntialiasing(Lumo *player, int32_t level);
/* The glyph cache's settings: its texture's width a and height b (default 512 x 512), and the glyph
   height c and width d in pixels (default 16) from which on glyphs are drawn as outlines instead of from
   the cache. Flushes the glyph cache. */
LUMO_API void LumoPlayerSetBitmapFontCaching(Lumo *player, int32_t a, int32_t b, double c, double d);
/* Frees the player's cached meshes, textures and glyphs; they are made again as needed. The installed
   fonts' glyph meshes, shared by every player, stay (LumoFlushInstalledFonts frees them); those whose
   vertex buffers the host refused are asked for again at their next draw. */
LUMO_API void LumoPlayerFlushAll(Lumo *player);
/* Blink of the text caret: period and visible time per period, in milliseconds (default 800 and 400). A
   period of 0 or less, or a negative visible time, is refused (502); a period above an hour is cut to one
   hour, and a visible time above the period to the period. */
LUMO_API void LumoSetTextCursorFlash(int32_t period_ms, int32_t visible_ms);
/* The same for a library's record; an empty slot does nothing. */
LUMO_API void LumoLibraryFlushAll(LumoLibrary library);

/* Input, focus and clipboard. LumoPlayerDispatchEventRS answers 1 for every event it delivered, whether
 * or not anything took it (the flags in out_result tell: LUMO_RESULT_TAKEN, LUMO_RESULT_LISTENED), and also
 * for what it drops doing nothing (a null or ignored event, a mouse move to where the mouse already is, a
 * player the debugging connection holds paused); 0 when the player is
 * dead, busy with another host call or met a fatal error during the event (it stays alive, unless the
 * run's bound stopped the event's scripts, which ends it as everywhere), 501 for a null
 * player and 402 when another entry holds the player. It fills three words when out_result is given: the
 * flags below (the event's flags word comes in as their first value: bit 0 sends the event to the stage
 * and keeps keys from the focused field, bit 1 suppresses Tab navigation), the focus change, and 0. */
enum {
    LUMO_RESULT_TAKEN = 1,       /* an object took the event (not the stage), or a focused input field did */
    LUMO_RESULT_TAB_MOVED = 2,   /* the Tab key moved the focus */
    LUMO_RESULT_PREVENTED = 4,   /* a listener called preventDefault */
    LUMO_RESULT_LISTENED = 8     /* a listener ran for one of the script events the event made: its mouse,
                                    key and text events (a release's click, a move's rollovers), focus
                                    events, the change of a typed character, resize and the broadcasts */
};
enum { LUMO_FOCUS_GAINED = 1, LUMO_FOCUS_LOST = 2 };

/* One object of LumoPlayerGetFocusableObjects: the display object and its bounds in display pixels
 * (x0, y0, x1, y1). */
typedef struct LumoFocusableObject {
    void *object;
    float bounds[4];
} LumoFocusableObject;
LUMO_STATIC_ASSERT(sizeof(LumoFocusableObject) == 24, LumoFocusableObject_size);

/* Delivers one input event (made by a LumoMakeEvent constructor; read, not kept) to the player: hit
   tests, button states, focus and Tab moves, text editing and the script's mouse and keyboard events.
   Claims the player; answers as said above. */
LUMO_API int32_t LumoPlayerDispatchEventRS(Lumo *player, const LumoEvent *event, uint32_t *out_result);
/* The modifier keys held now (each non-zero when down), as scripts read them from keyboard and mouse
   events; send them before the events they go with. 501 for a null or invalid player or one without
   script code. */
LUMO_API void LumoPlayerSetShiftState(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command);
/* Gives the focus to a display object of the player (as LumoPlayerGetFocusableObjects hands them out;
   null: none), as if key_code had moved it. An object not on the display list is ignored. Claims the
   player; 501 for a null or invalid one. */
LUMO_API void LumoPlayerSetFocusRS(Lumo *player, void *node, int32_t key_code);
/* The clipboard is the host's: these three work on the focused editable text field and answer 0 without
   one (or for a null player). Pastes length units of text at the caret (length < 0: zero-terminated);
   1 when a field took it. */
LUMO_API int32_t LumoPlayerPasteUTF16(Lumo *player, const uint16_t *text, int32_t length);
/* The same with UTF-8 bytes (bad sequences become "?"; at most 4,096 units). */
LUMO_API int32_t LumoPlayerPasteUTF8(Lumo *player, const char *text, int32_t length);
/* Deletes the selection (copy it first with LumoPlayerCopyUTF8); 1 when a field did. */
LUMO_API int32_t LumoPlayerCut(Lumo *player);
/* The selection of the focused input field: the count of units or bytes (written when a buffer is given),
 * 0 when nothing is selected or the field shows a password, 0xFFFFFFFF without such a field. */
LUMO_API uint32_t LumoPlayerCopyUTF8(Lumo *player, char *buffer, int32_t capacity);
/* The same in UTF-16 units. */
LUMO_API uint32_t LumoPlayerCopyUTF16(Lumo *player, uint16_t *buffer, int32_t capacity);
/* 1 when the focus is an editable text field (the host may then show its input method), else 0. */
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
/* Replaces the composition shown in the focused editable text field when the string differs from the one
 * that field shows, then keeps a copy of the whole record. The composition is the process's, shown by one
 * field at a time: drive it for one player at a time, on that player's thread; other players may tick, draw
 * and take input meanwhile (a focus change ends the composition only in the player that shows it). */
LUMO_API void LumoIMEWin32SetCompositionState(Lumo *player, const LumoIMECompositionState *state);
/* The focused display object when it is a text field, else null. */
LUMO_API void *LumoIMEGetFocusedTextfield(Lumo *player);
/* Where the candidate window goes, in screen coordinates (all 0 without a focused text field). */
LUMO_API void LumoIMEWin32GetCandidatePosition(Lumo *player, float *out_x, float *out_y, float *out_height);
/* The player's font for the input method's own drawing (a name that converts to nothing clears it). */
LUMO_API void LumoPlayerSetIMEFontUTF8(Lumo *player, const char *name, int32_t length);
/* The same with a UTF-16 name of length units. */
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
/* The double-click time of all players in milliseconds (500 at start). */
LUMO_API void LumoSetDoubleClickTime(int32_t milliseconds);
/* The same as LumoSetDoubleClickTime. */
LUMO_API void LumoPlayerDoubleClickTime(int32_t milliseconds);

/* Sound of one player (the driver is chosen process-wide, above). */

/* The player's volume, 1 for full (the default); applied to its sounds at once. Claims the player. */
LUMO_API void LumoPlayerSetAudioVolume(Lumo *player, float volume);
/* The output of the player's sounds: 0 and 1 name the one output; other numbers are ignored. */
LUMO_API void LumoPlayerSetAudioDevice(Lumo *player, int32_t device);

/* Textures from platform resource files, for players made from a converted file that lists them. */

/* The converted file's table of texture entries (12 bytes each), inside the player; null without one. */
LUMO_API const void *LumoGenericGetTextureResourceMetadata(Lumo *player);
/* Asks the table's MakeTextureFromResource for every entry of the player's texture table, passing resource
   and size on, and gives each bitmap the texture answered; failures are reported (404), and so is a
   player without a table. Sets *out_done (optional) to 1 when done. Claims the player. */
LUMO_API void LumoGenericInstallResourceFile(Lumo *player, const void *resource, uint32_t size, int32_t *out_done);
/* Gives the bitmap with this character id a texture of the host's (null: none), which the library draws
   with and never frees. Claims the player; another id does nothing. */
LUMO_API void LumoGenericSetTextureFromResource(Lumo *player, int32_t character_id, PixaTextureHandle handle);

/* ------------------------------------------------------------------------------------------------------ */
/* Script values: names, value paths and value references                                                  */
/* ------------------------------------------------------------------------------------------------------ */

/* The value exports reach the script values of a player with script code (a movie without any has no
   virtual machine: they then answer their failure value). They claim the player, except from inside its
   ExternalInterface and custom-draw callbacks, where they run on the player the callback holds. Answers
   by family: names a LumoName, 0 for none; path makers fill the host's record (a few answer 1 or 0);
   getters a LumoResult, 0 on success; setters 1 when the value was stored, else 0; references a
   LumoValueRef, null for none; the call-in a LumoResult. Misuse (a null parent, a path of another
   player, too many references) is reported as 408 or 502 and refused; an uncaught script exception on
   the way is reported (202). Names, paths and references belong to the player they were made for: one of
   another player, wherever it is passed (a function or member name, an argument, a sub-name, a path's
   name or reference, a reference stored or freed), is refused with 408 before anything is stored or
   released. */

/* A name interned once in a player's virtual machine and reused; 0 for none. Valid for the player's life:
   the names that scripts make from their strings go once nothing in the script uses them, but a LumoName
   (which is also the script's name of that text) stays whatever the script does. */
typedef uint64_t LumoName;
/* A script value handed to the host inside a callback; valid only until the callback returns. */
typedef uint64_t LumoTempRef;
/* A reference that keeps a script value for the host until LumoValueRefFree. A weak one does not keep its
 * object alive: LumoValueRefCheck answers 0 once the object is gone. A reference carries three bits of its
 * slot's generation: used or freed after it was freed (408), it is told apart from a newer reference that
 * took its slot since, unless that slot was freed a multiple of eight times in between. */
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

/* Names: UTF-16 text or UTF-8 text (at most 1023 units once converted), length < 0 meaning
 * zero-terminated for both; 0 without a virtual machine, for a refused entry, an empty or invalid text,
 * or out of memory. */
/* A name of UTF-16 text (length in units; < 0: zero-terminated). */
LUMO_API LumoName LumoPlayerCreateFastName(Lumo *player, const uint16_t *text, int32_t length);
/* A name of UTF-8 text (length in bytes; < 0: zero-terminated). */
LUMO_API LumoName LumoPlayerCreateFastNameUTF8(Lumo *player, const char *text, int32_t length);

/* Paths. A path points at its parent (and a reference path at its reference): the host keeps those alive
   and unchanged while it uses the path. The makers do not claim the player and resolve nothing; a path
   is resolved when a getter or setter uses it. A null path does nothing. */
/* The player's ready-made path of the root movie object (its document class instance), inside the
   player and valid as long as it is; null without a virtual machine. */
LUMO_API const LumoValuePath *LumoPlayerRootPath(Lumo *player);
/* The player's write-only path of the value that a script's ExternalInterface.call returns: store it with
   a setter from inside the ExternalInterface callback. Null without a virtual machine. */
LUMO_API const LumoValuePath *LumoPlayerCallbackResultPath(Lumo *player);
/* Makes path name the value that ref holds. */
LUMO_API void LumoValuePathFromRef(LumoValuePath *path, Lumo *player, LumoValueRef ref);
/* Makes path name the member name of the value at parent (a null parent is reported, 408). */
LUMO_API void LumoValuePathMakeNameRefFast(LumoValuePath *path, const LumoValuePath *parent, LumoName name);
/* The same with a zero-terminated UTF-8 name, made into a LumoName on the way (this claims the player).
   1, or 0 for a null parent or name (reported) or a name that cannot be made. */
LUMO_API int32_t LumoValuePathMakeNameRef(LumoValuePath *path, const LumoValuePath *parent, const char *name);
/* Makes path name element index of the Array or Vector at parent (a null parent is reported, 408). */
LUMO_API void LumoValuePathMakeArrayRef(LumoValuePath *path, const LumoValuePath *parent, int32_t index);
/* Moves a member path to another parent of the same player; other paths and parents are refused (408). */
LUMO_API void LumoValuePathSetParent(LumoValuePath *path, const LumoValuePath *parent);
/* Changes the element index of a member path (-1: by name); other paths are left alone. */
LUMO_API void LumoValuePathSetArrayIndex(LumoValuePath *path, int32_t index);
/* Changes the name of a member path; other paths are left alone. */
LUMO_API void LumoValuePathSetName(LumoValuePath *path, LumoName name);

/* Getters. Each reads the value at the path, or its member named by sub_name (a LumoName, or sub_name_utf8,
 * which takes precedence; 0 and null for none). 0 on success; 408 misuse, 499 no reportable type, 502 index
 * out of range, 503 wrong type of value, 504 undefined on the way, 1001 out of memory; a getter that runs
 * script and throws reports the exception (202) and gives 202; a refused entry gives 402. A member that
 * does not exist reads as undefined (its type is LUMO_TYPE_FUNCTION). Outputs are written on success only. */
LUMO_API LumoResult LumoValueGetTypeRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                       LumoDatatype *out_type);
/* A small integer or a Number as a double. */
LUMO_API LumoResult LumoValueGetF64RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      double *out);
/* A small integer or a Number as a float. */
LUMO_API LumoResult LumoValueGetF32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      float *out);
/* A small integer, or a Number that is exactly an integer in range (NaN is not). */
LUMO_API LumoResult LumoValueGetS32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                      int32_t *out);
/* A non-negative small integer, or a Number that is exactly an unsigned 32-bit integer. */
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
/* true as 1, false as 0 (other values are not converted: 503). */
LUMO_API LumoResult LumoValueGetBooleanRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                          int32_t *out);
/* The length of an Array or Vector. */
LUMO_API LumoResult LumoValueGetArrayLengthRS(const LumoValuePath *path, LumoName sub_name,
                                              const char *sub_name_utf8, uint32_t *out);
/* The host's word kept on the display object at the path. */
LUMO_API LumoResult LumoValueGetUserDataRS(const LumoValuePath *path, void **out);

/* Setters: 1 when the value was stored, 0 otherwise (a refused or failed write, a refused entry).
 * Numbers become integers when integral and within -2^30 .. 2^30-1. The callback-result path takes a value
 * while a script's ExternalInterface call waits for the host. */
/* Stores a double. */
LUMO_API int32_t LumoValueSetF64RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   double value);
/* Stores a float (as a double). */
LUMO_API int32_t LumoValueSetF32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   float value);
/* Stores a signed integer. */
LUMO_API int32_t LumoValueSetS32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   int32_t value);
/* Stores an unsigned integer. */
LUMO_API int32_t LumoValueSetU32RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                   uint32_t value);
/* Stores a String made of length bytes of UTF-8 (length < 0: zero-terminated); the text is copied. */
LUMO_API int32_t LumoValueSetStringUTF8RS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                          const char *text, int32_t length);
/* Stores a String of length UTF-16 units (length < 0: zero-terminated); the text is copied. */
LUMO_API int32_t LumoValueSetStringUTF16RS(const LumoValuePath *path, LumoName sub_name,
                                           const char *sub_name_utf8, const uint16_t *text, int32_t length);
/* Stores true (value non-zero) or false. */
LUMO_API int32_t LumoValueSetBooleanRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                       int32_t value);
/* A weak reference whose object is gone stores null (reported as 108). */
LUMO_API int32_t LumoValueSetValueRefRS(const LumoValuePath *path, LumoName sub_name, const char *sub_name_utf8,
                                        LumoValueRef ref);
/* Keeps a word of the host's on the display object at the path (LumoValueGetUserDataRS reads it back). */
LUMO_API int32_t LumoValueSetUserDataRS(const LumoValuePath *path, void *user_data);

/* References. A reference keeps a script value for the host (a weak one does not keep its object alive)
   until LumoValueRefFree, at the latest until the player is destroyed. Each live reference counts; the
   count passing the limit (100 unless set) warns once (108). */
/* A reference to the value at the path (weak when weak is non-zero); null when the path fails. */
LUMO_API LumoValueRef LumoValueRefFromPath(const LumoValuePath *path, int32_t weak);
/* A reference to a value handed out as a LumoTempRef (a call-in's result, an ExternalInterface argument);
   like the other value exports it also works inside the player's ExternalInterface and custom-draw
   callbacks. */
LUMO_API LumoValueRef LumoValueRefFromTempRef(Lumo *player, LumoTempRef value, int32_t weak);
/* A reference to a new empty Object. */
LUMO_API LumoValueRef LumoValueRefCreateEmptyObject(Lumo *player);
/* A new Array of slots elements, each null; 0 to 10,000 slots. */
LUMO_API LumoValueRef LumoValueRefCreateArray(Lumo *player, int32_t slots);
/* The value of a global definition (its script is initialised when needed). A script exception on the way
 * is reported (202) and cleared, so that the next host call does not meet it; the answer is then null. */
LUMO_API LumoValueRef LumoValueRefGetGlobal(Lumo *player, const char *name);
/* 1 while the reference still holds its value (a weak one's object may be gone), else 0 (also for null). */
LUMO_API int32_t LumoValueRefCheck(LumoValueRef ref);
/* 1 when the reference is live and the path (and sub_name, 0 for none) resolves to the same value. */
LUMO_API int32_t LumoIsValueRefSameObjectAsValuePath(LumoValueRef ref, const LumoValuePath *path, LumoName sub_name);
/* 1 when the reference is live and holds the value handed to a callback. */
LUMO_API int32_t LumoIsValueRefSameObjectAsTempRef(LumoValueRef ref, LumoTempRef value);
/* Releases a reference of the player (null does nothing); the handle is invalid afterwards. A reference of
   another player, one freed already and one more than were made are reported (408) and change nothing. */
LUMO_API void LumoValueRefFree(Lumo *player, LumoValueRef ref);
/* The count of live references from which on the warning comes (a limit below the count is reported). */
LUMO_API void LumoSetValueRefLimit(Lumo *player, int32_t limit);
/* The number of the player's live references (0 for null). */
LUMO_API uint32_t LumoDebugGetNumValueRef(Lumo *player);

/* Script call-in. CallFunction calls a function the movie registered with ExternalInterface.addCallback,
 * with the root movie object as this; CallMethod a method of the object at a path. result may be null; a
 * String result points at the String's own units (its length counts them; they are not zero-terminated),
 * valid until script runs again. 0 on success; 501 invalid
 * player, 402 a second entry or a call while script runs, 502 a bad argument, 503 not a function, 504 no
 * such function, 202 an uncaught script exception (reported; the player stays usable), a path's code for
 * a failing path argument, the pending error after a fatal failure (CallMethod: 1001 for running out of
 * memory), 403 when the run's bound stopped it (the player is then invalid). */
LUMO_API LumoResult LumoPlayerCallFunctionRS(Lumo *player, LumoDataValue *result, LumoName function,
                                             int32_t argument_count, const LumoDataValue *arguments);
/* Calls the method named method of the object at the path object, with that object as this. */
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

/* Installed fonts are shared by every player: text in device fonts is served by them, by name, preferring
   the font with the same bold and italic bits. "_sans" is looked up as "Arial"; other names, "_serif" and
   "_typewriter" among them, need a font installed under that name or an indirect mapping (below). A name
   that finds nothing warns 105 "Tried to use font ... but couldn't find it". An installed font is one
   name and exactly one combination of the two style bits. Install them after LumoInit,
   before the players that use them are created: each player indexes the fonts at its creation. Names are
   UTF-8 or UTF-16 with a length (-1: terminated) and are copied. Failures are reported (405, 1001 out of
   memory) and install nothing; the calls answer nothing. Installing under a name and style already
   installed replaces that font. Removing or replacing an installed font, and changing the installed
   maximum, are refused (405) while players exist. The tables are process-wide and unlocked: one thread,
   while no player works. */
/* Installs the TrueType font number index (0 for a plain .ttf; collections hold several) of the font file
   in data. The data is not copied: it must stay in memory, unchanged, until the font is removed or the
   library shut down. At most 8 installed fonts unless LumoSetInstalledFontMaxCount says otherwise.
   The export takes no size: data must hold the whole file, and the file is read as trusted, its tables'
   offsets and lengths believed as they stand. A cut or damaged file may be read past its end. A font from
   a source the host does not trust needs the host's own check first (every table the file lists lies
   inside the bytes it has). */
LUMO_API void LumoFontInstallTruetypeUTF8(const void *data, int32_t index, const char *name, int32_t length,
                                          uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontInstallTruetypeUTF16(const void *data, int32_t index, const uint16_t *name, int32_t length,
                                           uint32_t style);
/* The installed TrueType font of that name and style shows the glyph of code for the characters it lacks. */
LUMO_API void LumoFontInstallTruetypeFallbackCodepointUTF8(const char *name, int32_t length, uint32_t style,
                                                           uint32_t code);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontInstallTruetypeFallbackCodepointUTF16(const uint16_t *name, int32_t length, uint32_t style,
                                                            uint32_t code);
/* Installs a font whose glyph outlines the host hands out through the callbacks (the table is read
   during the call; its functions and user pointer are kept until the font is removed). */
LUMO_API void LumoFontInstallVectorUTF8(const LumoVectorFontCallbacks *callbacks, const char *name, int32_t length,
                                        uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontInstallVectorUTF16(const LumoVectorFontCallbacks *callbacks, const uint16_t *name,
                                         int32_t length, uint32_t style);
/* Installs a font whose glyphs the host hands out as bitmaps only (glyphs without a bitmap are not
   drawn); the table as for vector fonts. */
LUMO_API void LumoFontInstallBitmapUTF8(const LumoBitmapFontCallbacks *callbacks, const char *name, int32_t length,
                                        uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontInstallBitmapUTF16(const LumoBitmapFontCallbacks *callbacks, const uint16_t *name,
                                         int32_t length, uint32_t style);
/* Lets the installed font of that name and style take glyph bitmaps from the host at the sizes it has
   them; 405 when no such font is installed. */
LUMO_API void LumoFontInstallBitmapOverrideUTF8(const LumoBitmapOverrideCallbacks *callbacks, const char *name,
                                                int32_t length, uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontInstallBitmapOverrideUTF16(const LumoBitmapOverrideCallbacks *callbacks, const uint16_t *name,
                                                 int32_t length, uint32_t style);
/* Removes the installed font of that name and style (none: nothing happens). */
LUMO_API void LumoFontRemoveUTF8(const char *name, int32_t length, uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontRemoveUTF16(const uint16_t *name, int32_t length, uint32_t style);
/* The font whose glyphs stand in for characters a font lacks: the installed font of that name and style,
   else a font of that name of a library whose fonts were made global; 405 when there is none. */
LUMO_API void LumoFontSetFallbackFontUTF8(const char *name, int32_t length, uint32_t style);
/* The same with a UTF-16 name. */
LUMO_API void LumoFontSetFallbackFontUTF16(const uint16_t *name, int32_t length, uint32_t style);
/* Maps a requested name and style (-1: any) to a target name and style (-1: the requested one); a null
   target removes the mapping. A full table (16 unless set) adds nothing, silently. */
LUMO_API void LumoFontSetIndirectUTF8(const char *name, int32_t length, int32_t style, const char *target,
                                      int32_t target_length, int32_t target_style);
/* The same with UTF-16 names. */
LUMO_API void LumoFontSetIndirectUTF16(const uint16_t *name, int32_t length, int32_t style, const uint16_t *target,
                                       int32_t target_length, int32_t target_style);
/* Drops every name mapping and sets how many the table holds (default 16; a negative count is 0). A count
   above 4096 is refused (502) and changes nothing. */
LUMO_API void LumoSetIndirectFontMaxCount(int32_t count);
/* Removes every installed font and sets how many can be installed (default 8; a negative count is 0). A
   count above 4096 is refused (502) and changes nothing. */
LUMO_API void LumoSetInstalledFontMaxCount(int32_t count);
/* The language of the line-break rules: 1 and 2 keep East Asian punctuation with its neighbours. */
LUMO_API void LumoSetLanguage(uint32_t language);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_H */
