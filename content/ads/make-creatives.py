#!/usr/bin/env python3
"""Draws the house ad creatives (content/ads/*.png) and writes content/ads/inventory.json.

The house network shows the maker's own games. Every picture is drawn here from shapes with the
standard library only (skies, skylines, cars, coins), so the output is the same on every run.
Titles are not baked in: the ad overlay writes each creative's title over its picture.
Run it again after changing the lists below; the game embeds this folder when it is built.
"""
import json
import os
import struct
import zlib


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.w, self.h = width, height
        self.buf = bytearray(bytes(colour) * (width * height))

    def span(self, y, x0, x1, colour):
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 <= x0:
            return
        row = y * self.w * 3
        self.buf[row + x0 * 3:row + x1 * 3] = bytes(colour) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(int(y0), int(y1)):
            self.span(y, x0, x1, colour)

    def gradient(self, y0, y1, top, bottom, x0=0, x1=None):
        x1 = self.w if x1 is None else x1
        for y in range(int(y0), int(y1)):
            t = (y - y0) / max(1, (y1 - y0 - 1))
            self.span(y, x0, x1, tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)))

    def hgradient(self, x0, x1, y0, y1, left, right):
        for x in range(int(x0), int(x1)):
            t = (x - x0) / max(1, (x1 - x0 - 1))
            c = tuple(int(left[i] + (right[i] - left[i]) * t) for i in range(3))
            for y in range(int(y0), int(y1)):
                i = (y * self.w + x) * 3
                self.buf[i:i + 3] = bytes(c)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            d = 1.0 - ((y - cy) / ry) ** 2
            if d > 0:
                half = rx * d ** 0.5
                self.span(y, cx - half, cx + half, colour)

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def triangle(self, a, b, c, colour):
        pts = sorted([a, b, c], key=lambda p: p[1])
        (x0, y0), (x1, y1), (x2, y2) = pts

        def at(pa, pb, y):
            (ax, ay), (bx, by) = pa, pb
            return ax if by == ay else ax + (bx - ax) * (y - ay) / (by - ay)

        for y in range(int(y0), int(y2) + 1):
            xa = at((x0, y0), (x2, y2), y)
            xb = at((x0, y0), (x1, y1), y) if y < y1 else at((x1, y1), (x2, y2), y)
            self.span(y, min(xa, xb), max(xa, xb), colour)

    def rounded(self, x0, y0, x1, y1, r, colour):
        for y in range(int(y0), int(y1)):
            inset = 0.0
            if y < y0 + r:
                inset = r - max(0.0, r * r - (y0 + r - y) ** 2) ** 0.5
            elif y >= y1 - r:
                inset = r - max(0.0, r * r - (y - (y1 - r - 1)) ** 2) ** 0.5
            self.span(y, x0 + inset, x1 - inset, colour)

    def png(self):
        stride = self.w * 3
        raw = b"".join(b"\x00" + bytes(self.buf[y * stride:(y + 1) * stride]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def lcg(state):
    return (state * 1103515245 + 12345) & 0x7FFFFFFF


def skyline(c, base, seed, scale, body, lit, unlit):
    state, x = seed, -10
    while x < c.w:
        state = lcg(state)
        width = int((30 + state % 50) * scale)
        height = int((60 + (state >> 8) % 160) * scale)
        c.rect(x, base - height, x + width, base, body)
        wy = base - height + int(8 * scale)
        while wy < base - int(10 * scale):
            wx = x + int(5 * scale)
            while wx < x + width - int(8 * scale):
                state = lcg(state)
                c.rect(wx, wy, wx + int(5 * scale), wy + int(7 * scale), lit if state % 3 == 0 else unlit)
                wx += int(11 * scale)
            wy += int(14 * scale)
        x += width + int(6 * scale)


def flying_car(c, x, y, s, paint, wings=True):
    """A car seen from the side with unfolded wings and two jets; (x, y) is the body's left bottom."""
    if wings:
        # A swept wing behind the cabin and a tail fin.
        c.triangle((x + 70 * s, y - 30 * s), (x + 150 * s, y - 30 * s), (x + 10 * s, y - 100 * s), (225, 228, 236))
        c.triangle((x + 70 * s, y - 30 * s), (x + 96 * s, y - 30 * s), (x + 10 * s, y - 100 * s), (190, 194, 206))
        c.triangle((x + 4 * s, y - 30 * s), (x + 34 * s, y - 30 * s), (x - 6 * s, y - 62 * s), (225, 228, 236))
    c.rounded(x, y - 34 * s, x + 200 * s, y, 12 * s, paint)
    c.rounded(x + 48 * s, y - 64 * s, x + 150 * s, y - 30 * s, 14 * s, paint)
    c.rounded(x + 60 * s, y - 58 * s, x + 138 * s, y - 36 * s, 8 * s, (170, 215, 250))
    for wx in (x + 42 * s, x + 160 * s):
        c.circle(wx, y, 18 * s, (20, 20, 24))
        c.circle(wx, y, 8 * s, (150, 150, 160))
    if wings:
        c.ellipse(x - 14 * s, y - 18 * s, 22 * s, 9 * s, (255, 150, 40))
        c.ellipse(x - 22 * s, y - 18 * s, 12 * s, 5 * s, (255, 235, 140))


def coin(c, cx, cy, r):
    c.circle(cx, cy, r, (190, 130, 20))
    c.circle(cx, cy, r * 0.86, (250, 200, 40))
    c.circle(cx, cy, r * 0.62, (230, 170, 30))
    c.rect(cx - r * 0.12, cy - r * 0.4, cx + r * 0.12, cy + r * 0.4, (255, 230, 120))


def banner(icon_back, strip_left, strip_right, draw_icon):
    c = Canvas(640, 100)
    c.hgradient(0, 640, 0, 100, strip_left, strip_right)
    c.rounded(10, 10, 182, 90, 14, icon_back)
    draw_icon(c)
    return c


def banner_skyhopper():
    def icon(c):
        c.gradient(14, 86, (90, 170, 240), (200, 235, 255), 14, 178)
        flying_car(c, 52, 70, 0.42, (220, 40, 40))
    return banner((40, 90, 170), (20, 50, 120), (90, 40, 150), icon)


def banner_coinrush():
    def icon(c):
        for i, (cx, cy) in enumerate([(60, 58), (100, 42), (136, 60)]):
            coin(c, cx, cy, 24 - i * 2)
    return banner((120, 70, 10), (150, 90, 10), (220, 120, 20), icon)


def scene_day(seed, paint, car_at):
    c = Canvas(960, 540)
    c.gradient(0, 400, (60, 140, 230), (200, 230, 255))
    c.circle(790, 110, 60, (255, 240, 180))
    c.circle(790, 110, 48, (255, 250, 220))
    for cx, cy, r in ((200, 120, 40), (250, 110, 55), (310, 125, 38), (600, 80, 30), (640, 70, 42)):
        c.circle(cx, cy, r, (245, 248, 255))
    skyline(c, 400, seed, 1.3, (70, 90, 120), (250, 230, 150), (110, 130, 160))
    c.rect(0, 400, 960, 540, (55, 58, 66))
    for x in range(0, 960, 80):
        c.rect(x, 466, x + 44, 474, (240, 240, 240))
    flying_car(c, car_at[0], car_at[1], 1.6, paint)
    return c


def scene_harbour():
    c = Canvas(960, 540)
    c.gradient(0, 330, (250, 150, 90), (255, 220, 170))
    c.circle(480, 300, 90, (255, 200, 120))
    skyline(c, 330, 7, 1.0, (120, 70, 80), (255, 220, 140), (150, 100, 100))
    c.gradient(330, 540, (40, 100, 160), (10, 40, 90))
    for y in range(350, 540, 22):
        for x in range((y * 7) % 60, 960, 120):
            c.rect(x, y, x + 50, y + 3, (120, 170, 220))
    # A harbour bus on the quay.
    c.rect(0, 420, 960, 440, (90, 90, 96))
    c.rounded(300, 300, 700, 430, 24, (250, 200, 20))
    for x in range(330, 660, 70):
        c.rounded(x, 320, x + 54, 370, 8, (170, 215, 250))
    for wx in (380, 620):
        c.circle(wx, 430, 34, (20, 20, 24))
        c.circle(wx, 430, 14, (160, 160, 170))
    return c


def scene_night():
    c = Canvas(960, 540)
    c.gradient(0, 420, (10, 10, 40), (70, 40, 110))
    state = 5
    for _ in range(90):
        state = lcg(state)
        x, y = state % 960, (state >> 10) % 300
        c.rect(x, y, x + 2, y + 2, (255, 255, 230))
    c.circle(160, 90, 44, (240, 240, 220))
    c.circle(178, 80, 40, (10, 10, 40))
    skyline(c, 420, 11, 1.4, (25, 25, 45), (255, 215, 90), (50, 50, 80))
    c.rect(0, 420, 960, 540, (30, 30, 36))
    for x in range(0, 960, 90):
        c.rect(x, 476, x + 50, 484, (230, 200, 80))
    flying_car(c, 330, 250, 1.7, (255, 215, 0))
    return c


def scene_coins():
    c = Canvas(960, 540)
    c.gradient(0, 540, (120, 40, 10), (250, 160, 40))
    state = 3
    for _ in range(26):
        state = lcg(state)
        coin(c, state % 960, (state >> 9) % 540, 22 + (state >> 4) % 40)
    coin(c, 480, 270, 150)
    return c


CREATIVES = [
    ("banner-skyhopper.png", banner_skyhopper, {
        "format": "banner", "id": "sky-taxi-rush-banner", "title": "Sky Taxi Rush: fly your fares",
        "click": "https://flycar.city/games/sky-taxi-rush"}),
    ("banner-coinrush.png", banner_coinrush, {
        "format": "banner", "id": "coin-rush-banner", "title": "Coin Rush: grab them all",
        "click": "https://flycar.city/games/coin-rush"}),
    ("interstitial-skytaxi.png", lambda: scene_day(3, (220, 40, 40), (300, 260)), {
        "format": "interstitial", "id": "sky-taxi-rush-interstitial", "title": "Sky Taxi Rush: take off over the city",
        "click": "https://flycar.city/games/sky-taxi-rush"}),
    ("interstitial-harbour.png", scene_harbour, {
        "format": "interstitial", "id": "harbour-bus-interstitial", "title": "Harbour Bus Parking: park it right",
        "click": "https://flycar.city/games/harbour-bus-parking"}),
    ("video-nightflight.png", scene_night, {
        "format": "rewarded", "id": "night-flight-video", "title": "Night Flight: the city after dark",
        "click": "https://flycar.city/games/night-flight", "seconds": 15,
        "reward": {"name": "Continue", "amount": 1}}),
    ("video-coinrush.png", scene_coins, {
        "format": "rewarded", "id": "coin-rush-video", "title": "Coin Rush: every coin counts",
        "click": "https://flycar.city/games/coin-rush", "seconds": 15,
        "reward": {"name": "Continue", "amount": 1}}),
]


def main():
    out = os.path.dirname(os.path.abspath(__file__))
    entries = []
    for name, draw, entry in CREATIVES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())
        entries.append(dict(entry, picture=name))
        print("wrote", name)
    with open(os.path.join(out, "inventory.json"), "w") as f:
        json.dump({"creatives": entries}, f, indent=2)
        f.write("\n")
    print("wrote inventory.json")


if __name__ == "__main__":
    main()
