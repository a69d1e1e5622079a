#!/usr/bin/env python3
"""Plays the numbered tone of windows_host (a 1 s sound started on frame 1, each of its 44,100 frames
telling its own number) through one driver of the Windows build under wine64, RUNS times, into ALSA's
"file" plugin over the paced sink of windows_sound_check.py, and checks each run's output: the tone is
heard once and whole, every frame once and in order, none repeated and none missing. Silence may come
before it; inside it, silence is where the device ran dry. With a stall of the mixer thread injected
(STALL_MS above 0) it must be heard there, in at least one run. A run that misses frames, or whose host
fails under wine, is played once more before it counts. Without one it is reported, and fails the
check when more than a quarter of the runs have it: a driver that stutters as a sound starts shows in
most runs, while one run in many may meet a machine too loaded to keep the output fed.
Usage: windows_tone_check.py WINE_RUN PREFIX HOST ALSA_SINK WORKDIR DRIVER RUNS STALL_MS"""
import os
import sys

from windows_sound_check import play_into_alsa, stereo_frames

FRAMES = 44100


def frame_number(left, right):
    """The number a frame tells, or None for silence or a frame the tone never holds (one step of
    rounding allowed, as Wine's mixing may make)."""
    if left == 0 and right == 0:
        return None
    low, high = round(left / 8), round(-right / 8)
    if abs(left - 8 * low) > 1 or abs(right + 8 * high) > 1 or not 1 <= low <= 4000 or high < 1:
        return -1
    return (low - 1) + 4000 * (high - 1)


def check(frames):
    """The problems of one run's output, and a line describing it."""
    numbers = [frame_number(l, r) for l, r in frames]
    heard = [(i, n) for i, n in enumerate(numbers) if n is not None]
    if not heard:
        return ["nothing heard"], "silent"
    problems = []
    expected = 0
    for at, n in heard:
        if n != expected:
            what = "a frame the tone never holds" if n < 0 else \
                "frame %d again" % n if n < expected else "frames %d..%d missing" % (expected, n - 1)
            problems.append("output frame %d: %s (expected frame %d)" % (at, what, expected))
            break
        expected += 1
    if not problems and expected != FRAMES:
        problems.append("only frames 0..%d heard" % (expected - 1))
    onset, end = heard[0][0], heard[-1][0] + 1
    gaps, longest, run = 0, 0, 0
    for n in numbers[onset:end]:
        if n is None:
            run += 1
            continue
        if run:
            gaps += 1
            longest = max(longest, run)
        run = 0
    line = "onset at output frame %d, %d frames heard, %d silences inside (longest %d frames)" % (
        onset, len(heard), gaps, longest)
    return problems, line


def retried(problem):
    """Whether a run with this problem is played once more: frames missing, or wine failing around the host,
    is what a machine too loaded to keep real-time output fed can make once; a driver that loses frames does
    it again. Old audio or a frame the tone never holds fails at once."""
    return "missing" in problem or problem.startswith("the host failed") or problem == "nothing reached ALSA"


def main():
    wine_run, prefix, host, sink, work, driver, runs, stall = sys.argv[1:9]
    if not os.path.exists(sink):
        sys.exit("no ALSA sink at %s: build the Linux build's lumo_alsa_paced_sink first" % sink)
    os.makedirs(work, exist_ok=True)
    failed = []
    silent_inside = 0
    for run in range(int(runs)):
        raw = os.path.join(work, "%s_%s_%d.raw" % (driver, stall, run))
        for attempt in range(2):
            data, problem = play_into_alsa(wine_run, prefix, host, ["tone", driver, stall], sink, raw)
            problems, line = ([problem], "not played") if problem else check(stereo_frames(data))
            if attempt == 0 and problems and all(retried(p) for p in problems):
                print("%s, stall %s ms, run %d: %s; played again" % (driver, stall, run, "; ".join(problems)))
                continue
            break
        if problem:
            failed.append("run %d: %s" % (run, problem))
            continue
        if not problems:
            os.remove(raw)  # the output of failed runs stays for a look
        print("%s, stall %s ms, run %d: %s" % (driver, stall, run, line))
        if "silences inside (longest 0" not in line:
            silent_inside += 1
        failed.extend("run %d: %s" % (run, p) for p in problems)
    if int(stall) > 0 and silent_inside == 0:
        failed.append("the injected stall was never heard as silence")
    if int(stall) == 0 and silent_inside * 4 > int(runs):
        failed.append("silence inside the tone in %d of %d runs" % (silent_inside, int(runs)))
    if failed:
        sys.exit("\n".join(failed))


if __name__ == "__main__":
    main()
