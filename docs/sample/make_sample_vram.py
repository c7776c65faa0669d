#!/usr/bin/env python3
"""Draws a sample 1024 x 512 frame buffer for trying Hueloft and for the README
screenshots: a 15-bit scene, 4-bit tiles and a 4-bit font with their 16-colour
palette lines, an 8-bit picture with its 256-colour palette line, and a strip
of packed 24-bit colour. Everything is drawn here from numbers; no outside art.

Writes the picture pair (PREFIX.bmp and PREFIX.bmp.dib, 24-bit BMP files) and
the raw dump PREFIX.bin (16-bit little-endian words, 1024 a row).
Usage: make_sample_vram.py PREFIX
"""
import math
import struct
import sys

W, H = 1024, 512
words = [[0] * W for _ in range(H)]


def rgb15(r, g, b, state=0):
    """A word from 8-bit channels, rounded to 5-bit levels."""
    level = lambda c: (62 * max(0, min(255, int(c))) + 255) // 510
    return level(r) | level(g) << 5 | level(b) << 10 | (state << 15)


# --- A 15-bit scene at (0, 0), 320 x 240: sky, sun, hills, water. ----------
for y in range(240):
    for x in range(320):
        sky = (40 + y // 3, 90 + y // 2, 200 - y // 4)
        colour = sky
        if (x - 250) ** 2 + (y - 60) ** 2 < 28 ** 2:
            colour = (255, 220, 90)
        hill = 150 + 25 * math.sin(x / 37.0) + 12 * math.sin(x / 13.0 + 1)
        if y > hill:
            shade = 60 + (y - int(hill)) // 2
            colour = (40 + (x // 4) % 12, shade + 60, 40)
        if y > 200:
            ripple = int(8 * math.sin(x / 6.0 + y / 2.0))
            colour = (20, 60 + ripple, 140 + (y - 200) + ripple)
        words[y][x] = rgb15(*colour, state=1 if y > 200 else 0)

# --- 16-colour palette lines at row 480: tiles (x 0), font (x 16). ----------
tile_palette = [(0, 0, 0), (34, 32, 52), (69, 40, 60), (102, 57, 49), (143, 86, 59), (223, 113, 38),
                (217, 160, 102), (238, 195, 154), (251, 242, 54), (153, 229, 80), (106, 190, 48),
                (55, 148, 110), (75, 105, 47), (82, 75, 36), (50, 60, 57), (63, 63, 116)]
font_palette = [(0, 0, 32)] + [(40 + 13 * i, 40 + 13 * i, 80 + 11 * i) for i in range(1, 15)] + [(255, 255, 255)]
for i, c in enumerate(tile_palette):
    words[480][i] = rgb15(*c)
for i, c in enumerate(font_palette):
    words[480][16 + i] = rgb15(*c)

# --- 256-colour palette line at row 490: a smooth rainbow ramp. -------------
def rainbow(i):
    t = i / 256.0 * 2 * math.pi
    return (128 + 127 * math.sin(t), 128 + 127 * math.sin(t + 2.1), 128 + 127 * math.sin(t + 4.2))

for i in range(256):
    words[490][i] = rgb15(*rainbow(i))


def put_nibbles(x0, y, nibbles):
    """Four 4-bit indices a word, the leftmost in the lowest nibble."""
    for k in range(0, len(nibbles), 4):
        n = nibbles[k:k + 4] + [0] * (4 - len(nibbles[k:k + 4]))
        words[y][x0 + k // 4] = n[0] | n[1] << 4 | n[2] << 8 | n[3] << 12


# --- 4-bit tiles at (512, 0): 8 x 4 tiles of 16 x 16 indices. ---------------
def tile_pixel(kind, x, y):
    if kind == 0:  # bricks
        row = y // 4
        mortar = y % 4 == 3 or (x + (4 if row % 2 else 0)) % 8 == 7
        return 13 if mortar else 3 + (x * 7 + y * 3) % 2
    if kind == 1:  # grass
        return 10 if (x * 5 + y * 3) % 7 else 9 if y < 4 else 11
    if kind == 2:  # water
        return 15 if (x + int(2 * math.sin(y / 2.0))) % 6 == 0 else 1 + (y // 4) % 2
    if kind == 3:  # checker
        return 7 if (x // 4 + y // 4) % 2 else 6
    if kind == 4:  # stone
        return 14 if (x * x + y * 3) % 11 == 0 else 1 + (x ^ y) % 2
    if kind == 5:  # flower
        d = (x - 7.5) ** 2 + (y - 7.5) ** 2
        return 8 if d < 6 else 5 if d < 20 else 10
    if kind == 6:  # sand
        return 6 if (x * 3 + y * 5) % 9 else 4
    return 2 + (x + y) % 3  # wood


for ty in range(4):
    for tx in range(8):
        kind = (tx + ty * 3) % 8
        for y in range(16):
            put_nibbles(512 + tx * 4, ty * 16 + y, [tile_pixel(kind, x, y) for x in range(16)])

# --- A 4-bit font at (512, 80): 8 x 8 cells, glyphs drawn here. -------------
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "11110", "10001", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "11110", "10000", "10000", "10000", "11111"],
    "F": ["11111", "10000", "11110", "10000", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "11111", "10001", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "01110", "00001", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "W": ["10001", "10001", "10101", "10101", "10101", "11011", "10001"],
    "Y": ["10001", "01010", "00100", "00100", "00100", "00100", "00100"],
    "0": ["01110", "10011", "10101", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00110", "01000", "10000", "11111"],
    "3": ["11110", "00001", "00110", "00001", "00001", "00001", "11110"],
    "4": ["10010", "10010", "10010", "11111", "00010", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}
text = "HUELOFT VIEW 0123 45 ABCDEFGHILMNOPRSTUVWY!"
for n, ch in enumerate(text):
    cx, cy = (n % 16) * 8, (n // 16) * 8
    rows = GLYPHS[ch]
    for y in range(8):
        line = []
        for x in range(8):
            on = 1 <= x <= 5 and y <= 6 and rows[y][x - 1] == "1"
            shadow = 2 <= x <= 6 and 1 <= y <= 7 and rows[y - 1][x - 2] == "1" if x >= 2 and y >= 1 else False
            line.append(15 if on else 6 if shadow else 0)
        put_nibbles(512 + cx // 4, 80 + cy + y, line)

# --- An 8-bit picture at (640, 0): 128 x 128 indices, 64 words a row. --------
for y in range(128):
    row = []
    for x in range(128):
        v = math.sin(x / 9.0) + math.sin(y / 7.0) + math.sin((x + y) / 11.0) + math.sin(math.hypot(x - 64, y - 64) / 6.0)
        row.append(int((v + 4) / 8 * 255) & 255)
    for k in range(0, 128, 2):
        words[y][640 + k // 2] = row[k] | row[k + 1] << 8

# --- Packed 24-bit colour at (0, 256): 384 words = 256 colours a row. --------
for y in range(64):
    colours = []
    for x in range(256):
        colours += [x, 255 - y * 4, (x + y * 4) // 2]
    for k in range(0, len(colours), 2):
        words[256 + y][k // 2] = colours[k] | colours[k + 1] << 8


# --- Output ------------------------------------------------------------------
def word_colours(w):
    widen = lambda v: (510 * v + 31) // 62
    main = (widen(w & 31), widen((w >> 5) & 31), widen((w >> 10) & 31))
    state = (255, 255, 255) if w & 0x8000 else (0, 0, 0)
    return main, state


def write_bmp(path, pixels):
    stride = (W * 3 + 3) // 4 * 4
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + stride * H, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, stride * H, 0, 0, 0, 0))
        for y in range(H - 1, -1, -1):
            row = bytearray()
            for (r, g, b) in pixels[y]:
                row += bytes((b, g, r))
            f.write(row + b"\0" * (stride - W * 3))


prefix = sys.argv[1] if len(sys.argv) > 1 else "vram"
pairs = [[word_colours(w) for w in row] for row in words]
write_bmp(prefix + ".bmp", [[m for m, _ in row] for row in pairs])
write_bmp(prefix + ".bmp.dib", [[s for _, s in row] for row in pairs])
with open(prefix + ".bin", "wb") as f:
    for row in words:
        f.write(struct.pack("<%dH" % W, *row))
