#!/usr/bin/env python3
"""Draws the icons of ext/: a page with a coloured label carrying the file's
extension, one per extension the card shows for a file kept as is, and
custom.png for everything else. Standard library only; run from anywhere:

    scripts/make-ext-icons.py            # writes into <repo>/ext
"""
import os
import struct
import zlib

SIZE = 96

# 5 x 7 glyphs, one string of five characters per row, "#" for ink.
GLYPHS = {
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ### "],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "J": ["  ###", "    #", "    #", "    #", "    #", "#   #", " ### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
}

RED, BLUE, GREEN, GREY = (196, 40, 40), (40, 88, 176), (32, 128, 64), (110, 110, 110)
BROWN, PURPLE, TEAL = (150, 100, 30), (120, 60, 150), (20, 130, 140)

# The extension as the file is named, and the label's colour by kind of file.
ICONS = {
    "pdf": RED, "PDF": RED,
    "doc": BLUE, "DOC": BLUE, "docx": BLUE, "rtf": BLUE, "odt": BLUE,
    "txt": GREY,
    "xls": GREEN, "xlsx": GREEN,
    "zip": BROWN,
    "png": PURPLE, "gif": PURPLE, "bmp": PURPLE,
    "jpg": TEAL, "JPG": TEAL, "jpeg": TEAL, "tif": TEAL, "TIF": TEAL, "tiff": TEAL, "jp2": TEAL,
}

PAPER, EDGE, FOLD, LINES = (255, 255, 255), (90, 90, 90), (215, 215, 215), (190, 190, 190)
LEFT, TOP, RIGHT, BOTTOM, CORNER = 18, 6, 78, 90, 16


def blank():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, rgb):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            img[y][x] = rgb + (255,)


def page(img):
    """A sheet with its top right corner folded down, and a few text lines."""
    for y in range(TOP, BOTTOM):
        for x in range(LEFT, RIGHT):
            cut = (RIGHT - x) + (y - TOP) < CORNER  # beyond the fold
            if cut:
                continue
            edge = x in (LEFT, RIGHT - 1) or y in (TOP, BOTTOM - 1) or (RIGHT - x) + (y - TOP) == CORNER
            img[y][x] = (EDGE if edge else PAPER) + (255,)
    for y in range(TOP, TOP + CORNER):  # the folded-over flap
        for x in range(RIGHT - CORNER, RIGHT):
            inside = x - (RIGHT - CORNER) < y - TOP
            if inside:
                edge = x == RIGHT - CORNER or y == TOP + CORNER - 1 or x - (RIGHT - CORNER) == y - TOP - 1
                img[y][x] = (EDGE if edge else FOLD) + (255,)
    for y in range(TOP + 26, BOTTOM - 8, 6):
        rect(img, LEFT + 8, y, RIGHT - 8, y + 2, LINES)


def label(img, text, rgb):
    scale = 3 if len(text) <= 4 else 2
    width = (len(text) * 6 - 1) * scale
    top, height = 50, 7 * scale + 8
    rect(img, min(LEFT - 12, (SIZE - width) // 2 - 5), top, max(RIGHT + 12, (SIZE + width) // 2 + 5),
         top + height, rgb)
    x0, y0 = (SIZE - width) // 2, top + 4
    for i, ch in enumerate(text):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    x = x0 + (i * 6 + col) * scale
                    rect(img, x, y0 + row * scale, x + scale, y0 + (row + 1) * scale, (255, 255, 255))


def write_png(path, img):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ext")
    os.makedirs(out, exist_ok=True)
    for ext, rgb in ICONS.items():
        img = blank()
        page(img)
        label(img, ext.upper(), rgb)
        write_png(os.path.join(out, ext + ".png"), img)
    img = blank()  # custom.png: the page alone
    page(img)
    write_png(os.path.join(out, "custom.png"), img)


if __name__ == "__main__":
    main()
