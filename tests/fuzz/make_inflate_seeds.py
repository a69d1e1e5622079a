#!/usr/bin/env python3
"""Writes the seed corpora of the inflate and SWF stream fuzz harnesses (tests/fuzz/corpus/inflate and
tests/fuzz/corpus/swf_stream). Deterministic; every seed is small. Run it again after changing it.
Files named regression_* that it does not write were found by fuzzing and are kept as they are."""
import os
import random
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(directory, name, data):
    path = os.path.join(HERE, "corpus", directory)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def compress(data, level=6, wbits=15, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
    return c.compress(data) + c.flush()


def header(cinfo=7, dictionary=False, method=8):
    cmf = cinfo << 4 | method
    flg = 0x20 if dictionary else 0
    flg += (31 - (cmf * 256 + flg) % 31) % 31
    return bytes([cmf, flg])


def words(n, seed):
    rng = random.Random(seed)
    vocabulary = [b"shape ", b"frame ", b"tag ", b"movie ", b"clip ", b"\n", b"a ", b"the "]
    out = b""
    while len(out) < n:
        out += rng.choice(vocabulary)
    return out[:n]


def inflate_seeds():
    text = words(1500, 1)
    for level in (0, 1, 6, 9):
        write("inflate", "text_level%d" % level, compress(text, level))
    for wbits in (9, 10, 12):
        write("inflate", "wrap_window%d" % wbits, compress(words(1800, wbits) * 2, 9, wbits))
    write("inflate", "fixed", compress(text[:600], 6, 15, zlib.Z_FIXED))
    write("inflate", "huffman_only", compress(text[:800], 6, 15, zlib.Z_HUFFMAN_ONLY))
    write("inflate", "rle", compress(b"ab" * 300 + b"c" * 500 + bytes(range(256)), 6, 15, zlib.Z_RLE))
    write("inflate", "random", compress(bytes(random.Random(3).getrandbits(8) for _ in range(700)), 6))
    write("inflate", "empty", compress(b""))
    write("inflate", "empty_fixed_block", header() + b"\x03\x00")
    # Stored blocks: two, one of them empty.
    stored = header() + b"\x00\x03\x00\xfc\xffabc" + b"\x00\x00\x00\xff\xff" + b"\x01\x02\x00\xfd\xffde"
    write("inflate", "stored_blocks", stored)
    # Damage of each kind.
    write("inflate", "damage_btype3", header() + b"\x07")
    write("inflate", "damage_nlen", header() + b"\x01\x03\x00\xfc\xfeabc")
    write("inflate", "refused_dictionary", header(7, True) + b"\x00\x00\x00\x01" + compress(b"x")[2:])
    write("inflate", "refused_cinfo8", header(8) + compress(text[:100])[2:])
    write("inflate", "cinfo0_far_distance", header(0) + compress(words(600, 9), 9)[2:])
    full = compress(text, 9)
    for cut in (3, 9, len(full) // 2):
        write("inflate", "cut_%d" % cut, full[:cut])
    rng = random.Random(5)
    for i in range(4):
        damaged = bytearray(full)
        for _ in range(3):
            damaged[rng.randrange(2, len(damaged))] ^= 1 << rng.randrange(8)
        write("inflate", "flipped_%d" % i, bytes(damaged))


def program(ops, body, compressed=False):
    ops = bytes(ops)
    if compressed:
        assert ops[0] & 1
        body = compress(body, 6)
    assert len(ops) < 64
    return bytes([len(ops)]) + ops + body


def swf_seeds():
    rect = bytes([0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00])  # a typical frame RECT
    head = rect + b"\x00\x18\x01\x00"  # frame rate and count
    # Op numbers as the harness reads them (op % 24); an odd first op makes the body a zlib stream.
    U8, U16, U32, F32, EU32, BITS, SBITS, BYTES, SKIP, STR, PSTR, TSTR = range(12)
    RECT, RECTPX, MATRIX, MATRIXS, CXFORM, ALIGN, LIMIT, EMBED, ARRAY, COLOUR, ATLIMIT = range(12, 23)
    HUGE = 23
    write("swf_stream", "header", program([RECT, ALIGN, U16, U16, U16, U32], head))
    write("swf_stream", "header_compressed", program([U16 + 24, RECTPX, ALIGN, U16, U16], b"\x00\x00" + head, True))
    body = b"\x80\x01" + b"\xff\xff\xff\xff\x0f" + b"hello\x00" + b"\x03abc" + b"translate me\x00"
    write("swf_stream", "integers_strings", program([EU32, EU32, STR, PSTR, TSTR, STR], body))
    long_string = bytes(random.Random(7).choice(b"abcdefgh") for _ in range(600)) + b"\x00"
    write("swf_stream", "long_string", program([STR, STR, U8], long_string))
    matrix = bytes([0b11001010, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33])
    cx = bytes([0b11110100, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA])
    write("swf_stream", "records", program([MATRIX, MATRIXS, ALIGN, CXFORM, 1, ALIGN, CXFORM, 0, COLOUR, 1],
                                           matrix + matrix + cx + cx + b"\x01\x02\x03\x04"))
    write("swf_stream", "bits", program([BITS, 5, BITS, 17, SBITS, 31, BITS, 32, BITS, 40, SBITS, 200, BITS, 0],
                                        bytes(range(1, 60))))
    write("swf_stream", "limit", program([LIMIT, 3, U32, STR, ATLIMIT, BYTES, 1, LIMIT, 255, U8], b"abcdefgh\x00" * 6))
    inner = compress(words(900, 4), 9)
    write("swf_stream", "embedded_zlib", program([U8, EMBED, 40, U8, U8, SKIP, 1], b"\x07" + inner + b"tail"))
    write("swf_stream", "embedded_in_compressed",
          program([U16 + 24, EMBED, 30, U16], b"\x07\x07" + inner + b"tail", True))
    write("swf_stream", "arrays", program([ARRAY, 1, ARRAY, 20, ARRAY, 200], bytes(range(256)) * 4))
    write("swf_stream", "past_the_end", program([SKIP, 3, U32, BYTES, 50, HUGE, STR, RECT, EU32], b"\x01\x02"))
    # Found by fuzzing: a compressed body whose zero bits decode as a literal, then a huge skip.
    write("swf_stream", "regression_zero_fill_skip", bytes.fromhex("052f0d110101789c9d9f19fe00fe5700a8c800000e877ba5"))
    write("swf_stream", "damaged_compressed", program([U16 + 24, BYTES, 10, U32], header() + b"\x00\x02\x00\xfd\xffok\x07"))


if __name__ == "__main__":
    inflate_seeds()
    swf_seeds()
