#!/usr/bin/env python3
# Writes the PNG fixtures of tests/model/fixtures/png/ with an encoder of its own (Python's zlib
# and struct only, no libpng), so that the decoder is checked against files it did not make.
# Run it from anywhere: python3 tests/model/make_png_fixtures.py
#
# Every picture fixture shows the same 7 x 5 picture: the pixel in column x of row y (row 0 at
# the top) has colour number (x + 2 * y) % n, n being 2 for 1-bit images and 4 otherwise.
# png_decoding_test.cpp names the 8-bit colour each number must give; this file names how each
# colour type and bit depth stores it. Alpha and transparency vary and must not change a colour.
import os
import shutil
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "png")
WIDTH, HEIGHT = 7, 5

COLOURS = [(200, 30, 60), (20, 180, 90), (40, 70, 220), (250, 240, 10)]
# Stored grey sample of each colour number, by bit depth; 8-bit values 0 255 / 0 85 170 255 /
# 17 102 170 255 / 10 90 170 250.
GREYS = {1: [0, 1], 2: [0, 1, 2, 3], 4: [1, 6, 10, 15], 8: [10, 90, 170, 250],
         16: [10, 90, 170, 250]}
# Palette slot of each colour number: not in order, so that an index read as a colour shows.
SLOTS = {2: [1, 0], 4: [2, 0, 3, 1]}
ALPHAS = [0, 255, 128, 60]

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
SAMPLES = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}


def colours(depth):
    return 2 if depth == 1 else 4


def number(x, y, depth):
    return (x + 2 * y) % colours(depth)


def wide(v, depth):
    # A 16-bit sample whose high byte is v and whose low byte differs from it, so that a decoder
    # keeping the wrong byte shows; rounding to 8 bits still gives v.
    return v * 256 + 0x7F if depth == 16 else v


def samples(kind, depth, x, y):
    c = number(x, y, depth)
    alpha = [wide(ALPHAS[(x + y) % 4], depth)]
    if kind == PALETTE:
        return [SLOTS[colours(depth)][c]]
    if kind in (GREY, GREY_ALPHA):
        grey = [wide(GREYS[depth][c], depth)]
        return grey + (alpha if kind == GREY_ALPHA else [])
    rgb = [wide(v, depth) for v in COLOURS[c]]
    return rgb + (alpha if kind == RGBA else [])


def palette(depth):
    slots = [None] * colours(depth)
    for c in range(colours(depth)):
        slots[SLOTS[colours(depth)][c]] = COLOURS[c]
    return bytes(v for colour in slots for v in colour)


def row_bytes(values, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, bits, used = bytearray(), 0, 0
    for v in values:
        bits = bits << depth | v
        used += depth
        if used == 8:
            out.append(bits)
            bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


# Adam7 passes: first column, first row, column step, row step.
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)]


def scanlines(kind, depth, interlaced):
    # Filter type 0 (none) on every row: the unfiltering is libpng's, not ours to test.
    passes = PASSES if interlaced else [(0, 0, 1, 1)]
    out = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, HEIGHT, dy):
            xs = range(x0, WIDTH, dx)
            if not xs:
                continue
            values = [s for x in xs for s in samples(kind, depth, x, y)]
            out += b"\0" + row_bytes(values, depth)
    return out


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png(kind, depth, interlaced=False, trns=False, width=WIDTH, height=HEIGHT, idat=None):
    out = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, kind, 0, 0,
                                                 1 if interlaced else 0))
    if kind == PALETTE:
        out += chunk(b"PLTE", palette(depth))
    if trns:
        if kind == PALETTE:
            out += chunk(b"tRNS", bytes([0, 128]))
        elif kind == GREY:
            out += chunk(b"tRNS", struct.pack(">H", wide(GREYS[depth][1], depth)))
        else:
            out += chunk(b"tRNS", struct.pack(">HHH", *(wide(v, depth) for v in COLOURS[2])))
    if idat is None:
        idat = zlib.compress(scanlines(kind, depth, interlaced), 9)
    return out + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


PICTURES = [
    ("grey_1", GREY, 1, False, False), ("grey_2", GREY, 2, False, False),
    ("grey_4", GREY, 4, False, False), ("grey_8", GREY, 8, False, False),
    ("grey_16", GREY, 16, False, False), ("grey_trns_8", GREY, 8, False, True),
    ("grey_alpha_8", GREY_ALPHA, 8, False, False), ("grey_alpha_16", GREY_ALPHA, 16, False, False),
    ("rgb_8", RGB, 8, False, False), ("rgb_16", RGB, 16, False, False),
    ("rgb_trns_16", RGB, 16, False, True), ("rgba_8", RGBA, 8, False, False),
    ("rgba_16", RGBA, 16, False, False), ("palette_1", PALETTE, 1, False, False),
    ("palette_2", PALETTE, 2, False, False), ("palette_4", PALETTE, 4, False, False),
    ("palette_8", PALETTE, 8, False, False), ("palette_trns_2", PALETTE, 2, False, True),
    ("palette_trns_8", PALETTE, 8, False, True), ("grey_1_adam7", GREY, 1, True, False),
    ("grey_alpha_8_adam7", GREY_ALPHA, 8, True, False), ("rgb_8_adam7", RGB, 8, True, False),
    ("rgba_16_adam7", RGBA, 16, True, False), ("palette_4_adam7", PALETTE, 4, True, False),
]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def quadrants(grey):
    # 4 x 4: top left colour 0, top right 1, bottom left 2, bottom right 3, for drawing tests.
    kind = GREY if grey else RGB
    rows = b""
    for y in range(4):
        c = [0, 1] if y < 2 else [2, 3]
        values = []
        for x in range(4):
            n = c[x // 2]
            values += [GREYS[8][n]] if grey else list(COLOURS[n])
        rows += b"\0" + bytes(values)
    return png(kind, 8, width=4, height=4, idat=zlib.compress(rows, 9))


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, kind, depth, interlaced, trns in PICTURES:
        write(name + ".png", png(kind, depth, interlaced, trns))
    write("quadrants.png", quadrants(False))
    write("quadrants_grey.png", quadrants(True))
    # Named for one format, holding the other.
    write("quadrants_named.jpg", quadrants(False))
    shutil.copyfile(os.path.join(HERE, "..", "blue.jpg"), os.path.join(HERE, "blue_named.png"))

    whole = png(RGB, 8)
    idat = whole.index(b"IDAT")
    write("truncated.png", whole[:idat + 12])
    # Sound compressed data under a wrong CRC.
    bad_crc = bytearray(whole)
    idat_length = struct.unpack(">I", whole[idat - 4:idat])[0]
    bad_crc[idat + 4 + idat_length] ^= 0x40
    write("bad_crc.png", bytes(bad_crc))
    # A text chunk with a wrong CRC before the image data: set aside, the picture still loads.
    header_end = whole.index(b"IDAT") - 4
    text = chunk(b"tEXt", b"Comment\0damaged")
    text = text[:-4] + bytes([text[-4] ^ 0x01]) + text[-3:]
    write("rgb_8_bad_text_crc.png", whole[:header_end] + text + whole[header_end:])
    # Compressed data that is not deflate, with a correct CRC.
    write("bad_deflate.png", png(RGB, 8, idat=b"\x78\x9c\xff\xff\xff\xff\xff\xff"))
    # A correct stream holding two rows of the five the header promises.
    short = scanlines(RGB, 8, False)[:2 * (1 + 3 * WIDTH)]
    write("missing_rows.png", png(RGB, 8, idat=zlib.compress(short, 9)))
    # Sizes past the decoder's bounds, declared by a correct header over a tiny image.
    tiny = zlib.compress(b"\0" * 4, 9)
    write("huge_60000x60000.png", png(GREY, 8, width=60000, height=60000, idat=tiny))
    write("huge_16000x16000.png", png(GREY, 8, width=16000, height=16000, idat=tiny))
    write("wide_2000000x1.png", png(GREY, 8, width=2000000, height=1, idat=tiny))


if __name__ == "__main__":
    main()
