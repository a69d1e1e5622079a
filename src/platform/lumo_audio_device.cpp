// The virtual audio output device and its wave-out and DirectSound faces (see lumo_audio_device.h).
// Implements: the device clock (real time or advanced by hand) and the sink; the wave-out queue, its done
// flags and callbacks from the device thread; DirectSound device objects, primary and looping secondary
// buffers with moving cursors, lost buffers and frozen cursors; the DirectSound library as the system
// directory's file; the window queries; fault hooks and the call log.
// The device stands in for the operating system: it keeps its own state under one mutex and its memory
// outside the library's heaps, and runs one thread while a stream is open.
#include "lumo_audio_device.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "lumo_platform.h"

// Turns elapsed device frames into audio: the clock moves either from the monotonic time in
// real_time_catch_up or by hand in lumo_audio_device_advance, and both paths end in play_streams,
// which feeds due samples to the sink. Wave headers that finish playing become messages in a ring.
// The device thread delivers these with the mutex released, so a callback may call back into the
// device. The thread starts with the first open stream or DirectSound device and is joined when
// the last one closes, unless that close comes from a callback. The static helpers expect the
// caller to hold the mutex.
enum {
    // A write that finds this many headers queued fails with LUMO_MM_ERROR.
    WAVE_QUEUE_LIMIT = 64,
    // Messages posted while this many wait are dropped and not counted as queued.
    MESSAGE_LIMIT = 256,
    DS_OBJECT_LIMIT = 8,
    LOG_SIZE = 16384,
    // The device thread wakes at least this often in real time; 2000 us is about 88 frames at
    // 44,100 Hz.
    REAL_TIME_PERIOD_US = 2000,
    // How far the reported write cursor leads the play cursor of a playing buffer.
    DS_WRITE_GAP_MS = 10
};

// There is a single wave stream, so its address serves as the handle that is_wave_handle compares
// against.
#define WAVE_STREAM_HANDLE ((void *)&g_device.wave)

// State of the one wave-out stream. The queue borrows the caller's headers, so a header and its
// data must stay valid until its flags show it done.
typedef struct WaveStream {
    int32_t open;
    int32_t paused;
    LumoWaveFormat format;
    LumoWaveCallback callback;
    uintptr_t instance;
    LumoWaveHeader *queue[WAVE_QUEUE_LIMIT];
    // The queue is a ring: the header being played is at head and the next free slot at (head +
    // count) % 64. With head 62 and count 5 that is slot 3.
    uint32_t head, count;
    uint32_t offset;           // bytes of the head header already played
    uint64_t clock_base;       // device clock when the stream's own time started
    uint64_t frames_played;    // stream frames counted since then (played or paused over)
} WaveStream;

// One slot of the fixed device table. The slot's address is the object pointer the library's user
// gets.
struct LumoDsDevice {
    int32_t used;
    uint32_t cooperative_level;
    void *window;
};

// One slot of the buffer table, for both kinds. A primary buffer has no size, format or memory and
// its cursor does not move; a secondary one owns its sample memory.
struct LumoDsBuffer {
    int32_t used;
    int32_t primary;
    int32_t playing, looping;
    // Frozen keeps the cursor still while stream time goes on counting. Lost makes each lock fail
    // until a restore succeeds.
    int32_t frozen, lost;
    uint32_t flags;
    // A non-zero multiple of block_align for a secondary buffer, so wrapping a cursor at the end
    // does not split a frame; 0 for a primary one.
    uint32_t bytes;
    uint32_t block_align;
    uint32_t rate;
    uint32_t play;            // play cursor in bytes
    uint32_t write_end;       // end of the last unlocked bytes
    int32_t written;          // something was unlocked since the buffer was made
    uint64_t clock_base;
    uint64_t frames_played;
    uint64_t serial;          // creation order
    LumoWaveFormat format;
    // Allocated with the buffer and freed in lumo_ds_buffer_release; null for a primary buffer.
    uint8_t *memory;
};

// A callback waiting for the device thread. It carries its own copy of the callback and instance,
// so delivery does not depend on the stream record.
typedef struct Message {
    LumoWaveCallback callback;
    void *handle;
    uint32_t message;
    uintptr_t instance;
    uintptr_t param1;
} Message;

// An armed failure: let `after` tries pass, then fail `count` times. A count of 0 is off, and a
// negative one fails until it is changed or cleared.
typedef struct Fault {
    int32_t after;
    int32_t count;
} Fault;

// Guards the device state. It is a plain, non-recursive mutex, so code that already holds it must
// not call a function that locks it again.
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_wake = PTHREAD_COND_INITIALIZER;       // the device thread: messages, a change
static pthread_cond_t g_delivered = PTHREAD_COND_INITIALIZER;  // waiters for message delivery

// Static storage starts as zeros, which gives real-time mode, no sink, empty queues, free object
// slots and disarmed faults.
static struct {
    int32_t manual;
    uint64_t clock;            // frames at 44,100 Hz
    // Monotonic time of the last catch-up; 0 means no reading yet, so the next catch-up starts
    // from its own time and adds nothing.
    uint64_t real_last_ns;
    uint64_t real_remainder;   // ns x 44,100 not yet a whole frame
    LumoAudioSink sink;
    void *sink_user;
    WaveStream wave;
    LumoDsDevice devices[DS_OBJECT_LIMIT];
    LumoDsBuffer buffers[DS_OBJECT_LIMIT];
    int32_t ds_libraries;
    uint64_t ds_serial;
    int32_t emulated;
    uint32_t error_mode;
    Message messages[MESSAGE_LIMIT];
    // Ring of pending messages, addressed like the wave queue: oldest at head, next free slot at
    // head + count.
    uint32_t message_head, message_count;
    // Running totals that wait_delivered compares: a waiter notes the queued total and sleeps
    // until the delivered total reaches it.
    uint64_t messages_queued, messages_delivered;
    int32_t delivering;        // the thread is inside a callback
    int32_t streams;           // open wave streams and DirectSound devices
    int32_t thread_running, thread_stop;
    pthread_t thread;
    Fault faults[LUMO_AUDIO_FAULT_COUNT];
    char log[LOG_SIZE];
    uint32_t log_length;
    LumoWindowInfo windows[16];
    uint32_t window_count;
    void *active_window;
    void *foreground_window;
} g_device;

// 0 until the window list has been set or defaulted. The default foreground window is not null, so
// zeroed storage alone would give the wrong answer.
static int32_t g_windows_set;
// Foreground handle reported by default. The default window list is empty, so lumo_window_process
// gives 0 for it.
static void *const k_default_foreground = (void *)(uintptr_t)0x10010;

static void lock_device(void) { pthread_mutex_lock(&g_mutex); }
static void unlock_device(void) { pthread_mutex_unlock(&g_mutex); }

// The monotonic clock does not jump when the wall clock is set, so the difference of two readings
// can be used as elapsed time.
static uint64_t monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

// ---- log and faults (device locked) ----

static void log_line(const char *format, ...) {
    // Once the log is full, further lines are dropped; the text already there stays.
    if (g_device.log_length + 1 >= LOG_SIZE) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(g_device.log + g_device.log_length, LOG_SIZE - g_device.log_length - 1, format, args);
    va_end(args);
    if (n < 0) return;
    uint32_t end = g_device.log_length + (uint32_t)n;
    // vsnprintf returns the length the whole text would have had, so a cut line must be clamped.
    // At most end is 16382, which puts the newline there and the terminator in the last byte,
    // 16383.
    if (end >= LOG_SIZE - 2) end = LOG_SIZE - 2;
    g_device.log[end] = '\n';
    g_device.log[end + 1] = 0;
    g_device.log_length = end + 1;
}

// Pause in milliseconds before a fault is reported, for every kind of fault; 0 for none.
static uint32_t g_fault_delay_ms;

// Decides whether the current operation fails, and uses up one step of the armed fault. With after
// 2 and count 1 the first two tries pass, the third fails and later ones pass. Callers therefore
// ask once per operation, mostly after their argument checks, so that a refused call does not
// spend the fault.
static int32_t fault_hit(int32_t fault) {
    Fault *f = &g_device.faults[fault];
    if (f->count == 0) return 0;
    if (f->after > 0) {
        f->after--;
        return 0;
    }
    // A negative count is left as it is, so the fault keeps firing.
    if (f->count > 0) f->count--;
    // The sleep happens with the device locked, so it also holds up the device thread and other
    // calls that need the mutex.
    if (g_fault_delay_ms != 0) {
        // The nanosecond field must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
        struct timespec pause = {(time_t)(g_fault_delay_ms / 1000), (long)(g_fault_delay_ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return 1;
}

void lumo_audio_fault_delay(uint32_t ms) {
    lock_device();
    g_fault_delay_ms = ms;
    unlock_device();
}

// Replaces whatever was armed for this fault, including a partly used count. An unknown fault
// number is ignored.
void lumo_audio_fault_set(int32_t fault, int32_t after, int32_t count) {
    if (fault < 0 || fault >= LUMO_AUDIO_FAULT_COUNT) return;
    lock_device();
    g_device.faults[fault].after = after;
    g_device.faults[fault].count = count;
    unlock_device();
}

void lumo_audio_faults_clear(void) {
    lock_device();
    memset(g_device.faults, 0, sizeof g_device.faults);
    g_fault_delay_ms = 0;
    unlock_device();
}

// Hands out the live buffer, not a copy: the text grows with later calls and is emptied by
// lumo_audio_device_log_clear.
const char *lumo_audio_device_log(void) { return g_device.log; }

void lumo_audio_device_log_clear(void) {
    lock_device();
    g_device.log_length = 0;
    g_device.log[0] = 0;
    unlock_device();
}

// ---- playing (device locked) ----

static void sink_samples(const int16_t *samples, uint32_t frames, uint32_t channels) {
    // The sink runs with the device locked, on the device thread or on whichever thread moved the
    // clock. It must not call device functions that take the mutex.
    if (g_device.sink != nullptr && frames > 0) g_device.sink(g_device.sink_user, samples, frames, channels);
}

// Feeds silence in pieces from one block of 1024 zero samples. For 6 channels a piece holds 170
// frames, so 400 frames go out as 170, 170 and 60.
static void sink_silence(uint32_t frames, uint32_t channels) {
    static const int16_t zeros[1024] = {0};
    if (channels == 0) return;
    uint32_t per = (uint32_t)(sizeof zeros / sizeof zeros[0]) / channels;
    while (frames > 0) {
        uint32_t n = frames < per ? frames : per;
        sink_samples(zeros, n, channels);
        frames -= n;
    }
}

static void post_message(LumoWaveCallback callback, void *handle, uint32_t message, uintptr_t instance,
                         uintptr_t param1) {
    // A dropped message does not raise messages_queued, so wait_delivered does not wait for a
    // callback that will not come.
    if (callback == nullptr || g_device.message_count == MESSAGE_LIMIT) return;
    Message *m = &g_device.messages[(g_device.message_head + g_device.message_count) % MESSAGE_LIMIT];
    m->callback = callback;
    m->handle = handle;
    m->message = message;
    m->instance = instance;
    m->param1 = param1;
    g_device.message_count++;
    g_device.messages_queued++;
    // With a manual clock the device thread sleeps without a time limit, so it needs this signal
    // to deliver the message.
    pthread_cond_signal(&g_wake);
}

// Stream frames due since the stream's time started: the device clock converted to the stream's rate.
static uint32_t frames_due(uint64_t clock_base, uint64_t played, uint32_t rate) {
    // Works from the whole time since the base, not from the last step, so rounding does not add
    // up. At 48,000 Hz, 100 device frames give 108 stream frames; at 200 the target is 217, so 109
    // more are due.
    uint64_t target = (g_device.clock - clock_base) * rate / LUMO_AUDIO_DEVICE_RATE;
    return target > played ? (uint32_t)(target - played) : 0;
}

// Takes the head header out of the queue and reports it done, whether it was played or is being
// flushed by a reset. The queue must not be empty.
static void finish_head_header(void) {
    WaveStream *w = &g_device.wave;
    LumoWaveHeader *header = w->queue[w->head];
    uint32_t flags = lumo_atomic_load32(&header->flags);
    // Both flags change in one atomic store, so the header's owner can poll them without the mutex
    // and does not see a header that is neither queued nor done.
    lumo_atomic_store32(&header->flags, (flags & ~(uint32_t)LUMO_WHDR_INQUEUE) | LUMO_WHDR_DONE);
    w->head = (w->head + 1) % WAVE_QUEUE_LIMIT;
    w->count--;
    // The offset belongs to the head header, so the next one starts at its first byte.
    w->offset = 0;
    post_message(w->callback, WAVE_STREAM_HANDLE, LUMO_WOM_DONE, w->instance, (uintptr_t)header);
}

// Plays the wave frames due since the last call. With 400 bytes due and 300 left in the head
// header, it plays those 300, finishes the header and takes the other 100 from the next.
static void play_wave(void) {
    WaveStream *w = &g_device.wave;
    if (!w->open) return;
    uint32_t frames = frames_due(w->clock_base, w->frames_played, w->format.samples_per_second);
    // Time is counted before the pause test, so paused time is used up without sound and a restart
    // continues at the same sample instead of skipping ahead.
    w->frames_played += frames;
    if (w->paused || frames == 0) return;
    uint32_t align = w->format.block_align;
    uint64_t bytes = (uint64_t)frames * align;
    while (bytes > 0) {
        // With nothing queued the rest of the time plays as silence; it is not saved for headers
        // written later.
        if (w->count == 0) {
            sink_silence((uint32_t)(bytes / align), w->format.channels);
            break;
        }
        LumoWaveHeader *header = w->queue[w->head];
        uint32_t left = header->length - w->offset;
        uint32_t take = bytes < left ? (uint32_t)bytes : left;
        sink_samples((const int16_t *)(header->data + w->offset), take / align, w->format.channels);
        w->offset += take;
        bytes -= take;
        // An empty header that waited behind others also ends here: nothing is taken from it, it
        // is finished and the loop goes on with the same bytes due.
        if (w->offset >= header->length) finish_head_header();
    }
}

// Plays the frames due from a secondary buffer, in runs that stop at the buffer's end. With 4096
// bytes, the cursor at 4000 and 200 bytes due, it plays 96, wraps to 0 and plays 104.
static void play_ds_buffer(LumoDsBuffer *b) {
    uint32_t frames = frames_due(b->clock_base, b->frames_played, b->rate);
    // Counted even while the buffer is stopped or frozen, so that starting it again does not play
    // the missed time in one burst.
    b->frames_played += frames;
    if (!b->playing || b->frozen || frames == 0 || b->bytes == 0) return;
    uint64_t bytes = (uint64_t)frames * b->block_align;
    while (bytes > 0) {
        uint32_t run = b->bytes - b->play;
        uint32_t take = bytes < run ? (uint32_t)bytes : run;
        sink_samples((const int16_t *)(b->memory + b->play), take / b->block_align, b->format.channels);
        b->play = (b->play + take) % b->bytes;
        bytes -= take;
        // A buffer that does not loop stops when the cursor wraps. The rest of the due time is
        // dropped and the cursor is left at the start.
        if (!b->looping && b->play == 0) {
            b->playing = 0;
            break;
        }
    }
}

// Moves each stream up to the current clock. The streams are not mixed: each passes its own
// samples to the sink in turn, with its own channel count.
static void play_streams(void) {
    play_wave();
    for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++)
        if (g_device.buffers[i].used && !g_device.buffers[i].primary) play_ds_buffer(&g_device.buffers[i]);
}

// Moves the clock by the real time since the last call and plays what became due. Functions that
// change or read playing state call it first, so the change takes effect at the present moment.
static void real_time_catch_up(void) {
    uint64_t now = monotonic_ns();
    if (g_device.real_last_ns == 0) g_device.real_last_ns = now;
    uint64_t elapsed = now - g_device.real_last_ns;
    g_device.real_last_ns = now;
    // The part below a whole frame is carried over, so short periods lose no time. 2 ms is 88.2
    // frames: 88 are added and 0.2 is kept, which makes an extra frame after five periods.
    uint64_t scaled = elapsed * LUMO_AUDIO_DEVICE_RATE + g_device.real_remainder;
    g_device.clock += scaled / 1000000000u;
    g_device.real_remainder = scaled % 1000000000u;
    play_streams();
}

// Keeps a stream's time from counting what passed before it existed.
static void start_stream_time(uint64_t *clock_base, uint64_t *played) {
    *clock_base = g_device.clock;
    *played = 0;
}

// ---- the device thread: real-time clock and callbacks ----

static void deliver_messages(void) {
    // The count is read again after each callback, because messages can be posted while the mutex
    // is released.
    while (g_device.message_count > 0) {
        // Copied out before the mutex is released, since the slot may then be filled again.
        Message m = g_device.messages[g_device.message_head];
        g_device.message_head = (g_device.message_head + 1) % MESSAGE_LIMIT;
        g_device.message_count--;
        g_device.delivering = 1;
        // The callback runs unlocked so that it can call the device, for example to write the next
        // header.
        unlock_device();
        m.callback(m.handle, m.message, m.instance, m.param1, 0);
        lock_device();
        g_device.delivering = 0;
        // Counted after the callback has returned, so a waiter that sees its total knows the
        // callback is finished.
        g_device.messages_delivered++;
    }
    pthread_cond_broadcast(&g_delivered);
}

// Loop of the device thread: catch up, deliver, sleep. Catching up first lets headers that end in
// this round be reported in the same round.
static void *device_thread(void *) {
    lock_device();
    while (!g_device.thread_stop) {
        if (!g_device.manual) real_time_catch_up();
        deliver_messages();
        // The stop flag may have been set while a callback ran unlocked. Its signal would then
        // have found no sleeper, and the wait below could last for ever.
        if (g_device.thread_stop) break;
        if (g_device.manual) {
            // Nothing moves by itself with a manual clock, so the thread sleeps until a message, a
            // change of clock mode, a reset or a stop signals it.
            pthread_cond_wait(&g_wake, &g_mutex);
        } else {
            struct timespec until;
            // A condition variable with default attributes measures its deadline on the real-time
            // clock, not on the monotonic one used for playing.
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += REAL_TIME_PERIOD_US * 1000;
            // Keeps the nanoseconds in range: 999,000,000 plus 2,000,000 becomes one second more
            // and 1,000,000.
            if (until.tv_nsec >= 1000000000) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000;
            }
            pthread_cond_timedwait(&g_wake, &g_mutex, &until);
        }
    }
    // Messages posted just before the stop still reach their callbacks.
    deliver_messages();
    unlock_device();
    return nullptr;
}

// Counts a new stream and starts the thread if none runs. The caller holds the mutex, so the new
// thread cannot enter its loop before the thread handle and running flag are set.
static void stream_opened(void) {
    g_device.streams++;
    if (g_device.thread_running) return;
    g_device.thread_stop = 0;
    g_device.real_last_ns = 0;
    if (pthread_create(&g_device.thread, nullptr, device_thread, nullptr) == 0) g_device.thread_running = 1;
}

// Waits (device locked) until the callbacks posted so far have run, unless the caller is the device thread.
static void wait_delivered(void) {
    // The device thread must not wait here: it is the one that delivers, so it would wait for
    // itself. Without a thread nobody would deliver.
    if (!g_device.thread_running || pthread_equal(pthread_self(), g_device.thread)) return;
    // The total is fixed at entry, so messages posted later do not prolong the wait.
    uint64_t target = g_device.messages_queued;
    while (g_device.messages_delivered < target) pthread_cond_wait(&g_delivered, &g_mutex);
}

// Counts a stream out and joins the thread after the last one. The mutex is released during the
// join, so callers must finish their own changes to the device state before calling.
static void stream_closed(void) {
    if (--g_device.streams > 0 || !g_device.thread_running) return;
    if (pthread_equal(pthread_self(), g_device.thread)) return;  // closed from a callback: the thread stays
    g_device.thread_stop = 1;
    pthread_cond_signal(&g_wake);
    // The thread needs the mutex to see the stop flag and leave its loop; joining with it held
    // would deadlock.
    unlock_device();
    pthread_join(g_device.thread, nullptr);
    lock_device();
    g_device.thread_running = 0;
}

// ---- the device ----

void lumo_audio_device_set_manual_clock(int32_t manual) {
    lock_device();
    // When real time simply goes on, the time so far is played before the reading is cleared
    // below. On a switch to manual, time since the last catch-up is not counted.
    if (!g_device.manual && !manual) real_time_catch_up();
    g_device.manual = manual != 0;
    // Time spent under the manual clock is not added when real time resumes.
    g_device.real_last_ns = 0;
    // The thread must wake to change between its timed and untimed wait.
    pthread_cond_signal(&g_wake);
    unlock_device();
}

int32_t lumo_audio_device_manual_clock(void) { return g_device.manual; }

void lumo_audio_device_set_sink(LumoAudioSink sink, void *user) {
    lock_device();
    g_device.sink = sink;
    g_device.sink_user = user;
    unlock_device();
}

// In real time, reading the clock also moves it, so streams play on and the sink may be called on
// the caller's thread.
uint64_t lumo_audio_device_frames(void) {
    lock_device();
    if (!g_device.manual) real_time_catch_up();
    uint64_t clock = g_device.clock;
    unlock_device();
    return clock;
}

uint32_t lumo_audio_device_time_ms(void) {
    // 44,100 frames give 1000 ms. The result is cut to 32 bits and wraps after about 49.7 days.
    return (uint32_t)(lumo_audio_device_frames() * 1000u / LUMO_AUDIO_DEVICE_RATE);
}

// Gives the time only under the manual clock; in real time it returns 0 and leaves *ms untouched.
// Mode and clock are read under one lock, so they belong together.
int32_t lumo_audio_device_manual_time_ms(uint32_t *ms) {
    lock_device();
    int32_t manual = g_device.manual;
    if (manual) *ms = (uint32_t)(g_device.clock * 1000u / LUMO_AUDIO_DEVICE_RATE);
    unlock_device();
    return manual;
}

// Moves the manual clock and plays what became due; in real-time mode it does nothing.
void lumo_audio_device_advance(uint32_t frames) {
    lock_device();
    if (g_device.manual) {
        g_device.clock += frames;
        play_streams();
        // When the call returns, callbacks for headers finished in this step have run, unless the
        // call itself came from a callback.
        wait_delivered();
    }
    unlock_device();
}

// Gives the longest lead of any single stream, not a sum over the streams.
uint32_t lumo_audio_device_queued_frames(void) {
    lock_device();
    uint32_t most = 0;
    WaveStream *w = &g_device.wave;
    if (w->open && w->format.block_align != 0) {
        uint64_t bytes = 0;
        for (uint32_t i = 0; i < w->count; i++) bytes += w->queue[(w->head + i) % WAVE_QUEUE_LIMIT]->length;
        // The head header is partly played, so its played bytes do not count as queued.
        bytes -= w->count > 0 ? w->offset : 0;
        most = (uint32_t)(bytes / w->format.block_align);
    }
    for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++) {
        const LumoDsBuffer *b = &g_device.buffers[i];
        // Until something has been unlocked, write_end marks no written data.
        if (!b->used || b->primary || !b->playing || !b->written || b->block_align == 0) continue;
        // Distance from the play cursor forward to the last written byte, round the ring. With
        // 8000 bytes, play at 6000 and write_end at 2000 it is 4000 bytes, or 1000 frames of 4
        // bytes.
        uint32_t ahead = (b->write_end + b->bytes - b->play) % b->bytes / b->block_align;
        if (ahead > most) most = ahead;
    }
    unlock_device();
    return most;
}

static void default_windows(void) {
    g_device.window_count = 0;
    g_device.active_window = nullptr;
    g_device.foreground_window = k_default_foreground;
}

// Restores clock, sink, faults, log and windows, but leaves open streams, DirectSound objects and
// pending messages alone. Call it with the streams closed, because an open stream's time is
// measured against the clock that goes back to 0 here.
void lumo_audio_device_reset(void) {
    lock_device();
    g_device.manual = 0;
    g_device.clock = 0;
    g_device.real_last_ns = 0;
    g_device.real_remainder = 0;
    g_device.sink = nullptr;
    g_device.sink_user = nullptr;
    g_device.emulated = 0;
    memset(g_device.faults, 0, sizeof g_device.faults);
    g_fault_delay_ms = 0;
    g_device.log_length = 0;
    g_device.log[0] = 0;
    default_windows();
    g_windows_set = 1;
    // A thread asleep under the manual clock has to notice that real time is back.
    pthread_cond_signal(&g_wake);
    unlock_device();
}

// ---- wave-out face ----

static int32_t is_wave_handle(void *device) { return device == WAVE_STREAM_HANDLE && g_device.wave.open; }

int32_t lumo_wave_out_open(void **device, int32_t device_id, const LumoWaveFormat *format, LumoWaveCallback callback,
                           uintptr_t instance) {
    lock_device();
    int32_t result = LUMO_MM_OK;
    WaveStream *w = &g_device.wave;
    // The checks run from bad format to busy device to armed fault. An accepted format has a
    // non-zero block_align and rate, which play_wave relies on when it divides by the alignment.
    if (format == nullptr || format->bits_per_sample != 16 || format->channels == 0 ||
        format->block_align != format->channels * 2 || format->samples_per_second == 0 ||
        (format->format_tag != LUMO_WAVE_FORMAT_PCM && format->format_tag != LUMO_WAVE_FORMAT_EXTENSIBLE)) {
        result = LUMO_MM_BAD_FORMAT;
    } else if (w->open) {
        result = LUMO_MM_ALLOCATED;
    } else if (fault_hit(LUMO_AUDIO_FAULT_WAVE_OPEN)) {
        result = LUMO_MM_ERROR;
    }
    if (format != nullptr)
        log_line("wave open %d tag=%x channels=%u rate=%u align=%u mask=%x -> %d", device_id, format->format_tag,
                 format->channels, format->samples_per_second, format->block_align, format->channel_mask, result);
    if (result == LUMO_MM_OK) {
        // Clears the queue, position and pause state left by an earlier stream.
        memset(w, 0, sizeof *w);
        w->open = 1;
        w->format = *format;
        w->callback = callback;
        w->instance = instance;
        start_stream_time(&w->clock_base, &w->frames_played);
        *device = WAVE_STREAM_HANDLE;
        stream_opened();
        // The open callback comes from the device thread, after this function has released the
        // mutex.
        post_message(callback, WAVE_STREAM_HANDLE, LUMO_WOM_OPEN, instance, 0);
    }
    unlock_device();
    return result;
}

int32_t lumo_wave_out_get_caps(int32_t device_id, LumoWaveOutCaps *caps) {
    lock_device();
    int32_t failed = fault_hit(LUMO_AUDIO_FAULT_WAVE_CAPS);
    unlock_device();
    if (failed) return LUMO_MM_ERROR;
    (void)device_id;
    memset(caps, 0, sizeof *caps);
    snprintf(caps->product_name, sizeof caps->product_name, "Virtual Audio Output");
    caps->channels = 8;
    return LUMO_MM_OK;
}

int32_t lumo_wave_out_prepare(void *device, LumoWaveHeader *header) {
    lock_device();
    int32_t result = LUMO_MM_OK;
    if (!is_wave_handle(device) || header == nullptr) result = LUMO_MM_BAD_HANDLE;
    else if (fault_hit(LUMO_AUDIO_FAULT_WAVE_PREPARE)) result = LUMO_MM_ERROR;
    else lumo_atomic_store32(&header->flags, lumo_atomic_load32(&header->flags) | LUMO_WHDR_PREPARED);
    unlock_device();
    return result;
}

// A queued header is refused because the queue still points to it; it must be played or flushed by
// a reset first.
int32_t lumo_wave_out_unprepare(void *device, LumoWaveHeader *header) {
    lock_device();
    int32_t result = LUMO_MM_OK;
    uint32_t flags = header != nullptr ? lumo_atomic_load32(&header->flags) : 0;
    if (!is_wave_handle(device) || header == nullptr) result = LUMO_MM_BAD_HANDLE;
    else if (flags & LUMO_WHDR_INQUEUE) result = LUMO_MM_STILL_PLAYING;
    else if (fault_hit(LUMO_AUDIO_FAULT_WAVE_UNPREPARE)) result = LUMO_MM_ERROR;
    else lumo_atomic_store32(&header->flags, flags & ~(uint32_t)LUMO_WHDR_PREPARED);
    unlock_device();
    return result;
}

int32_t lumo_wave_out_write(void *device, LumoWaveHeader *header) {
    lock_device();
    int32_t result = LUMO_MM_OK;
    WaveStream *w = &g_device.wave;
    uint32_t flags = header != nullptr ? lumo_atomic_load32(&header->flags) : 0;
    if (!is_wave_handle(device) || header == nullptr) result = LUMO_MM_BAD_HANDLE;
    else if (!(flags & LUMO_WHDR_PREPARED)) result = LUMO_MM_UNPREPARED;
    else if (flags & LUMO_WHDR_INQUEUE) result = LUMO_MM_STILL_PLAYING;
    else if (w->count == WAVE_QUEUE_LIMIT || fault_hit(LUMO_AUDIO_FAULT_WAVE_WRITE)) result = LUMO_MM_ERROR;
    if (header != nullptr) log_line("wave write %u -> %d", header->length, result);
    if (result == LUMO_MM_OK) {
        // Time that passed with nothing queued played as silence.
        if (!g_device.manual) real_time_catch_up();
        // Done is cleared before the header joins the queue, since a reused header would otherwise
        // still look finished. The time before the write has been played by now, so none of it is
        // taken from this header.
        lumo_atomic_store32(&header->flags, (flags & ~(uint32_t)LUMO_WHDR_DONE) | LUMO_WHDR_INQUEUE);
        w->queue[(w->head + w->count) % WAVE_QUEUE_LIMIT] = header;
        w->count++;
        if (header->length == 0) {
            // An empty header is done at once.
            if (w->count == 1) finish_head_header();
        }
    }
    unlock_device();
    return result;
}

int32_t lumo_wave_out_pause(void *device) {
    lock_device();
    int32_t ok = is_wave_handle(device);
    if (ok) {
        // Plays what was due up to this moment before the pause takes hold.
        if (!g_device.manual) real_time_catch_up();
        g_device.wave.paused = 1;
        log_line("wave pause");
    }
    unlock_device();
    return ok ? LUMO_MM_OK : LUMO_MM_BAD_HANDLE;
}

int32_t lumo_wave_out_restart(void *device) {
    lock_device();
    int32_t ok = is_wave_handle(device);
    if (ok) {
        // Runs while the stream is still paused, so the paused time is used up silently.
        if (!g_device.manual) real_time_catch_up();
        g_device.wave.paused = 0;
        log_line("wave restart");
    }
    unlock_device();
    return ok ? LUMO_MM_OK : LUMO_MM_BAD_HANDLE;
}

// Gives back all queued headers as done without playing the rest, oldest first. It does not change
// the pause state.
int32_t lumo_wave_out_reset(void *device) {
    lock_device();
    int32_t ok = is_wave_handle(device);
    if (ok) {
        log_line("wave reset %u", g_device.wave.count);
        while (g_device.wave.count > 0) finish_head_header();
        // Once this returns, the owner has had the done callbacks for its headers, unless it
        // called from inside a callback.
        wait_delivered();
    }
    unlock_device();
    return ok ? LUMO_MM_OK : LUMO_MM_BAD_HANDLE;
}

// Refuses while headers are queued, so a caller that wants to stop early must reset first.
int32_t lumo_wave_out_close(void *device) {
    lock_device();
    int32_t result = LUMO_MM_OK;
    WaveStream *w = &g_device.wave;
    if (!is_wave_handle(device)) result = LUMO_MM_BAD_HANDLE;
    else if (w->count > 0) result = LUMO_MM_STILL_PLAYING;
    log_line("wave close -> %d", result);
    if (result == LUMO_MM_OK) {
        post_message(w->callback, WAVE_STREAM_HANDLE, LUMO_WOM_CLOSE, w->instance, 0);
        // The close callback has to run before the stream is given up and the thread possibly
        // joined.
        wait_delivered();
        // Cleared before stream_closed, which may release the mutex while it joins the thread.
        w->open = 0;
        stream_closed();
    }
    unlock_device();
    return result;
}

// ---- DirectSound face ----

static const char k_ds_library_name[] = "DSOUND.DLL";
// Its address is the library handle; the value is not used.
static int32_t g_ds_library_token;

// The full path of the DirectSound library in the system directory (empty when the directory is unknown).
static void ds_library_path(char *out, uint32_t capacity) {
    char directory[512];
    out[0] = 0;
    // The path stays empty here, and lumo_ds_library_load then refuses any path.
    if (lumo_system_directory(directory, sizeof directory) <= 0) return;
    snprintf(out, capacity, "%s/%s", directory, k_ds_library_name);
}

void *lumo_ds_library_load(const char *path) {
    char expected[600];
    ds_library_path(expected, sizeof expected);
    lock_device();
    // The path must match the system directory's file exactly, so a bare library name fails.
    int32_t ok = path != nullptr && expected[0] != 0 && strcmp(path, expected) == 0 &&
                 !fault_hit(LUMO_AUDIO_FAULT_DS_LOAD);
    log_line("ds load %s -> %d", path != nullptr ? path : "(null)", ok);
    // Each successful load needs its own lumo_ds_library_free; the balance shows in
    // lumo_audio_device_ds_objects.
    if (ok) g_device.ds_libraries++;
    unlock_device();
    return ok ? (void *)&g_ds_library_token : nullptr;
}

static int32_t ds_create(const LumoAudioGuid *guid, LumoDsDevice **out, void *outer);
// Succeeds without calling the callback, so an enumeration finds no devices.
static int32_t ds_enumerate(void *callback, void *context) {
    (void)callback;
    (void)context;
    return LUMO_DS_OK;
}

void *lumo_ds_library_symbol(void *library, const char *name) {
    if (library != &g_ds_library_token || name == nullptr) return nullptr;
    lock_device();
    void *entry = nullptr;
    if (strcmp(name, "DirectSoundCreate") == 0 && !fault_hit(LUMO_AUDIO_FAULT_DS_NO_CREATE))
        entry = (void *)ds_create;
    else if (strcmp(name, "DirectSoundEnumerateA") == 0 && !fault_hit(LUMO_AUDIO_FAULT_DS_NO_ENUMERATE))
        entry = (void *)ds_enumerate;
    unlock_device();
    return entry;
}

void lumo_ds_library_free(void *library) {
    if (library != &g_ds_library_token) return;
    lock_device();
    if (g_device.ds_libraries > 0) g_device.ds_libraries--;
    log_line("ds unload");
    unlock_device();
}

// Returns the mode it replaces so that a caller can put it back afterwards.
uint32_t lumo_set_error_mode(uint32_t mode) {
    lock_device();
    uint32_t previous = g_device.error_mode;
    g_device.error_mode = mode;
    log_line("error mode %x", mode);
    unlock_device();
    return previous;
}

void lumo_debug_output(const char *text) {
    lock_device();
    log_line("debug %s", text != nullptr ? text : "");
    unlock_device();
}

static int32_t ds_create(const LumoAudioGuid *guid, LumoDsDevice **out, void *outer) {
    (void)outer;
    lock_device();
    // Starts as a failure, so an injected fault and a full device table give the same error.
    int32_t result = LUMO_DSERR_GENERIC;
    *out = nullptr;
    if (!fault_hit(LUMO_AUDIO_FAULT_DS_CREATE)) {
        for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++) {
            if (g_device.devices[i].used) continue;
            memset(&g_device.devices[i], 0, sizeof g_device.devices[i]);
            g_device.devices[i].used = 1;
            *out = &g_device.devices[i];
            result = LUMO_DS_OK;
            stream_opened();
            break;
        }
    }
    log_line("ds create %s -> %d", guid != nullptr ? "guid" : "default", result == LUMO_DS_OK);
    unlock_device();
    return result;
}

// The address range is tested before the slot is read, so a pointer from outside the table is
// refused without being followed. The used flag turns down released slots.
static int32_t is_device(const LumoDsDevice *device) {
    return device != nullptr && device >= g_device.devices && device < g_device.devices + DS_OBJECT_LIMIT &&
           device->used;
}

static int32_t is_buffer(const LumoDsBuffer *buffer) {
    return buffer != nullptr && buffer >= g_device.buffers && buffer < g_device.buffers + DS_OBJECT_LIMIT &&
           buffer->used;
}

int32_t lumo_ds_get_caps(LumoDsDevice *device, LumoDsCaps *caps) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    if (!is_device(device) || caps == nullptr) result = LUMO_DSERR_INVALIDPARAM;
    else if (fault_hit(LUMO_AUDIO_FAULT_DS_CAPS)) result = LUMO_DSERR_GENERIC;
    else caps->flags = g_device.emulated ? LUMO_DSCAPS_EMULDRIVER : 0;
    unlock_device();
    return result;
}

int32_t lumo_ds_set_cooperative_level(LumoDsDevice *device, void *window, uint32_t level) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    if (!is_device(device) || window == nullptr) result = LUMO_DSERR_INVALIDPARAM;
    else if (fault_hit(LUMO_AUDIO_FAULT_DS_COOPERATIVE)) result = LUMO_DSERR_GENERIC;
    log_line("ds cooperative %u %p -> %d", level, window, result == LUMO_DS_OK);
    if (result == LUMO_DS_OK) {
        device->cooperative_level = level;
        device->window = window;
    }
    unlock_device();
    return result;
}

int32_t lumo_ds_create_buffer(LumoDsDevice *device, const LumoDsBufferDesc *desc, LumoDsBuffer **out) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    *out = nullptr;
    int32_t primary = desc != nullptr && (desc->flags & LUMO_DSBCAPS_PRIMARYBUFFER);
    const LumoWaveFormat *format = desc != nullptr ? desc->format : nullptr;
    if (!is_device(device) || desc == nullptr || desc->size != sizeof(LumoDsBufferDesc)) {
        result = LUMO_DSERR_INVALIDPARAM;
    } else if (primary ? desc->buffer_bytes != 0 || format != nullptr
                       : format == nullptr || format->bits_per_sample != 16 || format->channels == 0 ||
                             format->block_align != format->channels * 2 || desc->buffer_bytes == 0 ||
                             desc->buffer_bytes % format->block_align != 0) {
        // A primary buffer must come without size and format. A secondary one needs a 16-bit
        // format and a whole number of frames, which the cursor arithmetic depends on.
        result = LUMO_DSERR_INVALIDPARAM;
    } else if (fault_hit(primary ? LUMO_AUDIO_FAULT_DS_PRIMARY : LUMO_AUDIO_FAULT_DS_SECONDARY)) {
        result = LUMO_DSERR_GENERIC;
    }
    LumoDsBuffer *b = nullptr;
    if (result == LUMO_DS_OK) {
        for (int32_t i = 0; i < DS_OBJECT_LIMIT && b == nullptr; i++)
            if (!g_device.buffers[i].used) b = &g_device.buffers[i];
        uint8_t *memory = nullptr;
        // Zeroed, so parts not yet written play as silence. Nothing is allocated when no slot is
        // free, so the failure path has nothing to release.
        if (b != nullptr && !primary) memory = (uint8_t *)calloc(1, desc->buffer_bytes);
        if (b == nullptr || (!primary && memory == nullptr)) {
            result = LUMO_DSERR_GENERIC;
        } else {
            memset(b, 0, sizeof *b);
            b->used = 1;
            b->primary = primary;
            b->flags = desc->flags;
            b->bytes = desc->buffer_bytes;
            b->memory = memory;
            // Slots are reused, so their order says nothing about age; the serial lets
            // lumo_audio_device_ds_view find the newest buffer.
            b->serial = ++g_device.ds_serial;
            if (!primary) {
                b->format = *format;
                b->block_align = format->block_align;
                b->rate = format->samples_per_second;
            }
            start_stream_time(&b->clock_base, &b->frames_played);
            *out = b;
        }
    }
    if (desc != nullptr) {
        if (format != nullptr)
            log_line("ds buffer %x %u tag=%x channels=%u rate=%u align=%u mask=%x -> %d", desc->flags,
                     desc->buffer_bytes, format->format_tag, format->channels, format->samples_per_second,
                     format->block_align, format->channel_mask, result == LUMO_DS_OK);
        else
            log_line("ds buffer %x %u -> %d", desc->flags, desc->buffer_bytes, result == LUMO_DS_OK);
    }
    unlock_device();
    return result;
}

// Releases the device alone. Its buffers are separate objects and stay in use until each one is
// released.
uint32_t lumo_ds_release(LumoDsDevice *device) {
    lock_device();
    if (is_device(device)) {
        device->used = 0;
        log_line("ds release device");
        stream_closed();
    }
    unlock_device();
    return 0;
}

int32_t lumo_ds_buffer_play(LumoDsBuffer *buffer, uint32_t flags) {
    lock_device();
    int32_t ok = is_buffer(buffer);
    if (ok) {
        // The time the buffer stood still is used up first, so playing starts at the current
        // cursor.
        if (!g_device.manual) real_time_catch_up();
        log_line("ds play %s%s", buffer->primary ? "primary" : "secondary",
                 (flags & LUMO_DSBPLAY_LOOPING) ? " looping" : "");
        buffer->playing = 1;
        buffer->looping = (flags & LUMO_DSBPLAY_LOOPING) != 0;
    }
    unlock_device();
    return ok ? LUMO_DS_OK : LUMO_DSERR_INVALIDPARAM;
}

// The cursor stays where it stopped, and a later play goes on from there.
int32_t lumo_ds_buffer_stop(LumoDsBuffer *buffer) {
    lock_device();
    int32_t ok = is_buffer(buffer);
    if (ok) {
        if (!g_device.manual) real_time_catch_up();
        log_line("ds stop %s", buffer->primary ? "primary" : "secondary");
        buffer->playing = 0;
    }
    unlock_device();
    return ok ? LUMO_DS_OK : LUMO_DSERR_INVALIDPARAM;
}

int32_t lumo_ds_buffer_get_position(LumoDsBuffer *buffer, uint32_t *play, uint32_t *write) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    if (!is_buffer(buffer) || buffer->primary) result = LUMO_DSERR_INVALIDPARAM;
    else if (fault_hit(LUMO_AUDIO_FAULT_DS_POSITION)) result = LUMO_DSERR_GENERIC;
    if (result == LUMO_DS_OK) {
        if (!g_device.manual) real_time_catch_up();
        // Rounded to whole frames before scaling to bytes, so the write cursor stays on a frame
        // boundary. At 44,100 Hz with 4-byte frames the gap is 441 frames, or 1764 bytes.
        uint32_t gap = buffer->rate * DS_WRITE_GAP_MS / 1000 * buffer->block_align;
        // A buffer no longer than the gap reports the write cursor at the play cursor.
        if (gap >= buffer->bytes) gap = 0;
        *play = buffer->play;
        *write = buffer->playing ? (buffer->play + gap) % buffer->bytes : buffer->play;
    }
    unlock_device();
    return result;
}

int32_t lumo_ds_buffer_set_position(LumoDsBuffer *buffer, uint32_t play) {
    lock_device();
    int32_t ok = is_buffer(buffer) && !buffer->primary && play < buffer->bytes;
    if (ok) {
        // Rounds down to a frame boundary: with 4-byte frames, 1003 becomes 1000.
        buffer->play = play - play % buffer->block_align;
        log_line("ds set position %u", buffer->play);
    }
    unlock_device();
    return ok ? LUMO_DS_OK : LUMO_DSERR_INVALIDPARAM;
}

int32_t lumo_ds_buffer_lock(LumoDsBuffer *buffer, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                            void **second, uint32_t *second_bytes, uint32_t flags) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    if (flags & LUMO_DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        if (is_buffer(buffer)) bytes = buffer->bytes;
    }
    if (!is_buffer(buffer) || buffer->primary || offset >= buffer->bytes || bytes == 0 || bytes > buffer->bytes) {
        result = LUMO_DSERR_INVALIDPARAM;
    } else if (buffer->lost) {
        result = LUMO_DSERR_BUFFERLOST;
    } else if (fault_hit(LUMO_AUDIO_FAULT_DS_LOST)) {
        // The fault marks the buffer itself as lost, so later locks fail too until
        // lumo_ds_buffer_restore succeeds.
        buffer->lost = 1;
        result = LUMO_DSERR_BUFFERLOST;
    } else if (fault_hit(LUMO_AUDIO_FAULT_DS_LOCK)) {
        result = LUMO_DSERR_GENERIC;
    }
    if (result == LUMO_DS_OK) {
        // A range past the end is given as two parts. In a buffer of 8000 bytes, 2000 bytes at
        // offset 7000 become 1000 at the end and 1000 at the start.
        uint32_t run = buffer->bytes - offset;
        *first = buffer->memory + offset;
        *first_bytes = bytes < run ? bytes : run;
        // A caller may pass null for the second part; *first_bytes then tells how much it may
        // write.
        if (second != nullptr) *second = bytes > run ? buffer->memory : nullptr;
        if (second_bytes != nullptr) *second_bytes = bytes > run ? bytes - run : 0;
    } else if (result == LUMO_DSERR_BUFFERLOST) {
        log_line("ds lock lost");
    }
    unlock_device();
    return result;
}

// Locking gives direct access to the memory, so there is nothing to copy here. The call records
// where the written data ends, for lumo_audio_device_queued_frames.
int32_t lumo_ds_buffer_unlock(LumoDsBuffer *buffer, void *first, uint32_t first_bytes, void *second,
                              uint32_t second_bytes) {
    lock_device();
    int32_t ok = is_buffer(buffer) && !buffer->primary && first != nullptr &&
                 (uint8_t *)first >= buffer->memory && (uint8_t *)first + first_bytes <= buffer->memory + buffer->bytes;
    if (ok) {
        uint32_t end = (uint32_t)((uint8_t *)first - buffer->memory) + first_bytes;
        // When the range wrapped, the data ends in the second part, at the start of the buffer.
        if (second != nullptr && second_bytes > 0) end = (uint32_t)((uint8_t *)second - buffer->memory) + second_bytes;
        buffer->write_end = end % buffer->bytes;
        buffer->written = 1;
    }
    unlock_device();
    return ok ? LUMO_DS_OK : LUMO_DSERR_INVALIDPARAM;
}

// Clears the lost mark and keeps the sample memory as it was. An injected failure leaves the
// buffer lost, so the caller can try again.
int32_t lumo_ds_buffer_restore(LumoDsBuffer *buffer) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    if (!is_buffer(buffer)) result = LUMO_DSERR_INVALIDPARAM;
    else if (fault_hit(LUMO_AUDIO_FAULT_DS_RESTORE)) result = LUMO_DSERR_BUFFERLOST;
    else buffer->lost = 0;
    log_line("ds restore -> %d", result == LUMO_DS_OK);
    unlock_device();
    return result;
}

int32_t lumo_ds_buffer_get_format(LumoDsBuffer *buffer, LumoWaveFormat *format, uint32_t capacity, uint32_t *size) {
    lock_device();
    int32_t result = LUMO_DS_OK;
    uint32_t needed = 0;
    if (!is_buffer(buffer) || buffer->primary) {
        result = LUMO_DSERR_INVALIDPARAM;
    } else if (fault_hit(LUMO_AUDIO_FAULT_DS_FORMAT)) {
        result = LUMO_DSERR_GENERIC;
    } else {
        // The size follows the stored format: the extensible form takes 40 bytes, the plain one
        // 18.
        needed = buffer->format.format_tag == LUMO_WAVE_FORMAT_EXTENSIBLE ? 40 : 18;
        // Reports a format larger than the record, so that callers with a fixed-size buffer meet
        // their error path.
        if (fault_hit(LUMO_AUDIO_FAULT_DS_FORMAT_TOO_BIG)) needed = 200;
        // A null format asks for the size alone.
        if (format != nullptr) {
            if (capacity < needed) result = LUMO_DSERR_INVALIDPARAM;
            else memcpy(format, &buffer->format, needed < sizeof *format ? needed : sizeof *format);
        }
    }
    // Also set when the capacity was too small, so the caller learns what is needed; after the
    // other errors it is 0.
    if (size != nullptr) *size = needed;
    unlock_device();
    return result;
}

uint32_t lumo_ds_buffer_release(LumoDsBuffer *buffer) {
    lock_device();
    if (is_buffer(buffer)) {
        log_line("ds release %s", buffer->primary ? "primary" : "secondary");
        free(buffer->memory);
        // Clears the used flag as well, which frees the slot for the next buffer.
        memset(buffer, 0, sizeof *buffer);
    }
    unlock_device();
    return 0;
}

void lumo_audio_device_ds_set_emulated(int32_t emulated) {
    lock_device();
    g_device.emulated = emulated != 0;
    unlock_device();
}

void lumo_audio_device_ds_freeze(int32_t frozen) {
    lock_device();
    // Freezing or releasing the cursors takes effect now: the time before the call is played under
    // the old state.
    if (!g_device.manual) real_time_catch_up();
    for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++) {
        LumoDsBuffer *b = &g_device.buffers[i];
        if (b->used && !b->primary) b->frozen = frozen != 0;
    }
    unlock_device();
}

// Describes the newest secondary buffer as of the last clock step; it does not catch up first.
// With none, the view stays zeroed. The memory pointer is the buffer's own and ends with its
// release.
void lumo_audio_device_ds_view(LumoDsBufferView *view) {
    memset(view, 0, sizeof *view);
    lock_device();
    const LumoDsBuffer *newest = nullptr;
    for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++) {
        const LumoDsBuffer *b = &g_device.buffers[i];
        if (b->used && !b->primary && (newest == nullptr || b->serial > newest->serial)) newest = b;
    }
    if (newest != nullptr) {
        uint32_t gap = newest->rate * DS_WRITE_GAP_MS / 1000 * newest->block_align;
        if (gap >= newest->bytes) gap = 0;
        view->exists = 1;
        view->playing = newest->playing;
        view->looping = newest->looping;
        view->flags = newest->flags;
        view->bytes = newest->bytes;
        view->play = newest->play;
        view->write = newest->playing ? (newest->play + gap) % newest->bytes : newest->play;
        view->memory = newest->memory;
        view->format = newest->format;
    }
    unlock_device();
}

// Counts loaded libraries, devices and buffers together, so 0 means that everything opened has
// been released again.
int32_t lumo_audio_device_ds_objects(void) {
    lock_device();
    int32_t n = g_device.ds_libraries;
    for (int32_t i = 0; i < DS_OBJECT_LIMIT; i++) n += g_device.devices[i].used + g_device.buffers[i].used;
    unlock_device();
    return n;
}

// ---- windows ----

static void windows_ready(void) {
    // A list that was set on purpose, even an empty one, is not replaced by the defaults.
    if (!g_windows_set) {
        default_windows();
        g_windows_set = 1;
    }
}

void lumo_windows_set(const LumoWindowInfo *windows, uint32_t count, void *active, void *foreground) {
    lock_device();
    uint32_t limit = (uint32_t)(sizeof g_device.windows / sizeof g_device.windows[0]);
    // Windows past the table's 16 entries are left out.
    g_device.window_count = count < limit ? count : limit;
    if (g_device.window_count > 0) memcpy(g_device.windows, windows, g_device.window_count * sizeof *windows);
    g_device.active_window = active;
    g_device.foreground_window = foreground;
    g_windows_set = 1;
    unlock_device();
}

// The result points into the shared table, so callers read what they need from it before they
// unlock.
static const LumoWindowInfo *find_window(void *window) {
    for (uint32_t i = 0; i < g_device.window_count; i++)
        if (g_device.windows[i].handle == window) return &g_device.windows[i];
    return nullptr;
}

// Works on a copy with the mutex released, so the callback may use the window queries. A callback
// result of 0 ends the enumeration.
void lumo_enum_windows(int32_t (*callback)(void *window, void *context), void *context) {
    lock_device();
    windows_ready();
    LumoWindowInfo copy[16];
    uint32_t count = g_device.window_count;
    memcpy(copy, g_device.windows, sizeof copy);
    unlock_device();
    for (uint32_t i = 0; i < count; i++)
        if (!callback(copy[i].handle, context)) break;
}

// An unknown window gives process 0, which differs from lumo_current_process.
uint32_t lumo_window_process(void *window) {
    lock_device();
    const LumoWindowInfo *w = find_window(window);
    uint32_t process = w != nullptr ? w->process : 0;
    unlock_device();
    return process;
}

void *lumo_window_instance(void *window) {
    lock_device();
    const LumoWindowInfo *w = find_window(window);
    void *instance = w != nullptr ? w->instance : nullptr;
    unlock_device();
    return instance;
}

int32_t lumo_window_is_child(void *window) {
    lock_device();
    const LumoWindowInfo *w = find_window(window);
    int32_t child = w != nullptr ? w->child : 0;
    unlock_device();
    return child;
}

// A window listed with process 1 therefore counts as one of this process.
uint32_t lumo_current_process(void) { return 1; }

void *lumo_main_module_instance(void) { return (void *)(uintptr_t)0x400000; }

void *lumo_active_window(void) {
    lock_device();
    windows_ready();
    void *window = g_device.active_window;
    unlock_device();
    return window;
}

void *lumo_foreground_window(void) {
    lock_device();
    windows_ready();
    void *window = g_device.foreground_window;
    unlock_device();
    return window;
}
