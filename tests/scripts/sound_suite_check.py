#!/usr/bin/env python3
"""Runs lumo-play --wav on the sound movie through one output driver and buffer time, and checks each tone
of the movie's tone list (the JSON file beside it) in the WAV, in order:

- the onset (the first sample past a quarter of the tone's level after the previous tone ended): the
  first tone, started at frame 1, within one block (352 frames) of the start, after DirectSound's write
  gap of 441 frames; every later tone as long after its frame's time as the others, within one block (and
  a WaveOut chunk, which the driver fills before it sends it), and no later than the output can hold;
- the duration (from the onset to the last sample past a quarter of the level) within a cycle and a block
  of the tone's plays, the pitch (zero crossings of the left channel) within 1%;
- no gap and no click inside it: no four samples in a row near silence away from a zero crossing, and no
  step between neighbouring samples larger than the tone's steepest (that of its source rate when the
  mixer holds each source frame twice) by more than a third;
- silence between the tones.
Usage: sound_suite_check.py PLAYER MOVIE.swf TONES.json OUTPUT.wav DRIVER BUFFER_MS"""
import json
import math
import struct
import subprocess
import sys

BLOCK = 352
WRITE_GAP = 441


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:16] != b"WAVEfmt " or data[36:40] != b"data":
        sys.exit("not a WAV file")
    tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", data[20:36])
    if (tag, channels, rate, align, bits) != (1, 2, 44100, 4, 16):
        sys.exit("unexpected format %r" % ((tag, channels, rate, align, bits),))
    size = struct.unpack("<I", data[40:44])[0]
    samples = struct.unpack("<%dh" % (size // 2), data[44:44 + size])
    return samples[0::2], samples[1::2]


def main():
    player, movie, tones_file, out, driver, buffer_ms = sys.argv[1:7]
    buffer_ms = int(buffer_ms)
    with open(tones_file) as f:
        description = json.load(f)
    run = subprocess.run([player, "--frames", str(description["frames"]), "--wav", out, "--audio-driver", driver,
                          "--audio-buffer", str(buffer_ms), movie], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("lumo-play failed (%d): %s" % (run.returncode, run.stderr))
    left, right = read_wav(out)
    period = 44100 // description["frame_rate"]
    # What the output can hold ahead of the play point: the buffer (DirectSound's at least 40 ms, and its
    # write gap), with a WaveOut chunk of two blocks and a block of slack.
    most = int(44.1 * max(buffer_ms, 40)) + WRITE_GAP + 3 * BLOCK
    chunk = 0 if driver == "directsound" else 2 * BLOCK
    failures = []
    latencies = []
    start = 0
    spans = []
    for tone in description["tones"]:
        name = tone["name"]
        level = tone["amplitude"] / 4
        onset = next((i for i in range(start, len(left)) if abs(left[i]) > level), None)
        if onset is None:
            failures.append("%s: not heard" % name)
            continue
        plays = tone["frames"] * tone["loops"] * 44100 / tone["rate"]
        cycle = 44100 / tone["frequency"]
        search_end = min(len(left), int(onset + plays + cycle + 2 * BLOCK))
        end = max(i for i in range(onset, search_end) if abs(left[i]) > level) + 1
        # The tone began up to a quarter cycle before it passed a quarter of its level.
        begin = onset
        while begin > start and left[begin - 1] != 0 and abs(left[begin - 1]) <= level:
            begin -= 1
        frame_time = (tone["frame"] - 1) * period
        latency = begin - frame_time
        if tone["frame"] == 1:
            earliest = WRITE_GAP if driver == "directsound" else 0
            if not earliest <= latency <= earliest + BLOCK + 1:  # (the first sample of a sine is 0)
                failures.append("%s: onset at %d, not within %d..%d" % (name, begin, earliest, earliest + BLOCK))
        else:
            latencies.append((latency, name))
        duration = end - begin
        if abs(duration - plays) > cycle + BLOCK:
            failures.append("%s: %d frames long, not %d" % (name, duration, plays))
        crossings = sum(1 for i in range(begin + 1, end) if (left[i - 1] < 0) != (left[i] < 0))
        pitch = crossings / 2 / (duration / 44100)
        if abs(pitch - tone["frequency"]) > 0.01 * tone["frequency"]:
            failures.append("%s: pitch %.1f Hz, not %.1f" % (name, pitch, tone["frequency"]))
        steep_rate = tone["rate"] if tone["rate"] >= 22050 else 44100
        steepest = tone["amplitude"] * 2 * math.pi * tone["frequency"] / steep_rate
        step = max(abs(left[i] - left[i - 1]) for i in range(begin + 1, end))
        if step > steepest * 4 / 3 + 64:
            failures.append("%s: a step of %d between neighbouring samples (a click; the tone's steepest is %d)"
                            % (name, step, steepest))
        quiet = tone["amplitude"] / 64
        run_length = 0
        for i in range(begin, end):
            run_length = run_length + 1 if abs(left[i]) < quiet else 0
            if run_length >= 4:
                failures.append("%s: a gap at output frame %d" % (name, i - 3))
                break
        spans.append((begin, end))
        start = end
        print("%s: onset %d (frame %d at %d), %d frames, %.1f Hz, largest step %d"
              % (name, begin, tone["frame"], frame_time, duration, pitch, step))
    if latencies:
        low = min(latencies)[0]
        for latency, name in latencies:
            if latency > low + BLOCK + chunk:
                failures.append("%s: %d frames after its frame, %d more than the earliest tone"
                                % (name, latency, latency - low))
            if latency > most:
                failures.append("%s: %d frames after its frame, more than the output holds (%d)"
                                % (name, latency, most))
    # Silence before, between and after the tones (a block beside each left for its edges).
    edges = [(0, 0)] + spans + [(len(left), len(left))]
    for (_, previous_end), (next_begin, _) in zip(edges, edges[1:]):
        for i in range(previous_end + BLOCK, next_begin - BLOCK):
            if left[i] != 0 or right[i] != 0:
                failures.append("sound between the tones at output frame %d" % i)
                break
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
