// The audio output of the Windows build: the faces of lumo_audio_device.h that the two drivers call, over
// the system itself. The wave-out face is winmm's waveOut functions on the same records; the DirectSound
// face calls the interfaces of the objects that DSOUND.DLL (loaded by the driver, by full path) makes;
// the window queries are user32's. The system's output cannot be captured: the device controls that the
// virtual device of other platforms offers do nothing here.
// Implements: the wave-out face, the DirectSound face, library loading, the error mode, debugger output,
// the window queries and the inert device controls.
#include "lumo_audio_device.h"
#include "lumo_platform.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#include <string.h>

// The face's records are the system's own.
static_assert(sizeof(LumoWaveHeader) == sizeof(WAVEHDR) && offsetof(LumoWaveHeader, flags) == offsetof(WAVEHDR, dwFlags) &&
                  offsetof(LumoWaveHeader, user) == offsetof(WAVEHDR, dwUser) &&
                  offsetof(LumoWaveHeader, next) == offsetof(WAVEHDR, lpNext),
              "wave header layout");
static_assert(sizeof(LumoWaveFormat) == sizeof(WAVEFORMATEXTENSIBLE) &&
                  offsetof(LumoWaveFormat, channel_mask) == offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) &&
                  offsetof(LumoWaveFormat, sub_format) == offsetof(WAVEFORMATEXTENSIBLE, SubFormat),
              "wave format layout");
static_assert(sizeof(LumoWaveOutCaps) == sizeof(WAVEOUTCAPSA) && offsetof(LumoWaveOutCaps, formats) == offsetof(WAVEOUTCAPSA, dwFormats),
              "wave-out capabilities layout");
static_assert(sizeof(LumoDsBufferDesc) == sizeof(DSBUFFERDESC1) && offsetof(LumoDsBufferDesc, format) == offsetof(DSBUFFERDESC1, lpwfxFormat),
              "buffer description layout");
static_assert(sizeof(LumoAudioGuid) == sizeof(GUID), "device identifier layout");
static_assert(LUMO_MM_STILL_PLAYING == WAVERR_STILLPLAYING && LUMO_MM_UNPREPARED == WAVERR_UNPREPARED &&
                  LUMO_WOM_DONE == WOM_DONE && LUMO_WHDR_DONE == WHDR_DONE,
              "the system's codes are the face's");

// ---- the device controls: no virtual device here ----

void lumo_audio_device_set_manual_clock(int32_t) {}
int32_t lumo_audio_device_manual_clock(void) { return 0; }
int32_t lumo_audio_device_manual_time_ms(uint32_t *) { return 0; }
void lumo_audio_device_set_sink(LumoAudioSink, void *) {}
void lumo_audio_device_advance(uint32_t) {}
uint32_t lumo_audio_device_queued_frames(void) { return 0; }

// ---- wave-out face ----

// The headers each open stream has prepared and not released. A stream is closed only after those are
// unprepared, since the device may hold resources for them (the wave mapper converts through them) that
// nothing else would give back.
enum { STREAM_LIMIT = 4, PREPARED_LIMIT = 32 };
typedef struct WaveStream {
    HWAVEOUT handle;
    LumoWaveHeader *prepared[PREPARED_LIMIT];
} WaveStream;

static WaveStream g_streams[STREAM_LIMIT];
static SRWLOCK g_streams_lock = SRWLOCK_INIT;

static WaveStream *stream_of(HWAVEOUT handle) {
    for (int32_t i = 0; i < STREAM_LIMIT; i++)
        if (g_streams[i].handle == handle) return &g_streams[i];
    return nullptr;
}

static void note_prepared(HWAVEOUT handle, LumoWaveHeader *header, int32_t prepared) {
    AcquireSRWLockExclusive(&g_streams_lock);
    WaveStream *s = stream_of(handle);
    for (int32_t i = 0; s != nullptr && i < PREPARED_LIMIT; i++) {
        if (prepared ? s->prepared[i] == nullptr : s->prepared[i] == header) {
            s->prepared[i] = prepared ? header : nullptr;
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_streams_lock);
}

// The device's callback has the face's signature: on x64 the two calling conventions are one.
int32_t lumo_wave_out_open(void **device, int32_t device_id, const LumoWaveFormat *format, LumoWaveCallback callback,
                           uintptr_t instance) {
    HWAVEOUT handle = nullptr;
    MMRESULT result = waveOutOpen(&handle, (UINT)device_id, (const WAVEFORMATEX *)format, (DWORD_PTR)callback,
                                  instance, CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) return (int32_t)result;
    AcquireSRWLockExclusive(&g_streams_lock);
    WaveStream *s = stream_of(nullptr);
    if (s != nullptr) {
        memset(s, 0, sizeof *s);
        s->handle = handle;
    }
    ReleaseSRWLockExclusive(&g_streams_lock);
    if (s == nullptr) {
        waveOutClose(handle);
        return LUMO_MM_ALLOCATED;
    }
    *device = handle;
    return LUMO_MM_OK;
}

int32_t lumo_wave_out_get_caps(int32_t device_id, LumoWaveOutCaps *caps) {
    return (int32_t)waveOutGetDevCapsA((UINT_PTR)(UINT)device_id, (LPWAVEOUTCAPSA)caps, sizeof(WAVEOUTCAPSA));
}

int32_t lumo_wave_out_prepare(void *device, LumoWaveHeader *header) {
    MMRESULT result = waveOutPrepareHeader((HWAVEOUT)device, (LPWAVEHDR)header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) note_prepared((HWAVEOUT)device, header, 1);
    return (int32_t)result;
}

int32_t lumo_wave_out_unprepare(void *device, LumoWaveHeader *header) {
    MMRESULT result = waveOutUnprepareHeader((HWAVEOUT)device, (LPWAVEHDR)header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) note_prepared((HWAVEOUT)device, header, 0);
    return (int32_t)result;
}

int32_t lumo_wave_out_write(void *device, LumoWaveHeader *header) {
    return (int32_t)waveOutWrite((HWAVEOUT)device, (LPWAVEHDR)header, sizeof(WAVEHDR));
}

int32_t lumo_wave_out_pause(void *device) { return (int32_t)waveOutPause((HWAVEOUT)device); }

int32_t lumo_wave_out_restart(void *device) { return (int32_t)waveOutRestart((HWAVEOUT)device); }

int32_t lumo_wave_out_reset(void *device) { return (int32_t)waveOutReset((HWAVEOUT)device); }

// Returns every header still queued, unprepares what the stream prepared and closes it. Once the close
// succeeded the device sends no further callback, so that none can reach a driver record reused since.
int32_t lumo_wave_out_close(void *device) {
    HWAVEOUT handle = (HWAVEOUT)device;
    waveOutReset(handle);
    LumoWaveHeader *prepared[PREPARED_LIMIT];
    AcquireSRWLockExclusive(&g_streams_lock);
    WaveStream *s = stream_of(handle);
    if (s != nullptr) memcpy(prepared, s->prepared, sizeof prepared);
    else memset(prepared, 0, sizeof prepared);
    ReleaseSRWLockExclusive(&g_streams_lock);
    for (int32_t i = 0; i < PREPARED_LIMIT; i++)
        if (prepared[i] != nullptr) lumo_wave_out_unprepare(device, prepared[i]);
    MMRESULT result = waveOutClose(handle);
    if (result == MMSYSERR_NOERROR) {
        AcquireSRWLockExclusive(&g_streams_lock);
        if (s != nullptr) memset(s, 0, sizeof *s);
        ReleaseSRWLockExclusive(&g_streams_lock);
    }
    return (int32_t)result;
}

// ---- DirectSound face ----

void *lumo_ds_library_load(const char *path) { return lumo_library_load(path); }

void *lumo_ds_library_symbol(void *library, const char *name) { return lumo_library_symbol(library, name); }

void lumo_ds_library_free(void *library) { lumo_library_free(library); }

uint32_t lumo_set_error_mode(uint32_t mode) { return SetErrorMode(mode); }

void lumo_debug_output(const char *text) { OutputDebugStringA(text != nullptr ? text : ""); }

static IDirectSound *device_of(LumoDsDevice *device) { return (IDirectSound *)(void *)device; }
static IDirectSoundBuffer *buffer_of(LumoDsBuffer *buffer) { return (IDirectSoundBuffer *)(void *)buffer; }

int32_t lumo_ds_get_caps(LumoDsDevice *device, LumoDsCaps *caps) {
    DSCAPS system;
    memset(&system, 0, sizeof system);
    system.dwSize = sizeof system;
    HRESULT result = device_of(device)->GetCaps(&system);
    if (SUCCEEDED(result)) caps->flags = system.dwFlags;
    return (int32_t)result;
}

int32_t lumo_ds_set_cooperative_level(LumoDsDevice *device, void *window, uint32_t level) {
    return (int32_t)device_of(device)->SetCooperativeLevel((HWND)window, level);
}

int32_t lumo_ds_create_buffer(LumoDsDevice *device, const LumoDsBufferDesc *desc, LumoDsBuffer **buffer) {
    IDirectSoundBuffer *made = nullptr;
    HRESULT result = device_of(device)->CreateSoundBuffer((LPCDSBUFFERDESC)(const void *)desc, &made, nullptr);
    *buffer = SUCCEEDED(result) ? (LumoDsBuffer *)(void *)made : nullptr;
    return (int32_t)result;
}

uint32_t lumo_ds_release(LumoDsDevice *device) { return device_of(device)->Release(); }

int32_t lumo_ds_buffer_play(LumoDsBuffer *buffer, uint32_t flags) { return (int32_t)buffer_of(buffer)->Play(0, 0, flags); }

int32_t lumo_ds_buffer_stop(LumoDsBuffer *buffer) { return (int32_t)buffer_of(buffer)->Stop(); }

int32_t lumo_ds_buffer_get_position(LumoDsBuffer *buffer, uint32_t *play, uint32_t *write) {
    DWORD p = 0, w = 0;
    HRESULT result = buffer_of(buffer)->GetCurrentPosition(&p, &w);
    *play = p;
    *write = w;
    return (int32_t)result;
}

int32_t lumo_ds_buffer_set_position(LumoDsBuffer *buffer, uint32_t play) {
    return (int32_t)buffer_of(buffer)->SetCurrentPosition(play);
}

int32_t lumo_ds_buffer_lock(LumoDsBuffer *buffer, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                            void **second, uint32_t *second_bytes, uint32_t flags) {
    DWORD n1 = 0, n2 = 0;
    void *p2 = nullptr;
    HRESULT result = buffer_of(buffer)->Lock(offset, bytes, first, &n1, second != nullptr ? &p2 : nullptr,
                                             second != nullptr ? &n2 : nullptr, flags);
    *first_bytes = n1;
    if (second != nullptr) *second = p2;
    if (second_bytes != nullptr) *second_bytes = n2;
    return (int32_t)result;
}

int32_t lumo_ds_buffer_unlock(LumoDsBuffer *buffer, void *first, uint32_t first_bytes, void *second,
                              uint32_t second_bytes) {
    return (int32_t)buffer_of(buffer)->Unlock(first, first_bytes, second, second_bytes);
}

int32_t lumo_ds_buffer_restore(LumoDsBuffer *buffer) { return (int32_t)buffer_of(buffer)->Restore(); }

int32_t lumo_ds_buffer_get_format(LumoDsBuffer *buffer, LumoWaveFormat *format, uint32_t capacity, uint32_t *size) {
    DWORD written = 0;
    HRESULT result = buffer_of(buffer)->GetFormat((LPWAVEFORMATEX)format, capacity, &written);
    if (size != nullptr) *size = written;
    return (int32_t)result;
}

uint32_t lumo_ds_buffer_release(LumoDsBuffer *buffer) { return buffer_of(buffer)->Release(); }

// ---- windows ----

typedef struct WindowWalk {
    int32_t (*callback)(void *window, void *context);
    void *context;
} WindowWalk;

static BOOL CALLBACK visit_window(HWND window, LPARAM parameter) {
    WindowWalk *walk = (WindowWalk *)parameter;
    return walk->callback(window, walk->context) != 0;
}

void lumo_enum_windows(int32_t (*callback)(void *window, void *context), void *context) {
    WindowWalk walk = {callback, context};
    EnumWindows(visit_window, (LPARAM)&walk);
}

uint32_t lumo_window_process(void *window) {
    DWORD process = 0;
    GetWindowThreadProcessId((HWND)window, &process);
    return process;
}

void *lumo_window_instance(void *window) { return (void *)GetWindowLongPtrW((HWND)window, GWLP_HINSTANCE); }

int32_t lumo_window_is_child(void *window) { return (GetWindowLongW((HWND)window, GWL_STYLE) & WS_CHILD) != 0; }

uint32_t lumo_current_process(void) { return GetCurrentProcessId(); }

void *lumo_main_module_instance(void) { return GetModuleHandleW(nullptr); }

void *lumo_active_window(void) { return GetActiveWindow(); }

void *lumo_foreground_window(void) { return GetForegroundWindow(); }
