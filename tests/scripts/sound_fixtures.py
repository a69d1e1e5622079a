#!/usr/bin/env python3
"""Writes the sound suites' fixtures into a directory:

- adpcm_<bits>_<channels>.bin: an SWF ADPCM stream (the 2-bit code size, then packets of 4,096 frames,
  each a header of a 16-bit sample and a 6-bit step index per channel, then codes), random but for a few
  stretches of largest codes that drive the samples into the clamp; and adpcm_<bits>_<channels>.pcm, the
  16-bit little-endian samples that the stream decodes to by the reference decoder below, which follows the
  format's definition step by step: delta = (step x (2m + 1)) >> (bits - 1), the sign bit subtracts, the
  sample is clamped to 16 bits and the index moves by the code size's table, clamped to 0..88.
- tone_<rate>_<channels>.wav and tone_990_44100_2.wav: sine tones for the MP3 encoder.
"""
import math
import os
import random
import struct
import sys

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88,
         97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724,
         796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
         4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
         20350, 22385, 24623, 27086, 29794, 32767]
INDEX = {
    2: [-1, 2],
    3: [-1, -1, 2, 4],
    4: [-1, -1, -1, -1, 2, 4, 6, 8],
    5: [-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16],
}
PACKET = 4096


class BitWriter:
    def __init__(self):
        self.bits = []

    def write(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


class BitReader:
    def __init__(self, data):
        self.data = data
        self.position = 0  # in bits

    def read(self, n):
        value = 0
        for _ in range(n):
            byte = self.data[self.position // 8] if self.position // 8 < len(self.data) else 0
            value = (value << 1) | ((byte >> (7 - self.position % 8)) & 1)
            self.position += 1
        return value


def encode_random(bits, channels, frames, rng):
    w = BitWriter()
    w.write(bits - 2, 2)
    for frame in range(frames):
        if frame % PACKET == 0:
            for _ in range(channels):
                w.write(rng.randrange(65536), 16)
                w.write(rng.randrange(64), 6)
            continue
        loud = (frame // 200) % 7 == 3  # stretches of largest codes: the samples reach the clamp
        for c in range(channels):
            if loud:
                sign = c  # left up, right down
                magnitude = (1 << (bits - 1)) - 1
            else:
                sign = rng.randrange(2)
                magnitude = rng.randrange(1 << (bits - 1))
            w.write(sign, 1)
            w.write(magnitude, bits - 1)
    return w.bytes()


def decode(data, channels, frames):
    r = BitReader(data)
    bits = r.read(2) + 2
    predictor = [0] * channels
    index = [0] * channels
    out = []
    for frame in range(frames):
        if frame % PACKET == 0:
            for c in range(channels):
                sample = r.read(16)
                predictor[c] = sample - 65536 if sample >= 32768 else sample
                index[c] = min(r.read(6), 88)
                out.append(predictor[c])
            continue
        for c in range(channels):
            sign = r.read(1)
            m = r.read(bits - 1)
            delta = (STEPS[index[c]] * (2 * m + 1)) >> (bits - 1)
            p = predictor[c] - delta if sign else predictor[c] + delta
            predictor[c] = max(-32768, min(32767, p))
            out.append(predictor[c])
            index[c] = max(0, min(88, index[c] + INDEX[bits][m]))
    return out


def write_wav(path, rate, channels, seconds, frequency):
    frames = int(rate * seconds)
    data = bytearray()
    for i in range(frames):
        value = int(round(12000 * math.sin(2 * math.pi * frequency * i / rate)))
        for c in range(channels):
            data += struct.pack("<h", value if c == 0 else -value // 2)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240611)
    for bits in (2, 3, 4, 5):
        for channels in (1, 2):
            frames = PACKET + 1500 if channels == 2 else 2 * PACKET + 700
            stream = encode_random(bits, channels, frames, rng)
            samples = decode(stream, channels, frames)
            name = os.path.join(out, "adpcm_%d_%d" % (bits, channels))
            with open(name + ".bin", "wb") as f:
                f.write(stream)
            with open(name + ".pcm", "wb") as f:
                f.write(struct.pack("<%dh" % len(samples), *samples))
    write_wav(os.path.join(out, "tone_44100_2.wav"), 44100, 2, 1.0, 440.0)
    write_wav(os.path.join(out, "tone_48000_2.wav"), 48000, 2, 0.5, 660.0)
    write_wav(os.path.join(out, "tone_22050_1.wav"), 22050, 1, 0.5, 330.0)
    write_wav(os.path.join(out, "tone_990_44100_2.wav"), 44100, 2, 0.3, 990.0)  # the sound movie's MP3


if __name__ == "__main__":
    main()
