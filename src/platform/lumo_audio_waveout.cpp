// The WaveOut output driver: the mixer's blocks go into a ring of fixed-length chunks, each sent to the
// device as one wave header once full; a device callback counts the chunks that come back.
// Implements: lumo_waveout_open and the eight driver slots, the shared slot 1 (lumo_audio_set_buffer) and
// the wave format that both drivers build.
#include "lumo_audio.h"
#include "lumo_audio_device.h"
#include "lumo_platform.h"

#include <string.h>

enum { HEADER_BYTES = 48, CHUNK_LIMIT = 24, MIN_CHUNK_MS = 16 };

typedef struct WaveOutState {
    uint8_t channels;
    uint8_t paused;
    uint8_t open;
    uint16_t sample_rate;
    uint32_t chunk_count;
    uint32_t chunk_bytes;
    uint32_t block_bytes;  // the largest lock accepted
    uint32_t buffer_ms;
    uint32_t fill;         // bytes written since the start of the ring
    int32_t next_release;  // the oldest chunk whose header may still be prepared
    uint32_t current;      // the chunk being filled
    volatile uint32_t in_flight;  // sent and not yet returned; lowered by the device callback
    void *device;
    char name[64];
} WaveOutState;
static_assert(sizeof(WaveOutState) <= LUMO_AUDIO_DRIVER_STATE_SIZE, "WaveOut state fits the driver record");

static WaveOutState *state_of(LumoAudioDriver *driver) { return (WaveOutState *)driver->state; }

static LumoWaveHeader *header_at(LumoAudioDriver *driver, uint32_t chunk) {
    return (LumoWaveHeader *)((uint8_t *)driver->buffer + (size_t)chunk * HEADER_BYTES);
}

static uint8_t *audio_area(LumoAudioDriver *driver) {
    return (uint8_t *)driver->buffer + (size_t)state_of(driver)->chunk_count * HEADER_BYTES;
}

static int32_t in_flight(WaveOutState *s) { return (int32_t)lumo_atomic_load32(&s->in_flight); }

static uint32_t oldest_in_flight(WaveOutState *s) {
    int32_t oldest = (int32_t)s->current - in_flight(s);
    if (oldest < 0) oldest += (int32_t)s->chunk_count;
    return (uint32_t)oldest;
}

// ---- shared with the DirectSound driver ----

void lumo_audio_set_buffer(LumoAudioDriver *driver, void *memory) { driver->buffer = memory; }

int32_t lumo_audio_wave_format(LumoWaveFormat *format, int32_t sample_rate, int32_t channels) {
    static const struct {
        int32_t channels;
        uint32_t mask;
    } k_masks[] = {{1, 0x1}, {2, 0x3}, {4, 0x33}, {6, 0x3F}, {7, 0x13F}, {8, 0x63F}, {9, 0x73F}};
    static const LumoAudioGuid k_pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    memset(format, 0, sizeof *format);
    uint32_t mask = 0;
    for (size_t i = 0; i < sizeof k_masks / sizeof k_masks[0]; i++)
        if (k_masks[i].channels == channels) mask = k_masks[i].mask;
    if (mask == 0 || sample_rate <= 0) return 0;
    format->channels = (uint16_t)channels;
    format->samples_per_second = (uint32_t)sample_rate;
    format->bits_per_sample = 16;
    format->block_align = (uint16_t)(channels * 2);
    format->average_bytes_per_second = (uint32_t)sample_rate * (uint32_t)channels * 2;
    if (channels <= 2) {
        format->format_tag = LUMO_WAVE_FORMAT_PCM;
    } else {
        format->format_tag = LUMO_WAVE_FORMAT_EXTENSIBLE;
        format->extra_size = 22;
        format->valid_bits = 16;
        format->channel_mask = mask;
        format->sub_format = k_pcm;
    }
    return 1;
}

// ---- the device callback ----

static void lumo_waveout_done_callback(void *device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                       uintptr_t param2) {
    (void)device;
    (void)param1;
    (void)param2;
    if (message != LUMO_WOM_DONE) return;
    LumoAudioDriver *driver = (LumoAudioDriver *)instance;
    lumo_atomic_add32(&state_of(driver)->in_flight, -1);
}

// ---- slots ----

// Bytes that may be written at the fill position without reaching a chunk still at the device: up to the
// oldest chunk in flight when it lies ahead in the ring, else up to the ring's end and its spill room.
static uint32_t writable_room(WaveOutState *s) {
    uint32_t end = s->chunk_count * s->chunk_bytes + s->block_bytes;
    if (in_flight(s) > 0) {
        uint32_t oldest = oldest_in_flight(s);
        if (oldest > s->current) end = oldest * s->chunk_bytes;
    }
    return end > s->fill ? end - s->fill : 0;
}

static int32_t lumo_waveout_ready_bytes(LumoAudioDriver *driver) {
    WaveOutState *s = state_of(driver);
    if (!s->open || in_flight(s) >= (int32_t)s->chunk_count) return 0;
    uint32_t oldest = oldest_in_flight(s);
    for (uint32_t i = (uint32_t)s->next_release; i != oldest; i = (i + 1) % s->chunk_count)
        if (!(lumo_atomic_load32(&header_at(driver, i)->flags) & LUMO_WHDR_DONE)) return 0;
    if (writable_room(s) < s->block_bytes) return 0;
    // What the chunk being filled holds is not at the device yet, so it still counts as room: the mixer
    // then always completes the chunk, whatever its refill threshold.
    return (int32_t)(((int32_t)s->chunk_count - in_flight(s)) * (int32_t)s->chunk_bytes);
}

static int32_t lumo_waveout_set_paused(LumoAudioDriver *driver, int32_t paused) {
    WaveOutState *s = state_of(driver);
    if (paused) lumo_wave_out_pause(s->device);
    else lumo_wave_out_restart(s->device);
    s->paused = paused != 0;
    return 1;
}

static int32_t lumo_waveout_close(LumoAudioDriver *driver) {
    WaveOutState *s = state_of(driver);
    if (s->open) {
        lumo_wave_out_reset(s->device);
        lumo_wave_out_close(s->device);
        s->open = 0;
    }
    return 1;
}

static int32_t lumo_waveout_reopen(LumoAudioDriver *driver, int32_t open) {
    WaveOutState *s = state_of(driver);
    if (!open) {
        if (!s->open) return 0;
        return lumo_waveout_close(driver);
    }
    if (s->open) return 0;
    void *buffer = driver->buffer;
    int32_t result = lumo_waveout_open(driver, s->buffer_ms, s->sample_rate, s->channels, (int32_t)s->block_bytes,
                                       nullptr);
    driver->buffer = buffer;
    return result;
}

static int32_t lumo_waveout_lock(LumoAudioDriver *driver, void **out, uint32_t bytes) {
    WaveOutState *s = state_of(driver);
    if (bytes > s->block_bytes) {
        driver->error_text = "Invalid lock size.";
        return 0;
    }
    // A lock past the room would write into a chunk at the device or past the buffer.
    if (bytes > writable_room(s)) {
        driver->error_text = "Invalid lock - check GetReadyBytes().";
        return 0;
    }
    *out = audio_area(driver) + s->fill;
    s->fill += bytes;
    return 1;
}

static int32_t lumo_waveout_submit(LumoAudioDriver *driver) {
    WaveOutState *s = state_of(driver);
    if (in_flight(s) >= (int32_t)s->chunk_count) {
        driver->error_text = "Invalid lock - check GetReadyBytes().";
        return 0;
    }
    uint32_t oldest = oldest_in_flight(s);
    while ((uint32_t)s->next_release != oldest) {
        lumo_wave_out_unprepare(s->device, header_at(driver, (uint32_t)s->next_release));
        s->next_release = (int32_t)(((uint32_t)s->next_release + 1) % s->chunk_count);
    }
    uint32_t held = s->fill - s->current * s->chunk_bytes;
    if (held < s->chunk_bytes) return 0;  // the chunk is not full: nothing is sent yet
    uint32_t length = s->current == s->chunk_count - 1 ? held : s->chunk_bytes;
    if (s->fill % ((uint32_t)s->channels * 2) != 0) {
        driver->error_text = "Invalid byte count submitted to hw layer.";
        return 0;
    }
    LumoWaveHeader *header = header_at(driver, s->current);
    memset(header, 0, sizeof *header);
    header->data = audio_area(driver) + (size_t)s->current * s->chunk_bytes;
    header->length = length;
    if (lumo_wave_out_prepare(s->device, header) != LUMO_MM_OK) {
        driver->error_text = "Failed to send a chunk to the device.";
        return 0;
    }
    if (lumo_wave_out_write(s->device, header) != LUMO_MM_OK) {
        // Not at the device: the chunk stays current and is sent again by the next submit.
        lumo_wave_out_unprepare(s->device, header);
        driver->error_text = "Failed to send a chunk to the device.";
        return 0;
    }
    s->current++;
    lumo_atomic_add32(&s->in_flight, 1);
    if (s->current == s->chunk_count) {
        s->current = 0;
        s->fill = 0;
    }
    return 1;
}

static uint64_t lumo_waveout_query(LumoAudioDriver *driver, int32_t code, void *argument) {
    (void)argument;
    if (code == LUMO_AUDIO_QUERY_KIND) return LUMO_AUDIO_KIND_WAVEOUT;
    if (code == LUMO_AUDIO_QUERY_NAME) return (uint64_t)(uintptr_t)state_of(driver)->name;
    return 0;
}

void lumo_waveout_ring(LumoAudioDriver *driver, LumoWaveOutRing *ring) {
    WaveOutState *s = state_of(driver);
    ring->chunk_count = s->chunk_count;
    ring->chunk_bytes = s->chunk_bytes;
    ring->in_flight = in_flight(s);
    ring->fill = s->fill;
    ring->current = s->current;
}

// ---- open ----

// Chunks of at least 16 ms (longer when 24 would not hold the buffer time), and always two of them, so that
// one is at the device while the other is filled. A chunk holds whole blocks: it is then full exactly when
// the mixer's last block for it is written, and goes out at once. The ring holds at least the buffer time
// less one block, more than the mixer ever waits for (its refill threshold).
static void size_ring(WaveOutState *s, uint32_t buffer_ms, uint32_t rate, uint32_t channels) {
    uint32_t chunk_ms = (buffer_ms + CHUNK_LIMIT - 1) / CHUNK_LIMIT;
    if (chunk_ms < MIN_CHUNK_MS) chunk_ms = MIN_CHUNK_MS;
    uint32_t count = (buffer_ms + chunk_ms - 1) / chunk_ms;
    s->chunk_count = count < 2 ? 2u : count > CHUNK_LIMIT ? (uint32_t)CHUNK_LIMIT : count;
    uint32_t frame_bytes = channels * 2;
    uint64_t frames = (uint64_t)rate * chunk_ms / 1000;
    if (s->block_bytes > 0 && s->block_bytes % frame_bytes == 0) {
        uint64_t block_frames = s->block_bytes / frame_bytes;
        uint64_t ring = (uint64_t)rate * buffer_ms / 1000;
        ring = ring > block_frames ? ring - block_frames : 0;
        uint64_t blocks = (ring + s->chunk_count * block_frames - 1) / (s->chunk_count * block_frames);
        frames = (blocks > 0 ? blocks : 1) * block_frames;
    }
    s->chunk_bytes = frames > 0 ? (uint32_t)(frames * frame_bytes) : frame_bytes;
}

int32_t lumo_waveout_open(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate, int32_t channels,
                          int32_t block_bytes, const void *device) {
    (void)device;
    memset(driver, 0, sizeof *driver);
    WaveOutState *s = state_of(driver);
    driver->set_buffer = lumo_audio_set_buffer;
    driver->ready_bytes = lumo_waveout_ready_bytes;
    driver->set_paused = lumo_waveout_set_paused;
    driver->reopen = lumo_waveout_reopen;
    driver->close = lumo_waveout_close;
    driver->lock = lumo_waveout_lock;
    driver->submit = lumo_waveout_submit;
    driver->query = lumo_waveout_query;
    s->channels = (uint8_t)channels;
    s->open = 1;
    s->paused = 1;
    s->sample_rate = (uint16_t)sample_rate;
    s->block_bytes = (uint32_t)block_bytes;
    s->buffer_ms = buffer_ms;
    size_ring(s, buffer_ms, (uint32_t)sample_rate, (uint32_t)channels);
    driver->buffer_bytes_wanted = (s->chunk_bytes + HEADER_BYTES) * s->chunk_count + s->block_bytes;

    LumoWaveFormat format;
    if (!lumo_audio_wave_format(&format, sample_rate, channels)) {
        driver->error_text = "Invalid channel count.";
        return 0;
    }
    if (lumo_wave_out_open(&s->device, LUMO_WAVE_MAPPER, &format, lumo_waveout_done_callback, (uintptr_t)driver) !=
        LUMO_MM_OK) {
        s->open = 0;
        return 0;
    }
    LumoWaveOutCaps caps;
    const char *product = "";
    if (lumo_wave_out_get_caps(LUMO_WAVE_MAPPER, &caps) == LUMO_MM_OK) {
        caps.product_name[sizeof caps.product_name - 1] = 0;
        product = caps.product_name;
    }
    static const char prefix[] = "WaveOut - ";
    memcpy(s->name, prefix, sizeof prefix - 1);
    size_t room = sizeof s->name - (sizeof prefix - 1) - 1;
    size_t n = strlen(product);
    if (n > room) n = room;
    memcpy(s->name + sizeof prefix - 1, product, n);
    s->name[sizeof prefix - 1 + n] = 0;
    return 1;
}
