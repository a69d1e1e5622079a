#!/usr/bin/env python3
"""Plays the sound movie through the Windows build's WaveOut and DirectSound drivers under wine64 and
compares what reached ALSA with the Linux build's lumo-play --wav of the same frames.

ALSA's default PCM is the "file" plugin (a configuration this script writes and names in
ALSA_CONFIG_PATH) over a null sink that takes only 16-bit stereo at 44.1 kHz and plays in real time (the
Linux build's tests/tools/alsa_paced_sink.c): Wine mixes DirectSound at the best rate the device offers,
and the file then holds the samples the library mixed, for both drivers.

The movie plays its sounds one after another with silence between them, and each sound is compared on
its own, from its first sample: where a sound starts depends on when the real-time device asked for
data. Runs of silence shorter than a sound's gap that Wine inserted when the device ran dry are no part
of what the library mixed; they are counted and reported, and dropped before the comparison. PCM and
ADPCM must match exactly (one step of rounding allowed), the MP3, decoded by the system's codec on
Windows and by libmpg123 on Linux, within a small error and a shift of the start (the two decoders skip
different leading samples).
Usage: windows_sound_check.py WINE_RUN PREFIX HOST MOVIE FRAMES MODULE_DIR LINUX_PLAYER ALSA_SINK WORKDIR"""
import math
import os
import struct
import subprocess
import sys

RATE = 44100
GAP = 4410  # all-zero frames that separate two sounds (0.1 s)


def write_alsa_config(path, sink, raw):
    with open(path, "w") as f:
        f.write('pcm_type.lumo_paced {\n  lib "%s"\n}\n'
                'pcm.!default {\n  type file\n  slave.pcm "lumo_sink"\n  file "%s"\n  format "raw"\n}\n'
                'pcm.lumo_sink {\n  type lumo_paced\n}\n' % (sink, raw))


def play_into_alsa(wine_run, prefix, host, arguments, sink, raw):
    """Runs the Windows host with the arguments under wine64, ALSA's default PCM writing into the raw file;
    the bytes that reached ALSA and None, or None and what went wrong."""
    config = raw + ".conf"
    if os.path.exists(raw):
        os.remove(raw)
    write_alsa_config(config, sink, raw)
    env = dict(os.environ, ALSA_CONFIG_PATH=config)
    run = subprocess.run([wine_run, prefix, host] + arguments, env=env, capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0:
        return None, "the host failed (%d): %s" % (run.returncode, run.stderr.strip())
    if not os.path.exists(raw):
        return None, "nothing reached ALSA"
    with open(raw, "rb") as f:
        return f.read(), None


def stereo_frames(data):
    samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    return list(zip(samples[0::2], samples[1::2]))


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[36:40] != b"data":
        sys.exit("%s is not the expected WAV file" % path)
    size = struct.unpack("<I", data[40:44])[0]
    return stereo_frames(data[44:44 + size])


def segments(frames):
    """The sounds: stretches between runs of at least GAP all-zero frames, with shorter zero runs kept."""
    out, start, zeros = [], None, 0
    for i, (l, r) in enumerate(frames):
        if l == 0 and r == 0:
            zeros += 1
            if start is not None and zeros >= GAP:
                out.append(frames[start:i - zeros + 1])
                start = None
        else:
            if start is None:
                start = i
            zeros = 0
    if start is not None:
        out.append(frames[start:len(frames) - zeros])
    return out


def without_lead_in(frames, level=64):
    """A decoded MP3 from its first sample above a low level: the decoders differ in what they give before
    the sound (the codec's own delay, an information frame decoded as silence)."""
    for i, (l, r) in enumerate(frames):
        if abs(l) > level or abs(r) > level:
            return frames[i:]
    return []


def drop_inserted_silence(frames, shortest=32):
    """Removes runs of at least `shortest` all-zero frames inside a sound; returns the rest and the count."""
    out, run, dropped = [], [], 0
    for f in frames:
        if f == (0, 0):
            run.append(f)
            continue
        if len(run) >= shortest:
            dropped += 1
        else:
            out.extend(run)
        run = []
        out.append(f)
    return out, dropped


def best_offset(want, got, reach):
    """The shift of `got` against `want` within +-reach frames that matches best (least squared error)."""
    best, best_error = 0, None
    probe = min(len(want), 4096)
    for shift in range(-reach, reach + 1):
        error = 0.0
        for i in range(0, probe, 4):
            j = i + shift
            if 0 <= j < len(got):
                error += (want[i][0] - got[j][0]) ** 2 + (want[i][1] - got[j][1]) ** 2
            else:
                error += want[i][0] ** 2 + want[i][1] ** 2
        if best_error is None or error < best_error:
            best, best_error = shift, error
    return best


def compare(name, want, got, exact, reach):
    shift = best_offset(want, got, reach) if reach else 0
    n = min(len(want), len(got) - max(shift, 0))
    if n <= 0:
        return "%s: nothing to compare" % name
    worst, energy, noise = 0, 0.0, 0.0
    for i in range(n):
        j = i + shift
        if j < 0:
            continue
        for c in range(2):
            d = abs(want[i][c] - got[j][c])
            worst = max(worst, d)
            energy += want[i][c] ** 2
            noise += d * d
    snr = 10 * math.log10(energy / noise) if noise > 0 else float("inf")
    print("%s: %d frames (Linux %d, Windows %d), shift %d, largest difference %d, SNR %.1f dB"
          % (name, n, len(want), len(got), shift, worst, snr))
    if abs(len(want) - len(got)) > 2 * 1152 + abs(shift):
        return "%s: %d frames on Windows against %d on Linux" % (name, len(got), len(want))
    if exact and worst > 1:
        return "%s: samples differ by up to %d" % (name, worst)
    if not exact and snr < 30:
        return "%s: the error is too large (SNR %.1f dB)" % (name, snr)
    return None


def main():
    wine_run, prefix, host, movie, frames, modules, player, sink, work = sys.argv[1:10]
    if not os.path.exists(sink):
        sys.exit("no ALSA sink at %s: build the Linux build's lumo_alsa_paced_sink first" % sink)
    os.makedirs(work, exist_ok=True)
    reference = os.path.join(work, "linux.wav")
    run = subprocess.run([player, "--frames", frames, "--wav", reference, movie], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("the Linux lumo-play failed (%d): %s" % (run.returncode, run.stderr))
    want = segments(read_wav(reference))
    print("Linux: %d sounds of %s frames" % (len(want), [len(s) for s in want]))
    if len(want) != 3:
        sys.exit("the Linux output does not hold the movie's three sounds")
    problems = []
    for driver in ("waveout", "directsound"):
        data, problem = play_into_alsa(wine_run, prefix, host, ["play", movie, frames, driver, modules], sink,
                                       os.path.join(work, driver + ".raw"))
        if problem:
            problems.append("%s: %s" % (driver, problem))
            continue
        got = stereo_frames(data)
        sounds = segments(got)
        print("%s: %d bytes, %d sounds of %s frames" % (driver, len(data), len(sounds), [len(s) for s in sounds]))
        if len(sounds) != 3:
            problems.append("%s: %d sounds instead of 3" % (driver, len(sounds)))
            continue
        for kind, w, g, exact in zip(("PCM", "ADPCM", "MP3"), want, sounds, (True, True, False)):
            if not exact:
                w, g = without_lead_in(w), without_lead_in(g)
            g, inserted = drop_inserted_silence(g)
            if inserted:
                print("%s %s: %d runs of silence the device inserted" % (driver, kind, inserted))
            problem = compare("%s %s" % (driver, kind), w, g, exact, 0 if exact else 1200)
            if problem:
                problems.append(problem)
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
