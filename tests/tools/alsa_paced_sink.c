/*
 * An ALSA PCM for the Windows build's sound check: a sink like the "null" PCM, which discards what it is
 * given, that takes only 16-bit stereo at 44,100 Hz and plays in real time. With it behind the "file"
 * PCM, Wine mixes DirectSound at the library's own rate (Wine mixes at the best rate the device offers,
 * and a null device offers every rate), so that the file holds the very samples the library mixed; and a
 * device that plays no faster than a real one lets the drivers refill as they would on Windows.
 *
 * Built as an ALSA plugin module; a configuration names it with
 *   pcm_type.lumo_paced { lib "/path/libasound_module_pcm_lumo_paced.so" }
 *   pcm.NAME { type lumo_paced }
 */
#ifndef PIC
#define PIC  /* a module: the plugin entry is exported under its versioned name */
#endif
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <stdlib.h>
#include <time.h>

typedef struct PacedSink {
    snd_pcm_ioplug_t io;
    struct timespec start;     /* when the stream started */
    snd_pcm_uframes_t played;  /* frames played since then */
    snd_pcm_uframes_t idle;    /* frames of time in which nothing was queued */
    int running;
} PacedSink;

static double seconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) * 1e-9;
}

static int paced_start(snd_pcm_ioplug_t *io) {
    PacedSink *sink = (PacedSink *)io->private_data;
    clock_gettime(CLOCK_MONOTONIC, &sink->start);
    sink->played = 0;
    sink->idle = 0;
    sink->running = 1;
    return 0;
}

static int paced_stop(snd_pcm_ioplug_t *io) {
    ((PacedSink *)io->private_data)->running = 0;
    return 0;
}

/* The play position in the ring: the frames that real time has played since the start, less the time in
   which nothing was queued (a device that runs dry plays what comes next when it comes). */
static snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t *io) {
    PacedSink *sink = (PacedSink *)io->private_data;
    if (sink->running) {
        snd_pcm_uframes_t due = (snd_pcm_uframes_t)(seconds_since(&sink->start) * io->rate) - sink->idle;
        snd_pcm_sframes_t queued = snd_pcm_ioplug_hw_avail(io, io->hw_ptr, io->appl_ptr);
        snd_pcm_uframes_t end = sink->played + (queued > 0 ? (snd_pcm_uframes_t)queued : 0);
        if (due > end) {
            sink->idle += due - end;
            due = end;
        }
        if (due > sink->played) sink->played = due;
    }
    return (snd_pcm_sframes_t)(sink->played % io->buffer_size);
}

static snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    (void)io;
    (void)areas;
    (void)offset;
    return (snd_pcm_sframes_t)size;
}

static int paced_close(snd_pcm_ioplug_t *io) {
    free(io->private_data);
    return 0;
}

static const snd_pcm_ioplug_callback_t k_callbacks = {
    .start = paced_start,
    .stop = paced_stop,
    .pointer = paced_pointer,
    .transfer = paced_transfer,
    .close = paced_close,
};

static int restrict_params(snd_pcm_ioplug_t *io) {
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int format[] = {SND_PCM_FORMAT_S16_LE};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (err >= 0) err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 44100, 44100);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return err;
}

SND_PCM_PLUGIN_DEFINE_FUNC(lumo_paced) {
    (void)root;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        const char *id;
        if (snd_config_get_id(snd_config_iterator_entry(i), &id) < 0) continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    PacedSink *sink = (PacedSink *)calloc(1, sizeof *sink);
    if (sink == NULL) return -ENOMEM;
    sink->io.version = SND_PCM_IOPLUG_VERSION;
    sink->io.name = "lumo paced sink";
    sink->io.callback = &k_callbacks;
    sink->io.private_data = sink;
    int err = snd_pcm_ioplug_create(&sink->io, name, stream, mode);
    if (err < 0) {
        free(sink);
        return err;
    }
    err = restrict_params(&sink->io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&sink->io);
        return err;
    }
    *pcmp = sink->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(lumo_paced);
