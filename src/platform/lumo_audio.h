// Audio output: the contract between the sound system and an output driver, and the two drivers of this
// platform layer (WaveOut in lumo_audio_waveout.cpp, DirectSound in lumo_audio_directsound.cpp). Both play
// 16-bit PCM; the sound system writes one block at a time under its own lock.
#ifndef LUMO_AUDIO_H
#define LUMO_AUDIO_H

#include <stdint.h>

enum {
    LUMO_AUDIO_DRIVER_STATE_SIZE = 512,
    // Query codes of slot 8, and the driver kinds that code 5000 gives.
    LUMO_AUDIO_QUERY_KIND = 5000,
    LUMO_AUDIO_QUERY_NAME = 5001,
    LUMO_AUDIO_QUERY_DEVICE = 5007,     // DirectSound: the device object
    LUMO_AUDIO_QUERY_PRIMARY = 5008,    // DirectSound: the primary buffer
    LUMO_AUDIO_QUERY_WINDOW = 5009,     // DirectSound: sets (argument not null) and gives the window
    LUMO_AUDIO_QUERY_EMULATED = 5010,   // DirectSound: 1 for an emulated driver
    LUMO_AUDIO_KIND_WAVEOUT = 2,
    LUMO_AUDIO_KIND_DIRECTSOUND = 3
};

// The output driver record, filled by a driver's open function (which zeroes it first). Every operation
// takes the record first.
typedef struct LumoAudioDriver LumoAudioDriver;
struct LumoAudioDriver {
    const char *error_text;                                                    // set when an operation fails
    void (*set_buffer)(LumoAudioDriver *driver, void *memory);                 // 1: keeps buffer_bytes_wanted
    int32_t (*ready_bytes)(LumoAudioDriver *driver);                           // 2: 0 below one block
    int32_t (*set_paused)(LumoAudioDriver *driver, int32_t paused);            // 3
    int32_t (*reopen)(LumoAudioDriver *driver, int32_t open);                  // 4: the sound system never calls it
    int32_t (*close)(LumoAudioDriver *driver);                                 // 5
    int32_t (*lock)(LumoAudioDriver *driver, void **out, uint32_t bytes);      // 6: at most one block
    int32_t (*submit)(LumoAudioDriver *driver);                                // 7
    uint64_t (*query)(LumoAudioDriver *driver, int32_t code, void *argument);  // 8
    void *buffer;                  // stored by slot 1
    uint32_t buffer_bytes_wanted;  // 16-byte aligned memory the driver wants through slot 1
    alignas(16) uint8_t state[LUMO_AUDIO_DRIVER_STATE_SIZE];  // the driver's own
};

// A driver's open function: (driver, buffer time in ms, sample rate, channels, block bytes, device choice
// or null); non-zero on success.
typedef int32_t (*LumoAudioDriverOpen)(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate,
                                       int32_t channels, int32_t block_bytes, const void *device);

// A device identifier: 16 bytes in the layout of a GUID.
typedef struct LumoAudioGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
} LumoAudioGuid;

// The DirectSound device choice of an open: the device (null: the default device) and the window for the
// cooperative level (null: the process's window).
typedef struct LumoAudioDeviceChoice {
    const LumoAudioGuid *guid;
    void *window;
} LumoAudioDeviceChoice;

// Slot 1 of both drivers: keeps the memory.
void lumo_audio_set_buffer(LumoAudioDriver *driver, void *memory);

// The 16-bit PCM format of both drivers: plain for 1 or 2 channels, extensible with the speaker mask for
// 4, 6, 7, 8 or 9; 0 for any other channel count.
struct LumoWaveFormat;
int32_t lumo_audio_wave_format(struct LumoWaveFormat *format, int32_t sample_rate, int32_t channels);

// WaveOut: a ring of fixed-length chunks sent to the device as wave headers.
int32_t lumo_waveout_open(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate, int32_t channels,
                          int32_t block_bytes, const void *device);

// The ring of an open WaveOut driver: chunk count, chunk bytes, chunks at the device, fill position.
typedef struct LumoWaveOutRing {
    uint32_t chunk_count, chunk_bytes;
    int32_t in_flight;
    uint32_t fill, current;
} LumoWaveOutRing;
void lumo_waveout_ring(LumoAudioDriver *driver, LumoWaveOutRing *ring);

// DirectSound: a looping secondary buffer that holds the whole buffer time. The defaults are the device
// and window that opens without a device choice use.
int32_t lumo_directsound_open(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate, int32_t channels,
                              int32_t block_bytes, const void *device);
void lumo_directsound_set_defaults(const LumoAudioGuid *guid, void *window);
// The write position of an open DirectSound driver and whether its first block went out.
uint32_t lumo_directsound_write_position(LumoAudioDriver *driver, uint32_t *started);
// The window of this process that the cooperative level is set for when none is given.
void *lumo_find_process_window(void);

#endif
