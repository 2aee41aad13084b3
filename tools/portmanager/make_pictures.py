#!/usr/bin/env python3
"""Draws the status panel's pictures of the transaction component as XPM files
(PortManagerRS232/pictures/). Run it again after changing a shape here."""

import os
import sys

SILVER = "#C0C0C0"
BLACK = "#000000"
MAROON = "#800000"  # the arrow body; the panel recolours exactly these pixels
WALL = "#808080"
WALL_EDGE = "#404040"
HOLE = "#202020"
CABLE = "#000000"
METAL = "#E0E0E0"


def write_xpm(path, name, pixels):
    height = len(pixels)
    width = len(pixels[0])
    colours = sorted({c for row in pixels for c in row})
    keys = "abcdefghijklmnopqrstuvwxyz"
    key_of = {c: keys[i] for i, c in enumerate(colours)}
    lines = ["/* XPM */", "static const char *%s[] = {" % name,
             '"%d %d %d 1",' % (width, height, len(colours))]
    lines += ['"%s c %s",' % (key_of[c], c) for c in colours]
    rows = ['"%s"' % "".join(key_of[c] for c in row) for row in pixels]
    lines.append(",\n".join(rows))
    lines.append("};")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def arrow_left():
    width, height = 15, 18
    mid = (height - 1) / 2.0

    def inside(x, y):
        # Head: a triangle from the tip at the left to a base at x = 7.
        if x <= 7:
            return abs(y - mid) <= x * 1.1 + 0.5
        # Shaft.
        return 5 <= y <= 12 and x <= 14

    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            if not inside(x, y):
                row.append(SILVER)
                continue
            edge = any(not (0 <= x + dx < width and 0 <= y + dy < height)
                       or not inside(x + dx, y + dy)
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            row.append(BLACK if edge else MAROON)
        pixels.append(row)
    return pixels


def connection(plug_colour, gap):
    """A cable from the left ending in a plug; a socket in a wall on the right.
    gap is the distance between plug and wall (0: seated)."""
    width, height = 50, 40
    px = [[SILVER] * width for _ in range(height)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1 + 1)):
            for x in range(max(0, x0), min(width, x1 + 1)):
                px[y][x] = colour

    # Wall with its socket.
    rect(38, 0, 49, 39, WALL)
    rect(38, 0, 38, 39, WALL_EDGE)
    rect(38, 12, 44, 27, WALL_EDGE)
    rect(39, 13, 44, 26, HOLE)
    # Plug body with outline, prongs and cable.
    right = 37 - gap
    left = right - 13
    rect(left, 11, right, 28, BLACK)
    rect(left + 1, 12, right - 1, 27, plug_colour)
    rect(left + 3, 14, left + 3, 25, BLACK)  # grip lines
    rect(left + 6, 14, left + 6, 25, BLACK)
    prong_end = right + 5
    rect(right + 1, 15, prong_end, 16, METAL)
    rect(right + 1, 23, prong_end, 24, METAL)
    rect(0, 18, left - 1, 21, CABLE)
    return px


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = os.path.join(root, "PortManagerRS232", "pictures")
    os.makedirs(out, exist_ok=True)
    left = arrow_left()
    write_xpm(os.path.join(out, "transmit_arrow.xpm"), "transmit_arrow", left)
    write_xpm(os.path.join(out, "receive_arrow.xpm"), "receive_arrow",
              [list(reversed(row)) for row in left])
    write_xpm(os.path.join(out, "connection.xpm"), "connection", connection("#00A000", 0))
    write_xpm(os.path.join(out, "no_connection.xpm"), "no_connection",
              connection("#FF0000", 12))
    write_xpm(os.path.join(out, "possible_connection.xpm"), "possible_connection",
              connection("#A0A0A0", 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
