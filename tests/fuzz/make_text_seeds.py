#!/usr/bin/env python3
"""Writes the seeds of the text fuzz harness into tests/fuzz/corpus/text: HTML texts (a 0 byte, then
UTF-16LE) and small TrueType files and a collection (a 1 byte, the font index, then the file). The fonts
are built here: a square, a glyph with curves and a composite of both, mapped by format 4 or 12."""
import os
import struct
import sys


def html_seed(text):
    return b"\x00" + text.encode("utf-16-le")


def simple_glyph(contours):
    """contours: lists of (x, y, on_curve)."""
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes(1 if p[2] else 0 for p in points)  # flags: on-curve bit, two-byte coordinates
    last = 0
    for p in points:
        out += struct.pack(">h", p[0] - last)
        last = p[0]
    last = 0
    for p in points:
        out += struct.pack(">h", p[1] - last)
        last = p[1]
    return out


def composite_glyph(parts):
    """parts: (glyph, dx, dy)."""
    out = struct.pack(">hhhhh", -1, 0, 0, 1000, 1000)
    for i, (glyph, dx, dy) in enumerate(parts):
        flags = 0x0001 | 0x0002  # word arguments, which are offsets
        if i + 1 < len(parts):
            flags |= 0x0020
        out += struct.pack(">HHhh", flags, glyph, dx, dy)
    return out


def pad4(b):
    return b + b"\x00" * (-len(b) % 4)


def cmap_format4(mapping):
    segments = [(c, c, g - c) for c, g in sorted(mapping.items())] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    body = struct.pack(">HHH", n * 2, search * 2, search.bit_length() - 1) + struct.pack(">H", 2 * n - 2 * search)
    body += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\x00\x00"
    body += b"".join(struct.pack(">H", s[0]) for s in segments)
    body += b"".join(struct.pack(">h", s[2]) for s in segments)
    body += b"".join(struct.pack(">H", 0) for s in segments)
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def cmap_format12(mapping):
    groups = [(c, c, g) for c, g in sorted(mapping.items())]
    sub = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups))
    sub += b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHHHI", 0, 1, 3, 10, 12) + sub


def font(cmap):
    glyphs = [
        b"",
        simple_glyph([[(100, 0, 1), (100, 700, 1), (600, 700, 1), (600, 0, 1)]]),
        simple_glyph([[(0, 0, 1), (300, 900, 0), (600, 0, 1)], [(200, 100, 1), (300, 300, 0), (400, 100, 1)]]),
        composite_glyph([(1, 0, 0), (2, 400, 100)]),
    ]
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += pad4(g)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, -200, 1000, 1000,
                       0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 800, -200, 90, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    hmtx = b"".join(struct.pack(">Hh", 700, 100) for _ in glyphs)
    maxp = struct.pack(">IH", 0x5000, len(glyphs))
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca, b"maxp": maxp}
    return sfnt(tables)


def sfnt(tables, base=0):
    n = len(tables)
    search = 2 ** (n.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x10000, n, search * 16, search.bit_length() - 1, n * 16 - search * 16)
    offset = base + 12 + 16 * n
    directory = b""
    data = b""
    for tag in sorted(tables):
        body = tables[tag]
        directory += tag + struct.pack(">III", 0, offset + len(data), len(body))
        data += pad4(body)
    return header + directory + data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "text")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "html_tags": html_seed('a<font face="Body" size="+4" color="#FF0000">x</font>y<b>z</b><i>i</i>'),
        "html_paragraphs": html_seed('<p align="center">ab</p><p>c-x\tb</p><br />\u4e00\u4e00\uff08\u4e00\u3002'),
        "html_entities": html_seed("&lt;a&gt; &amp &65; &x1F600; &x; &nbsp;&quot;"),
        "html_bad": html_seed("<b>x</i>y</z>after"),
        "html_attributes": html_seed("<textformat tabstops='10,20 30' leading=3 indent=1>t</textformat>"
                                     "<img src='x' width=5 hspace=2 valign=bottom>< p >q</ p >"),
        "html_deep": html_seed("<b>" * 80 + "deep"),
        "plain_words": html_seed("abc abcabcabcabc - x\r\nb\nc"),
        "restrict": html_seed("^a-z\\u0041-\\u005A\\-"),
    }
    cmap = cmap_format4({0x41: 1, 0x42: 2, 0x43: 3, 0x67: 2})
    seeds["ttf_format4"] = b"\x01\x00" + font(cmap)
    seeds["ttf_format12"] = b"\x01\x00" + font(cmap_format12({0x41: 1, 0x1F600: 2, 0x43: 3}))
    # A collection of two fonts; the seed asks for the second.
    one = font(cmap)
    head = b"ttcf" + struct.pack(">III", 0x10000, 2, 20)
    second_base = 20 + len(one)
    seeds["ttc_second"] = b"\x01\x01" + head + struct.pack(">I", second_base) + shift(one, 20) + shift(one, second_base)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def shift(file, base):
    """The font file with its table offsets moved by base."""
    n = struct.unpack(">H", file[4:6])[0]
    out = bytearray(file)
    for i in range(n):
        at = 12 + 16 * i + 8
        struct.pack_into(">I", out, at, struct.unpack(">I", file[at:at + 4])[0] + base)
    return bytes(out)


if __name__ == "__main__":
    main()
