#!/usr/bin/env python3
"""Draws the demo posters (content/demo/files/posters/*.png) with the standard library only.

Each poster is 512 x 256: a sky gradient in the game's colours, a skyline, a road and a car
silhouette, so the menu has something recognisable to show when the demo sheet is served.
Run it again after changing the list below; the output is the same on every run.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 512, 256

# file name, sky top colour, sky bottom colour, car colour, seed of the skyline
POSTERS = [
    ("monster-truck-canyon.png", (250, 140, 60), (255, 220, 150), (200, 30, 30), 3),
    ("harbour-bus-parking.png", (40, 110, 200), (170, 220, 250), (250, 200, 20), 7),
    ("sky-taxi-rush.png", (20, 20, 70), (120, 80, 170), (255, 215, 0), 11),
    ("police-chase-city.png", (10, 30, 60), (60, 120, 170), (30, 60, 230), 13),
    ("drift-harbour.png", (230, 80, 120), (255, 190, 160), (20, 20, 20), 17),
    ("promotion-flycar-racer.png", (0, 120, 110), (150, 240, 200), (240, 240, 240), 19),
]


def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def draw(sky_top, sky_bottom, car, seed):
    rows = []
    # A skyline of buildings from a small deterministic generator.
    heights = []
    state = seed
    x = 0
    while x < WIDTH:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        width = 24 + state % 40
        height = 40 + (state >> 8) % 90
        heights.append((x, x + width, height))
        x += width + 4
    road_top = HEIGHT - 60
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            colour = lerp(sky_top, sky_bottom, y / road_top) if y < road_top else (60, 60, 66)
            for left, right, height in heights:
                if left <= x < right and road_top - height <= y < road_top:
                    lit = (x // 6 + y // 8) % 3 == 0
                    colour = (230, 220, 140) if lit and (x % 6) > 1 and (y % 8) > 2 else (35, 35, 45)
            if road_top + 26 <= y < road_top + 30 and (x // 32) % 2 == 0:
                colour = (240, 240, 240)  # lane marks
            # The car: a body, a cabin and two wheels.
            if 180 <= x < 332 and road_top - 20 <= y < road_top + 10:
                colour = car
            if 215 <= x < 295 and road_top - 44 <= y < road_top - 20:
                colour = car if not (225 <= x < 285 and road_top - 38 <= y < road_top - 22) else (180, 220, 250)
            for cx in (212, 300):
                if (x - cx) ** 2 + (y - (road_top + 10)) ** 2 < 15 ** 2:
                    colour = (15, 15, 15)
            row += bytes((colour[0], colour[1], colour[2], 255))
        rows.append(bytes(row))
    return rows


def png(rows):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "files", "posters")
    os.makedirs(out, exist_ok=True)
    for name, top, bottom, car, seed in POSTERS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(draw(top, bottom, car, seed)))
        print("wrote", os.path.join(out, name))


if __name__ == "__main__":
    main()
