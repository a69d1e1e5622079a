// The virtual audio output device that stands in for the system's audio output on this platform, and the
// two faces over it that the output drivers call:
// - a wave-out face: headers of 16-bit PCM queued in order, each marked done (and then reported to the
//   stream's callback from the device's own thread) once the play point has passed its last byte;
// - a DirectSound face: a device object with a primary and looping secondary buffers whose play cursor
//   moves with the clock and whose write cursor keeps a gap ahead of it while playing; buffers can be lost
//   and cursors frozen on request.
// The clock runs in real time or, for tests and for capturing, only when advanced by hand. What passes the
// play point goes to a sink. Fault hooks make any failing call of the faces fail on request, and a log
// records the calls worth checking. The window queries of the DirectSound driver are answered here too,
// from a window list that tests may replace. This device is the Linux port's (lumo_audio_device.cpp); in
// the Windows build the faces and the window queries are the system's own (lumo_audio_win32.cpp), and of
// the device only the controls that capture uses exist, doing nothing.
#ifndef LUMO_AUDIO_DEVICE_H
#define LUMO_AUDIO_DEVICE_H

#include <stdint.h>

#include "lumo_audio.h"

// ---- the device ----

// The device clock counts frames at 44,100 Hz from its creation.
enum { LUMO_AUDIO_DEVICE_RATE = 44100 };

// Receives what passes the play point: frames of 16-bit samples, interleaved by channel. Runs on the thread
// that moves the clock (the device's own in real time, the advancing one otherwise), with the device busy:
// it must not call the device.
typedef void (*LumoAudioSink)(void *user, const int16_t *samples, uint32_t frames, uint32_t channels);

// Manual (non-zero) or real-time clock; the clock keeps its value across the change.
void lumo_audio_device_set_manual_clock(int32_t manual);
int32_t lumo_audio_device_manual_clock(void);
void lumo_audio_device_set_sink(LumoAudioSink sink, void *user);
uint64_t lumo_audio_device_frames(void);
uint32_t lumo_audio_device_time_ms(void);
// The device clock in ms while it is advanced by hand: 1 and *ms, else 0 (the device then follows the
// system's real time, and so does a driver's own timing).
int32_t lumo_audio_device_manual_time_ms(uint32_t *ms);
// Manual clock: moves the clock by the frames, plays them from the open streams and delivers the callbacks
// that follow before returning. Ignored with the real-time clock.
void lumo_audio_device_advance(uint32_t frames);
// Frames that the playing streams hold beyond the play point (the largest of them).
uint32_t lumo_audio_device_queued_frames(void);
// Back to the start state: real-time clock at 0, no sink, no faults, empty log, the default windows, not
// emulated. Streams that are still open stay open.
void lumo_audio_device_reset(void);

// ---- faults ----

enum LumoAudioFault {
    LUMO_AUDIO_FAULT_WAVE_OPEN,
    LUMO_AUDIO_FAULT_WAVE_CAPS,
    LUMO_AUDIO_FAULT_WAVE_PREPARE,
    LUMO_AUDIO_FAULT_WAVE_UNPREPARE,
    LUMO_AUDIO_FAULT_WAVE_WRITE,
    LUMO_AUDIO_FAULT_DS_LOAD,            // the library does not load
    LUMO_AUDIO_FAULT_DS_NO_CREATE,       // the library lacks its create entry
    LUMO_AUDIO_FAULT_DS_NO_ENUMERATE,    // the library lacks its enumerate entry
    LUMO_AUDIO_FAULT_DS_CREATE,          // the device object
    LUMO_AUDIO_FAULT_DS_CAPS,
    LUMO_AUDIO_FAULT_DS_COOPERATIVE,
    LUMO_AUDIO_FAULT_DS_PRIMARY,         // creating the primary buffer
    LUMO_AUDIO_FAULT_DS_SECONDARY,       // creating a secondary buffer
    LUMO_AUDIO_FAULT_DS_POSITION,        // reading the cursors
    LUMO_AUDIO_FAULT_DS_LOCK,            // a lock fails (not a lost buffer)
    LUMO_AUDIO_FAULT_DS_LOST,            // a lock finds the buffer lost; it stays lost until restored
    LUMO_AUDIO_FAULT_DS_RESTORE,
    LUMO_AUDIO_FAULT_DS_FORMAT,          // reading a buffer's format
    LUMO_AUDIO_FAULT_DS_FORMAT_TOO_BIG,  // a buffer's format claims 200 bytes
    LUMO_AUDIO_FAULT_COUNT
};
// The call at the fault point fails after `after` calls that succeed, `count` times (-1: from then on).
void lumo_audio_fault_set(int32_t fault, int32_t after, int32_t count);
// Every call that a fault fails takes this long first, the device held (0, the start: none): a failing
// open that takes as long as a system's does, for the races around it.
void lumo_audio_fault_delay(uint32_t ms);
void lumo_audio_faults_clear(void);

// ---- call log ----

// The calls worth checking, one per line ("ds create", "ds buffer 18000 44160 ..."); cleared by reset.
const char *lumo_audio_device_log(void);
void lumo_audio_device_log_clear(void);

// ---- wave-out face ----

enum {
    LUMO_WAVE_FORMAT_PCM = 1,
    LUMO_WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
    LUMO_WAVE_MAPPER = -1,
    LUMO_WHDR_DONE = 0x1,
    LUMO_WHDR_PREPARED = 0x2,
    LUMO_WHDR_INQUEUE = 0x10,
    LUMO_WOM_OPEN = 955,
    LUMO_WOM_CLOSE = 956,
    LUMO_WOM_DONE = 957,
    LUMO_MM_OK = 0,
    LUMO_MM_ERROR = 1,
    LUMO_MM_ALLOCATED = 4,
    LUMO_MM_BAD_HANDLE = 5,
    LUMO_MM_BAD_FORMAT = 32,
    LUMO_MM_STILL_PLAYING = 33,
    LUMO_MM_UNPREPARED = 34
};

// A PCM wave format, with the extension that the extensible format carries (extra_size 22).
typedef struct LumoWaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t average_bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
    uint16_t valid_bits;
    uint32_t channel_mask;
    LumoAudioGuid sub_format;
} LumoWaveFormat;
static_assert(sizeof(LumoWaveFormat) == 40, "wave format layout");

// A wave header: 48 bytes, the flags changed by the device as it plays the header.
typedef struct LumoWaveHeader {
    uint8_t *data;
    uint32_t length;
    uint32_t bytes_recorded;
    uintptr_t user;
    volatile uint32_t flags;
    uint32_t loops;
    struct LumoWaveHeader *next;
    uintptr_t reserved;
} LumoWaveHeader;
static_assert(sizeof(LumoWaveHeader) == 48, "wave header layout");

typedef struct LumoWaveOutCaps {
    uint16_t manufacturer;
    uint16_t product;
    uint32_t driver_version;
    char product_name[32];
    uint32_t formats;
    uint16_t channels;
    uint16_t reserved;
    uint32_t support;
} LumoWaveOutCaps;

// (device, message, instance, first parameter, second parameter); WOM_DONE passes the header first.
typedef void (*LumoWaveCallback)(void *device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                 uintptr_t param2);

// Each returns LUMO_MM_OK or an error code. One stream may be open at a time.
int32_t lumo_wave_out_open(void **device, int32_t device_id, const LumoWaveFormat *format, LumoWaveCallback callback,
                           uintptr_t instance);
int32_t lumo_wave_out_get_caps(int32_t device_id, LumoWaveOutCaps *caps);
int32_t lumo_wave_out_prepare(void *device, LumoWaveHeader *header);
int32_t lumo_wave_out_unprepare(void *device, LumoWaveHeader *header);
int32_t lumo_wave_out_write(void *device, LumoWaveHeader *header);
int32_t lumo_wave_out_pause(void *device);
int32_t lumo_wave_out_restart(void *device);
// Marks every queued header done and reports each; the stream stays open at position 0.
int32_t lumo_wave_out_reset(void *device);
// Refused while headers are queued; no callback follows a close.
int32_t lumo_wave_out_close(void *device);

// ---- DirectSound face ----

enum {
    LUMO_DS_OK = 0,
    LUMO_DSCAPS_EMULDRIVER = 0x20,
    LUMO_DSSCL_PRIORITY = 2,
    LUMO_DSBCAPS_PRIMARYBUFFER = 0x1,
    LUMO_DSBCAPS_CTRL3D = 0x10,
    LUMO_DSBCAPS_GLOBALFOCUS = 0x8000,
    LUMO_DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
    LUMO_DSBPLAY_LOOPING = 0x1,
    LUMO_DSBLOCK_ENTIREBUFFER = 0x2
};
#define LUMO_DSERR_BUFFERLOST ((int32_t)0x88780096u)
#define LUMO_DSERR_GENERIC ((int32_t)0x80004005u)
#define LUMO_DSERR_INVALIDPARAM ((int32_t)0x80070057u)

typedef struct LumoDsDevice LumoDsDevice;
typedef struct LumoDsBuffer LumoDsBuffer;

typedef struct LumoDsCaps {
    uint32_t size;
    uint32_t flags;
} LumoDsCaps;

// A buffer description: 24 bytes as the driver fills it.
typedef struct LumoDsBufferDesc {
    uint32_t size;
    uint32_t flags;
    uint32_t buffer_bytes;
    uint32_t reserved;
    const LumoWaveFormat *format;
} LumoDsBufferDesc;
static_assert(sizeof(LumoDsBufferDesc) == 24, "buffer description layout");

// The two entries that the DirectSound library exports.
typedef int32_t (*LumoDsCreateFunction)(const LumoAudioGuid *guid, LumoDsDevice **device, void *outer);
typedef int32_t (*LumoDsEnumerateFunction)(void *callback, void *context);

// The library that carries DirectSound loads only by the full path of the system directory's file.
void *lumo_ds_library_load(const char *path);
void *lumo_ds_library_symbol(void *library, const char *name);
void lumo_ds_library_free(void *library);
// The system's error mode (the open-file error box is off with 0x8000); returns the previous mode.
uint32_t lumo_set_error_mode(uint32_t mode);
// Text for an attached debugger.
void lumo_debug_output(const char *text);

int32_t lumo_ds_get_caps(LumoDsDevice *device, LumoDsCaps *caps);
int32_t lumo_ds_set_cooperative_level(LumoDsDevice *device, void *window, uint32_t level);
int32_t lumo_ds_create_buffer(LumoDsDevice *device, const LumoDsBufferDesc *desc, LumoDsBuffer **buffer);
uint32_t lumo_ds_release(LumoDsDevice *device);
int32_t lumo_ds_buffer_play(LumoDsBuffer *buffer, uint32_t flags);
int32_t lumo_ds_buffer_stop(LumoDsBuffer *buffer);
int32_t lumo_ds_buffer_get_position(LumoDsBuffer *buffer, uint32_t *play, uint32_t *write);
int32_t lumo_ds_buffer_set_position(LumoDsBuffer *buffer, uint32_t play);
// Locks bytes from offset (the whole buffer with LUMO_DSBLOCK_ENTIREBUFFER): one or two pieces.
int32_t lumo_ds_buffer_lock(LumoDsBuffer *buffer, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                            void **second, uint32_t *second_bytes, uint32_t flags);
int32_t lumo_ds_buffer_unlock(LumoDsBuffer *buffer, void *first, uint32_t first_bytes, void *second,
                              uint32_t second_bytes);
int32_t lumo_ds_buffer_restore(LumoDsBuffer *buffer);
// With a null format only the size is given.
int32_t lumo_ds_buffer_get_format(LumoDsBuffer *buffer, LumoWaveFormat *format, uint32_t capacity, uint32_t *size);
uint32_t lumo_ds_buffer_release(LumoDsBuffer *buffer);

// Test views of the DirectSound device: whether the device reports an emulated driver, the cursors of
// every secondary buffer frozen (1) or moving again (0; buffers made later always move), and the state of
// the newest secondary buffer (0 when none).
void lumo_audio_device_ds_set_emulated(int32_t emulated);
void lumo_audio_device_ds_freeze(int32_t frozen);
typedef struct LumoDsBufferView {
    int32_t exists;
    int32_t playing;
    int32_t looping;
    uint32_t flags;
    uint32_t bytes;
    uint32_t play;
    uint32_t write;
    const uint8_t *memory;
    LumoWaveFormat format;
} LumoDsBufferView;
void lumo_audio_device_ds_view(LumoDsBufferView *view);
// The number of DirectSound objects (devices and buffers) and libraries still held.
int32_t lumo_audio_device_ds_objects(void);

// ---- windows ----

typedef struct LumoWindowInfo {
    void *handle;
    uint32_t process;
    void *instance;
    int32_t child;
} LumoWindowInfo;
// Replaces the top-level windows (in Z order), the active and the foreground window. The process of this
// program is 1 and its main module's instance 0x400000. By default there is no window of this process and
// the foreground window belongs to another one.
void lumo_windows_set(const LumoWindowInfo *windows, uint32_t count, void *active, void *foreground);
// Calls back for each top-level window in Z order until the callback answers 0.
void lumo_enum_windows(int32_t (*callback)(void *window, void *context), void *context);
uint32_t lumo_window_process(void *window);
void *lumo_window_instance(void *window);
int32_t lumo_window_is_child(void *window);
uint32_t lumo_current_process(void);
void *lumo_main_module_instance(void);
void *lumo_active_window(void);
void *lumo_foreground_window(void);

#endif
