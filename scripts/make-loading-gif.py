#!/usr/bin/env python3
"""Draws the busy overlay's loading animation, resources/gif/SKIN_GIF_LOADING.gif.

A blue arc turning over a white ring, 80 x 80 pixels, 12 frames of 80 ms, looping. GIF has
one transparent colour only, so edge pixels are blended over the grey that the overlay's dark
layer makes of the window under it and cut where they are mostly transparent.

Usage: scripts/make-loading-gif.py [output]
"""
import math
import struct
import sys

SIZE = 80
FRAMES = 12
DELAY = 8              # hundredths of a second
SUPER = 4              # supersampling per axis
RADIUS = 26.0          # centre line of the ring
THICK = 6.0
ARC = 100.0            # degrees the blue arc covers
MATTE = (0xAA, 0xAA, 0xAA)
TRACK = (0xFF, 0xFF, 0xFF)
ACCENT = (0x01, 0x7F, 0xFF)


def coverage(frame):
    """Per pixel: (alpha, rgb) of the ring with the arc at this frame's angle."""
    start = frame * 360.0 / FRAMES
    out = []
    c = SIZE / 2.0
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits_track = hits_arc = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    px = x + (sx + 0.5) / SUPER - c
                    py = y + (sy + 0.5) / SUPER - c
                    r = math.hypot(px, py)
                    if abs(r - RADIUS) > THICK / 2:
                        continue
                    ang = (math.degrees(math.atan2(py, px)) - start) % 360.0
                    if ang < ARC:
                        hits_arc += 1
                    else:
                        hits_track += 1
            n = SUPER * SUPER
            a = (hits_track + hits_arc) / n
            if a == 0:
                row.append((0.0, (0, 0, 0)))
                continue
            mix = [(TRACK[i] * hits_track + ACCENT[i] * hits_arc) / (hits_track + hits_arc) for i in range(3)]
            rgb = tuple(int(round(mix[i] * a + MATTE[i] * (1 - a))) for i in range(3))
            row.append((a, rgb))
        out.append(row)
    return out


def quantise(rgb, levels=6):
    return tuple(int(round(v / 255 * (levels - 1))) for v in rgb)


def lzw(indices, min_code):
    """GIF's LZW, resetting the table before it grows past 12 bits."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    bits, out, acc, nacc = [], bytearray(), 0, 0

    def emit(code, width):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += width
        while nacc >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nacc -= 8

    width = min_code + 1
    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    emit(clear, width)
    cur = ()
    for px in indices:
        cand = cur + (px,)
        if cand in table:
            cur = cand
            continue
        emit(table[cur], width)
        table[cand] = nxt
        nxt += 1
        if nxt > (1 << width) and width < 12:
            width += 1
        if nxt >= 4096:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            nxt = end + 1
            width = min_code + 1
        cur = (px,)
    if cur:
        emit(table[cur], width)
    emit(end, width)
    if nacc:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "resources/gif/SKIN_GIF_LOADING.gif"
    frames = [coverage(f) for f in range(FRAMES)]
    # One global palette: index 0 transparent, then the quantised colours in use.
    palette = [(0, 0, 0)]
    lookup = {}
    pixels = []
    for fr in frames:
        idx = []
        for row in fr:
            for a, rgb in row:
                if a < 0.3:
                    idx.append(0)
                    continue
                q = quantise(rgb)
                if q not in lookup:
                    lookup[q] = len(palette)
                    palette.append(tuple(int(round(v * 255 / 5)) for v in q))
                idx.append(lookup[q])
        pixels.append(idx)
    bits = max(1, (len(palette) - 1).bit_length())
    table_size = 1 << bits
    palette += [(0, 0, 0)] * (table_size - len(palette))

    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x70 | (bits - 1), 0, 0)
    for rgb in palette:
        gif += bytes(rgb)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for idx in pixels:
        # Disposal 2 (restore to background) with colour 0 transparent.
        gif += b"\x21\xF9\x04" + struct.pack("<BHB", (2 << 2) | 1, DELAY, 0) + b"\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        min_code = max(2, bits)
        gif.append(min_code)
        gif += sub_blocks(lzw(idx, min_code))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
