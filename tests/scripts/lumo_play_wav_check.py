#!/usr/bin/env python3
"""Runs lumo-play --wav on a movie and checks the WAV it writes: 16-bit stereo at 44.1 kHz, and the first
frame louder than 1,000 on the left lies within [earliest, earliest + tolerance].
Usage: lumo_play_wav_check.py PLAYER MOVIE OUTPUT.wav FRAMES EARLIEST TOLERANCE"""
import struct
import subprocess
import sys


def main():
    player, movie, out, frames, earliest, tolerance = sys.argv[1:7]
    earliest, tolerance = int(earliest), int(tolerance)
    run = subprocess.run([player, "--frames", frames, "--wav", out, movie], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("lumo-play failed (%d): %s" % (run.returncode, run.stderr))
    with open(out, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:16] != b"WAVEfmt ":
        sys.exit("not a WAV file")
    tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", data[20:36])
    if (tag, channels, rate, align, bits) != (1, 2, 44100, 4, 16) or data[36:40] != b"data":
        sys.exit("unexpected format %r" % ((tag, channels, rate, align, bits),))
    size = struct.unpack("<I", data[40:44])[0]
    samples = struct.unpack("<%dh" % (size // 2), data[44:44 + size])
    onset = next((i // 2 for i in range(0, len(samples), 2) if abs(samples[i]) > 1000), None)
    if onset is None:
        sys.exit("no sound in %d frames" % (len(samples) // 2))
    print("onset at frame %d of %d (expected %d..%d)" % (onset, len(samples) // 2, earliest, earliest + tolerance))
    if not earliest <= onset <= earliest + tolerance:
        sys.exit("onset out of range")


if __name__ == "__main__":
    main()
