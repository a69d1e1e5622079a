#!/usr/bin/env python3
"""Runs lumo-play --wav on the sound script movie and checks what was heard: the trace output equals the
expected text, the left channel is silent (the tone is panned fully right), and the right channel sounds for
three plays of the tone (within one mixing block) at about sqrt(2) times the tone's level.
Usage: sound_movie_check.py PLAYER MOVIE OUTPUT.wav EXPECTED.txt TONE_FRAMES"""
import struct
import subprocess
import sys


def main():
    player, movie, out, expected, tone = sys.argv[1:6]
    tone = int(tone)
    run = subprocess.run([player, "--frames", "30", "--wav", out, movie], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("lumo-play failed (%d): %s" % (run.returncode, run.stderr))
    with open(expected) as f:
        if run.stdout != f.read():
            sys.exit("trace output differs:\n" + run.stdout)
    with open(out, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[36:40] != b"data":
        sys.exit("not a WAV file")
    size = struct.unpack("<I", data[40:44])[0]
    samples = struct.unpack("<%dh" % (size // 2), data[44:44 + size])
    left, right = samples[0::2], samples[1::2]
    if max(map(abs, left)) != 0:
        sys.exit("the left channel is not silent")
    loud = [i for i, s in enumerate(right) if abs(s) > 500]
    if not loud:
        sys.exit("nothing heard on the right")
    span = loud[-1] - loud[0] + 1
    peak = max(map(abs, right))
    print("right channel: %d frames of tone, peak %d" % (span, peak))
    if abs(span - 3 * tone) > 352:
        sys.exit("the tone sounded for %d frames, not three plays of %d" % (span, tone))
    if not 19000 <= peak <= 23000:
        sys.exit("peak %d is not the panned level" % peak)


if __name__ == "__main__":
    main()
